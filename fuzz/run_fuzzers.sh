#!/usr/bin/env bash
# Runs the built harnesses on their seeds for a fixed time each, in parallel, and fails on any
# finding (crash, leak, timeout, out of memory), saying which harness found what.
#   fuzz/run_fuzzers.sh BUILD_DIR SECONDS [NAME...]
# MV_FUZZ_JOBS bounds how many run at once (default: all). Corpora grow in BUILD_DIR/fuzz/corpus,
# findings land in BUILD_DIR/fuzz/findings. fuzz/options/<NAME without fuzz_> may hold further
# libFuzzer flags for one harness, one a line ('#' starts a comment line saying why).
set -uo pipefail
build=${1:?usage: run_fuzzers.sh BUILD_DIR SECONDS [NAME...]}
seconds=${2:?usage: run_fuzzers.sh BUILD_DIR SECONDS [NAME...]}
shift 2
dir=$(cd "$build/fuzz" && pwd) || exit 1
if [ $# -gt 0 ]; then names=("$@"); else mapfile -t names <"$dir/fuzzers.txt"; fi
# MV_FUZZ_SKIP names harnesses to leave out of a run of all of them (blank-separated).
if [ -n "${MV_FUZZ_SKIP:-}" ]; then
  kept=()
  for name in "${names[@]}"; do
    [[ " $MV_FUZZ_SKIP " == *" $name "* ]] || kept+=("$name")
  done
  names=("${kept[@]}")
fi
jobs=${MV_FUZZ_JOBS:-${#names[@]}}
mkdir -p "$dir/corpus" "$dir/findings" "$dir/logs"

here=$(cd "$(dirname "$0")" && pwd)

run_one() {
  local name=$1 short=${1#fuzz_}
  local extra=()
  if [ -f "$here/options/$short" ]; then
    mapfile -t extra < <(grep -v '^#' "$here/options/$short" | sed '/^$/d')
  fi
  mkdir -p "$dir/corpus/$short"
  # Each run in a folder of its own: harnesses may leave files in the working folder. The outer
  # bound catches a harness that hangs where libFuzzer cannot see it.
  mkdir -p "$dir/work/$short"
  # A harness whose leaks are not findings must not report them at its exit either.
  local leaks=1
  [[ " ${extra[*]} " == *" -detect_leaks=0 "* ]] && leaks=0
  (cd "$dir/work/$short" &&
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=$leaks" timeout $((seconds * 2 + 120)) "$dir/$name" "$dir/corpus/$short" "$dir/seeds/$short" -max_total_time="$seconds" -timeout=25 \
      -rss_limit_mb=2048 -malloc_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$dir/findings/$short-" "${extra[@]}" >"$dir/logs/$short.log" 2>&1)
}

pids=()
for name in "${names[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  run_one "$name" &
  pids+=($!)
done

status=0
for i in "${!names[@]}"; do
  name=${names[$i]} short=${names[$i]#fuzz_}
  log=$dir/logs/$short.log
  wait "${pids[$i]}"
  rc=$?
  if [ $rc -eq 0 ]; then
    final=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1)
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    printf '%-22s ok: %s executions; %s\n' "$name" "${runs:-?}" "${final#*DONE }"
  else
    kind=$(grep -oE 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer): [a-z -]+|runtime error: .*' "$log" | head -1)
    [ $rc -eq 124 ] && kind="hung past the outer time limit"
    printf '%-22s FINDING: %s\n' "$name" "${kind:-the harness failed with status $rc (see $log)}"
    grep -E 'Test unit written to|^SUMMARY' "$log" | sed 's/^/    /'
    tail -n 40 "$log" | sed 's/^/    | /'
    status=1
  fi
done
exit $status
