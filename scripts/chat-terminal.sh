#!/usr/bin/env bash
# A terminal chat client: types lines to chatd in code page 932 and shows what it sends back
# in UTF-8. Usage: scripts/chat-terminal.sh [HOST] [PORT]
set -euo pipefail
HOST="${1:-127.0.0.1}"
PORT="${2:-12345}"
export LC_ALL=C  # the lines are bytes; iconv converts them

exec 3<>"/dev/tcp/$HOST/$PORT"

# Server output, one line at a time, without its CR.
while IFS= read -r line <&3; do
    printf '%s\n' "${line%$'\r'}" | iconv -f CP932 -t UTF-8 -c
done &
READER=$!
trap 'kill "$READER" 2>/dev/null || true' EXIT

# Typed lines, each ended with CR LF as the protocol wants.
while IFS= read -r line; do
    printf '%s\r\n' "$line" | iconv -f UTF-8 -t CP932 -c >&3
done
