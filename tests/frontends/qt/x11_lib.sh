# What the scripts that drive morv --gui on the X display in $DISPLAY share; every wait is bounded.
unset QT_QPA_PLATFORM

# The id of the visible window whose title matches $1.
window() {
  timeout 30 xdotool search --sync --onlyvisible --name "$1" | head -n 1
}
# Waits until $1 succeeds, for at most thirty seconds.
until_true() {
  for _ in $(seq 300); do
    if eval "$1"; then return 0; fi
    sleep 0.1
  done
  echo "timed out waiting for: $1" >&2
  return 1
}
until_active() {
  until_true "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = \"$1\" ]"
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
