#!/usr/bin/env bash
# Under a window manager (openbox) on the X display in $DISPLAY: changes the units of DRAWING,
# closes the window with Alt-F4 and answers the question with ANSWERS, one close for each
# (cancel, no, yes), as a person would. Every wait is bounded.
# usage: x11_close.sh MORV DRAWING ANSWER...
set -euo pipefail
morv=$1
drawing=$2
shift 2
. "$(dirname "$0")/x11_lib.sh"
start_openbox
"$morv" --gui "$drawing" &
pid=$!
trap 'kill "$pid" "$wm" 2>/dev/null || true' EXIT

name=$(basename "$drawing")
main=$(window "^$name - Morvane\$")
activate "$main"
xdotool type --delay 20 'SETVAR LUNITS 4'
xdotool key Return
main=$(window "^$name\\* - Morvane\$")
for answer in "$@"; do
  activate "$main"
  xdotool key alt+F4
  box=$(window '^Morvane$')
  activate "$box"
  case $answer in
    cancel) xdotool key Escape ;;
    no) xdotool key Tab space ;;
    yes) xdotool key Return ;;
  esac
  if [ "$answer" = cancel ]; then
    until_gone '^Morvane$'
    kill -0 "$pid"
  fi
done
until_true '! kill -0 "$pid" 2>/dev/null'
trap - EXIT
kill "$wm" 2>/dev/null || true
wait "$pid"
