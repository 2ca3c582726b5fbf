#!/usr/bin/env bash
# Installs what is missing, builds, and runs the chat: the server chatd on port 12345 (its board
# chat.dat lives in run/server/), and one Brisko window when a display is available.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh

install_missing_packages
build_everything

PORT="${PORT:-12345}"
mkdir -p run/server
# With the options of the systemd unit: the event log on this terminal, and limits so that no one
# party can take every seat or drown the chat.
(cd run/server && exec ../../build/server/chatd --log --login-time 30 --max-per-address 5 \
    --flood-limit 10/2 "$PORT") &
SERVER_PID=$!
trap 'kill -TERM "$SERVER_PID" 2>/dev/null || true' EXIT
sleep 0.5
if ! kill -0 "$SERVER_PID" 2>/dev/null; then
    echo "chatd did not start (is port $PORT taken?)" >&2
    exit 1
fi

echo "chatd is listening on port $PORT (process $SERVER_PID; board in run/server/chat.dat)."
echo "Chat from a terminal:   scripts/chat-terminal.sh 127.0.0.1 $PORT"
echo "  then type: LGIN 255000000 yourname   and   SEND こんにちは"
if [ -x build/client/brisko ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
    echo "Another client window:  build/client/brisko   (a saved log: build/client/brisko FILE.rtf)"
    build/client/brisko &
fi
echo "Press Ctrl+C to stop the server."
wait "$SERVER_PID"
