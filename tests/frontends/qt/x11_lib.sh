# What the scripts that drive morv --gui on the X display in $DISPLAY share; every wait is bounded.
unset QT_QPA_PLATFORM

# The id of the visible window whose title matches $1.
window() {
  local id
  id=$(timeout 90 xdotool search --sync --onlyvisible --name "$1" | head -n 1)
  [ -n "$id" ] || { echo "no window $1" >&2; return 1; }
  echo "$id"
}
# Waits until $1 succeeds, for at most ninety seconds (a loaded two-core machine is slow to map).
until_true() {
  for _ in $(seq 900); do
    if eval "$1"; then return 0; fi
    sleep 0.1
  done
  echo "timed out waiting for: $1" >&2
  return 1
}
# Waits until window $1 (named $2 in the message when it does not) is the active one and holds
# the keyboard focus: the window manager names it active before the focus moves, and keys typed
# in between go to the window that had it.
until_active() {
  until_true "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = \"$1\" ] && [ \"\$(xdotool getwindowfocus -f 2>/dev/null)\" = \"$1\" ]" ||
    { echo "the active window is $(xdotool getactivewindow getwindowname 2>/dev/null), not $2" >&2; return 1; }
}
# Activates window $1, again while the window manager does not take it yet (until it has set up
# its hints it refuses); after ten tries it gets the keyboard focus directly.
activate() {
  for _ in $(seq 10); do
    if timeout 5 xdotool windowactivate --sync "$1" >/dev/null 2>&1; then return 0; fi
    sleep 0.2
  done
  xdotool windowfocus --sync "$1"
}
until_gone() {
  until_true "! xdotool search --onlyvisible --name '$1' >/dev/null"
}
# Starts openbox (its id in $wm) and waits for it: a window mapped before it runs is never
# activated.
start_openbox() {
  openbox >/dev/null 2>&1 &
  wm=$!
  for _ in $(seq 100); do
    if xdotool search --class openbox >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
}
