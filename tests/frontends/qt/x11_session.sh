#!/usr/bin/env bash
# Runs morv --gui on the X display in $DISPLAY and answers the Drawing Units dialog with keys
# synthesised by xdotool, as a person at the keyboard would. Every wait is bounded.
# usage: x11_session.sh MORV TRACE
set -euo pipefail
morv=$1
trace=$2
unset QT_QPA_PLATFORM

"$morv" --gui --trace "$trace" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

# The id of the visible window whose title is exactly $1.
window() {
  timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1
}
# Waits until $1 succeeds, for at most ten seconds.
until_true() {
  for _ in $(seq 100); do
    if eval "$1"; then return 0; fi
    sleep 0.1
  done
  echo "timed out waiting for: $1" >&2
  return 1
}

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
until_true '! xdotool search --onlyvisible --name "^Drawing Units\$" >/dev/null'

xdotool windowfocus --sync "$main"
xdotool type --delay 20 QUIT
xdotool key Return
until_true '! kill -0 "$pid" 2>/dev/null'
trap - EXIT
wait "$pid"
