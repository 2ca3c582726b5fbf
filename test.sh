#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh

install_missing_packages
build_everything

export QT_QPA_PLATFORM=offscreen
cd build
ctest --output-on-failure -j2 --timeout 300 "$@"
