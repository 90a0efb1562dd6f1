#!/usr/bin/env bash
# Runs morv --gui on the X display in $DISPLAY and answers the Drawing Units dialog with keys
# synthesised by xdotool, as a person at the keyboard would. Every wait is bounded.
# usage: x11_session.sh MORV TRACE
set -euo pipefail
morv=$1
trace=$2
. "$(dirname "$0")/x11_lib.sh"

"$morv" --gui --trace "$trace" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

main=$(window "Drawing - Morvane")
xdotool windowfocus --sync "$main"
xdotool type --delay 20 UNITS
xdotool key Return

units=$(window 'Drawing Units')
xdotool windowfocus --sync "$units"
# The linear units type has the focus: Tab to the precision, Down for one more digit, Enter for OK.
xdotool key Tab
xdotool key Down
until_true 'grep -q "^LUPREC=5$" "$trace"'
xdotool key Return
until_gone '^Drawing Units$'

xdotool windowfocus --sync "$main"
xdotool type --delay 20 QUIT
xdotool key Return
until_true '! kill -0 "$pid" 2>/dev/null'
trap - EXIT
wait "$pid"
