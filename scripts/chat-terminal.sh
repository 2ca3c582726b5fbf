#!/usr/bin/env bash
# A terminal chat client: types lines to chatd in code page 932 and shows what it sends back
# in UTF-8. Usage: scripts/chat-terminal.sh [--tls [--ca FILE]] [HOST] [PORT]
# With --tls it speaks TLS through `openssl s_client` (port 12346 unless given); with --ca the
# server's certificate must come from that CA, otherwise s_client says how it found it and goes on.
set -euo pipefail
TLS=0
VERIFY=()
while [ $# -gt 0 ]; do
    case "$1" in
    --tls) TLS=1; shift ;;
    --ca) VERIFY=(-CAfile "$2" -verify_return_error); shift 2 ;;
    *) break ;;
    esac
done
HOST="${1:-127.0.0.1}"
if [ "$TLS" = 1 ]; then PORT="${2:-12346}"; else PORT="${2:-12345}"; fi
export LC_ALL=C  # the lines are bytes; iconv converts them

# The server's bytes come in on 3 and go out on 4: a TCP socket, or s_client's pipes (-quiet: it
# prints nothing of its own on standard output and stays when its input ends).
if [ "$TLS" = 1 ]; then
    coproc S_CLIENT { exec openssl s_client -quiet -connect "$HOST:$PORT" "${VERIFY[@]}"; }
    exec 3<&"${S_CLIENT[0]}" 4>&"${S_CLIENT[1]}"
else
    exec 3<>"/dev/tcp/$HOST/$PORT" 4>&3
fi

# Server output, one line at a time, without its CR.
while IFS= read -r line <&3; do
    printf '%s\n' "${line%$'\r'}" | iconv -f CP932 -t UTF-8 -c
done &
READER=$!
trap 'kill "$READER" ${S_CLIENT_PID:-} 2>/dev/null || true' EXIT

# Typed lines, each ended with CR LF as the protocol wants.
while IFS= read -r line; do
    printf '%s\r\n' "$line" | iconv -f UTF-8 -t CP932 -c >&4
done
