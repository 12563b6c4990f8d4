#!/usr/bin/env bash
# with-display.sh <command> [args]: runs the command with DISPLAY set to an Xvfb of its own and a
# window manager, which end with it. The backend's windows need an X server under Wine, and one
# large enough that the main window's size is not cut to the screen. -displayfd lets Xvfb pick a
# free display itself, so parallel runs never race for a number.
set -euo pipefail
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
window_manager=
trap 'kill $window_manager $xvfb 2>/dev/null; rm -f "$fifo"' EXIT
read -r -t 30 display <"$fifo"
export DISPLAY=":$display"
# A window manager: without one, Wine waits two seconds for each window it hides to be withdrawn.
openbox >/dev/null 2>&1 &
window_manager=$!
"$@"
