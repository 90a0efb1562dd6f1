#!/usr/bin/env bash
# Runs the probe natively and under Wine and compares the two logs. Lines that the table of
# differences excuses must be exactly what Wine is known to print; they are replaced by ours.
# Exit 77 (skipped) when Wine, its display or the Windows build is not there.
set -uo pipefail

native="" exe="" wine="" xvfb="" library="" table="" work=""
while [ $# -gt 0 ]; do
  case "$1" in
    --native) native="$2" ;;
    --exe) exe="$2" ;;
    --wine) wine="$2" ;;
    --xvfb) xvfb="$2" ;;
    --library) library="$2" ;;
    --table) table="$2" ;;
    --work) work="$2" ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done

skip() { echo "SKIPPED: $1"; exit 77; }
[ -n "$exe" ] && [ -f "$exe" ] || skip "no Windows build of the probe (x86_64-w64-mingw32-g++ missing)"
[ -n "$wine" ] && [ -x "$wine" ] || skip "wine64 is not installed"
[ -n "$xvfb" ] && [ -x "$xvfb" ] || skip "xvfb-run is not installed"

mkdir -p "$work"
export WINEPREFIX="$work/wineprefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine's server lives on after a run; ours goes when we are done, whatever happens.
trap 'timeout 20 "$(dirname "$wine")/wineserver" -k >/dev/null 2>&1 || true' EXIT

"$native" "$library" >"$work/native.log" 2>"$work/native.err" || { cat "$work/native.err"; echo "native probe failed"; exit 1; }
winpath="Z:${library//\//\\}"
# The first run also creates the prefix, which takes a while on a slow machine.
timeout 280 "$xvfb" -a timeout 240 "$wine" "$exe" "$winpath" >"$work/wine.raw" 2>"$work/wine.err"
status=$?
tr -d '\r' <"$work/wine.raw" >"$work/wine.log"
if [ $status -ne 0 ]; then
  tail -n 20 "$work/wine.err"
  echo "the probe under Wine failed (status $status)"
  exit 1
fi

awk -v tablefile="$table" -v nativefile="$work/native.log" '
  function label(line) { return substr(line, 1, index(line, "] ")) }
  BEGIN {
    while ((getline line < tablefile) > 0) {
      if (line ~ /^\[/) { current = line; excused[current] = 1; order[++count] = current }
      else if (line ~ /^wine: /) { known[current] = substr(line, 7) }
    }
    while ((getline line < nativefile) > 0) { ours[label(line)] = line }
  }
  {
    key = label($0)
    if (key in excused) {
      seen[key] = 1
      if ($0 != key " " known[key]) {
        printf "differences table: %s expects Wine to print\n  %s\nbut it printed\n  %s\n", key, key " " known[key], $0 > "/dev/stderr"
        bad = 1
      } else if (ours[key] == $0) {
        printf "differences table: %s no longer differs; remove it\n", key > "/dev/stderr"
        bad = 1
      }
      print ours[key]
    } else {
      print
    }
  }
  END {
    for (i = 1; i <= count; ++i) if (!(order[i] in seen)) { printf "differences table: %s is not in the log\n", order[i] > "/dev/stderr"; bad = 1 }
    exit bad
  }' "$work/wine.log" >"$work/wine-excused.log" || exit 1

if ! diff -u --label ours "$work/native.log" --label "Wine (after the table)" "$work/wine-excused.log"; then
  echo "the logs differ; each difference is either a fault of ours to mend or a documented Wine departure for differences.txt"
  exit 1
fi
echo "logs agree: $(wc -l <"$work/native.log") lines, $(grep -c '^\[' "$table") excused by the table"
