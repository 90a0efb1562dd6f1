#!/usr/bin/env bash
# Under a window manager (openbox) on the X display in $DISPLAY: Units, Direction..., Other, Pick,
# two clicks near the ends of the drawing's one line (1,1)-(4,5), then OK and OK by the keyboard,
# as a person would. Prints the dialogs' positions before and after the pick.
# usage: x11_pick.sh MORV DRAWING TRACE
set -euo pipefail
morv=$1
drawing=$2
trace=$3
. "$(dirname "$0")/x11_lib.sh"
start_openbox
"$morv" --gui --trace "$trace" "$drawing" &
pid=$!
trap 'kill "$pid" "$wm" 2>/dev/null || true' EXIT

# UNITS at the command prompt, then Direction... (nine stops on, Space presses it): the two
# dialogs' windows in $units and $direction.
open_direction() {
  activate "$main"
  xdotool type --delay 20 UNITS
  xdotool key Return
  units=$(window '^Drawing Units$')
  until_active "$units" 'Drawing Units on opening'
  xdotool key --delay 30 Tab Tab Tab Tab Tab Tab Tab Tab Tab space
  direction=$(window '^Direction Control$')
  until_active "$direction" 'Direction Control on opening'
}
position() {
  xdotool getwindowgeometry "$1" | sed -n 's/ *Position: \([0-9]*,[0-9]*\).*/\1/p'
}

main=$(window ' - Morvane$')
open_direction
# Clicks on Other, then on Pick, where the template puts them (6 by 13 pixels to four by eight units).
xdotool mousemove --window "$direction" 40 138 click 1
sleep 0.3
before="$(position "$units") $(position "$direction")"
xdotool mousemove --window "$direction" 205 164 click 1
until_gone '^Direction Control$'

# Zoomed to the extents (1,1)-(4,5) of the line: its ends a few pixels off, where the snap finds them.
# The view is the largest of morv's child windows.
read -r view w h < <(for child in $(xdotool search --pid "$pid" --name '^morv$'); do
  [ "$child" = "$main" ] && continue
  xdotool getwindowgeometry "$child" | sed -n "s/ *Geometry: \([0-9]*\)x\([0-9]*\)/$child \1 \2/p"
done | sort -k3 -n -r | awk '{ print $1, $2, $3; exit }')
pixel() {
  python3 -c "
w, h = $w, $h
s = 0.95 * min(w / 3, h / 4)
print(round(w / 2 + ($1 - 2.5) * s) + 3, round(h / 2 - ($2 - 3) * s) - 2)"
}
# Apart by more than a double click's time, as a person's two picks are.
read -r x y < <(pixel 1 1)
xdotool mousemove --window "$view" "$x" "$y" click 1
sleep 1
read -r x y < <(pixel 4 5)
xdotool mousemove --window "$view" "$x" "$y" click 1
direction=$(window '^Direction Control$') || { echo "the pick did not end" >&2; exit 1; }
# Back on top and active, the one that asked.
until_active "$direction" 'Direction Control after the pick'
sleep 0.3
after="$(position "$units") $(position "$direction")"
echo "positions before $before after $after"
[ "$before" = "$after" ]
# The focus is back on Pick: Tab to OK, Enter. Then Drawing Units, its focus on Direction...:
# Tab to Help, Tab to the first list, where Enter presses the default button, OK.
xdotool key --delay 30 Tab Return
until_gone '^Direction Control$'
until_active "$units" "Drawing Units after Direction Control's OK"
xdotool key --delay 30 Tab Tab Return
until_gone '^Drawing Units$'
# And once more, answered with Esc twice.
open_direction
xdotool key Escape
until_gone '^Direction Control$'
until_active "$units" "Drawing Units after Direction Control's Esc"
xdotool key Escape
until_gone '^Drawing Units$'
kill "$pid"
trap - EXIT
kill "$wm" 2>/dev/null || true
wait "$pid" || true
