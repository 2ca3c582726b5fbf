#!/usr/bin/env bash
# Screenshots of the real brisko under Xvfb: the main window with a log, send bar and status bar,
# each menu opened, the about box, the connect dialog filled in (connect_dialog.png, the dialog
# alone), and the main window on a dark desktop (dark-desktop.png). Needs xvfb-run, xdotool and
# imagemagick's import; the dark desktop needs Qt's GTK platform theme (qt6-gtk-platformtheme).
#   tests/client/screenshots.sh [BRISKO_BINARY] [OUTPUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
BRISKO="$(realpath "${1:-build/client/brisko}")"
OUT="$(realpath -m "${2:-build/screenshots}")"
mkdir -p "$OUT"

if [ -z "${SCREENSHOT_INNER:-}" ]; then
    exec env SCREENSHOT_INNER=1 xvfb-run -a -s "-screen 0 760x560x24" "$0" "$BRISKO" "$OUT"
fi

WORK="$(mktemp -d)"
BRISKO_PID=""
trap '[ -n "$BRISKO_PID" ] && kill "$BRISKO_PID" 2>/dev/null; rm -rf "$WORK"' EXIT

# A saved log to show: coloured lines in code page 932 RTF, as the client writes them.
LOG="$WORK/log.rtf"
python3 - "$LOG" <<'PY'
import sys
lines = [((0, 0, 192), "メッセージ : guest1 さんがログインしました。"),
         ((200, 0, 0), "guest1 : こんにちは。表示のテストです。"),
         ((0, 128, 0), "guest2 : ソフトの調子はどうですか？"),
         ((200, 0, 0), "guest1 : 快調です ｶﾀｶﾅも大丈夫。")]
def esc(text):
    return "".join(c if ord(c) < 128 else "".join("\\'%02x" % b for b in c.encode("cp932")) for c in text)
colors = []
for color, _ in lines:
    if color not in colors:
        colors.append(color)
rtf = "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 IPAPGothic;}}\r\n{\\colortbl ;"
rtf += "".join("\\red%d\\green%d\\blue%d;" % c for c in colors) + "}\r\n\\pard\\f0 "
rtf += "".join("\\cf%d %s\\par\r\n" % (colors.index(c) + 1, esc(t)) for c, t in lines) + "}\r\n"
open(sys.argv[1], "w").write(rtf)
PY

XDG_CONFIG_HOME="$WORK/config" "$BRISKO" "$LOG" &
BRISKO_PID=$!
WINDOW="$(xdotool search --sync --onlyvisible --name '^Brisko$' | head -1)"
xdotool windowmove "$WINDOW" 0 0
xdotool windowfocus --sync "$WINDOW"
sleep 1

shot() { sleep 0.7; import -window root "$OUT/$1.png"; }

shot main-window
for menu in f c v h; do
    xdotool key --window "$WINDOW" "alt+$menu"
    shot "menu-$menu"
    xdotool key Escape
    sleep 0.3
done

xdotool key --window "$WINDOW" alt+h
sleep 0.3
xdotool key a
shot about-box
xdotool key Return
sleep 0.5

# The connect dialog with a host, a Japanese handle and a red chosen in the colour dialog (its
# HTML field), then cancelled.
xdotool key --window "$WINDOW" alt+c
sleep 0.3
xdotool key c
DIALOG="$(xdotool search --sync --onlyvisible --name '^接続$' | head -1)"
xdotool windowfocus --sync "$DIALOG"
xdotool type 192.168.0.10
xdotool key Tab Tab
xdotool type 'たろう'
xdotool key Tab space
sleep 0.7
xdotool key alt+h ctrl+a
xdotool type '#c80000'
xdotool key Return
sleep 0.7
shot connect-dialog
import -window "$DIALOG" "$OUT/connect_dialog.png"
xdotool key Escape
sleep 0.5

# Xvfb has no window manager to give the main window the keyboard back.
quit_brisko() {
    xdotool windowfocus --sync "$WINDOW"
    xdotool key --window "$WINDOW" alt+f
    sleep 0.3
    xdotool key x
    wait "$BRISKO_PID" || true
    BRISKO_PID=""
}
quit_brisko

# The same log on a dark desktop, GTK's Adwaita dark through Qt's GTK platform theme: the log
# stays a white page with the senders' colours, the rest of the window follows the desktop.
if compgen -G "/usr/lib/*/qt6/plugins/platformthemes/libqgtk3.so" >/dev/null; then
    QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark XDG_CONFIG_HOME="$WORK/config-dark" "$BRISKO" "$LOG" &
    BRISKO_PID=$!
    WINDOW="$(xdotool search --sync --onlyvisible --name '^Brisko$' | head -1)"
    xdotool windowmove "$WINDOW" 0 0
    xdotool windowfocus --sync "$WINDOW"
    sleep 1
    shot dark-desktop
    quit_brisko
else
    echo "No dark-desktop.png: Qt's GTK platform theme (qt6-gtk-platformtheme) is not installed." >&2
fi
echo "Screenshots in $OUT"
