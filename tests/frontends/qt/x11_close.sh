#!/usr/bin/env bash
# Under a window manager (openbox) on the X display in $DISPLAY: changes the units of DRAWING,
# closes the window with Alt-F4 and answers the question with ANSWERS, one close for each
# (cancel, no, yes), as a person would. Every wait is bounded.
# usage: x11_close.sh MORV DRAWING ANSWER...
set -euo pipefail
morv=$1
drawing=$2
shift 2
unset QT_QPA_PLATFORM
openbox >/dev/null 2>&1 &
wm=$!
# The window manager first: a window mapped before it runs is never activated.
for _ in $(seq 100); do
  if xdotool search --class openbox >/dev/null 2>&1; then break; fi
  sleep 0.1
done
"$morv" --gui "$drawing" &
pid=$!
trap 'kill "$pid" "$wm" 2>/dev/null || true' EXIT

window() {
  timeout 30 xdotool search --sync --onlyvisible --name "$1" | head -n 1
}
until_true() {
  for _ in $(seq 300); do
    if eval "$1"; then return 0; fi
    sleep 0.1
  done
  echo "timed out waiting for: $1" >&2
  return 1
}

name=$(basename "$drawing")
main=$(window "^$name - Morvane\$")
xdotool windowactivate --sync "$main"
xdotool type --delay 20 'SETVAR LUNITS 4'
xdotool key Return
main=$(window "^$name\\* - Morvane\$")
for answer in "$@"; do
  xdotool windowactivate --sync "$main"
  xdotool key alt+F4
  box=$(window '^Morvane$')
  xdotool windowactivate --sync "$box"
  case $answer in
    cancel) xdotool key Escape ;;
    no) xdotool key Tab space ;;
    yes) xdotool key Return ;;
  esac
  if [ "$answer" = cancel ]; then
    until_true '! xdotool search --onlyvisible --name "^Morvane\$" >/dev/null'
    kill -0 "$pid"
  fi
done
until_true '! kill -0 "$pid" 2>/dev/null'
trap - EXIT
kill "$wm" 2>/dev/null || true
wait "$pid"
