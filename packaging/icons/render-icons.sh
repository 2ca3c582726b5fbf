#!/usr/bin/env bash
# Renders the committed PNG icons from the SVG drawings (needs rsvg-convert from librsvg2-bin).
# Run it after changing brisko.svg or brisko-16.svg, look at each PNG, and commit them.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48 64 128 256; do
    source=brisko.svg
    [ "$size" -eq 16 ] && source=brisko-16.svg
    rsvg-convert --width "$size" --height "$size" "$source" --output "brisko-$size.png"
done
