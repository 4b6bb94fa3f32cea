#!/usr/bin/env bash
# Runs every suite of the test program alone in one process of its own (--gtest_filter='Suite.*'),
# as a developer runs the suite being worked on, and names the suites that fail that way. ctest
# runs each test in a process of its own, so a test that leans on what an earlier test left in the
# process (or that reads a shared object an earlier test already made) passes there and fails here.
#
#   scripts/run-suites-alone.sh [build folder] [suite pattern (grep -E)]
#
# $MVI_SUITE_JOBS suites run at once (6 unless told), each for at most $MVI_SUITE_SECONDS (900).
# Each suite's output is kept in <build>/Testing/SuitesAlone/<suite>.log.
set -uo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
pattern="${2:-.}"
binary="$build/tests/mirvo_core_tests"
jobs="${MVI_SUITE_JOBS:-6}"
seconds="${MVI_SUITE_SECONDS:-900}"
logs="$build/Testing/SuitesAlone"
rm -rf "$logs"
mkdir -p "$logs"

# A suite's line in the listing ends with its dot ("Suite." or "Prefix/Suite."); its tests are
# indented under it.
mapfile -t suites < <("$binary" --gtest_list_tests | sed -n -E 's/^([^ ].*\.)( .*)?$/\1/p' | grep -E -- "$pattern")
echo "${#suites[@]} suites, $jobs at once"

run_one() {
  suite="$1"
  log="$logs/$(printf '%s' "$suite" | tr '/' '_')log"
  start=$(date +%s)
  timeout --kill-after=30 "$seconds" "$binary" "--gtest_filter=${suite}*" >"$log" 2>&1
  status=$?
  if [ "$status" -eq 0 ] && grep -q '^\[  PASSED  \]' "$log" && ! grep -q '^\[  FAILED  \]' "$log"; then
    echo "passed $suite ($(($(date +%s) - start)) s)"
  else
    # 124: the time ran out; above 128: a signal ended it.
    echo "FAILED $suite (status $status, $(($(date +%s) - start)) s): $log"
  fi
}
export -f run_one
export binary logs seconds
printf '%s\n' "${suites[@]}" | xargs -d '\n' -P "$jobs" -I{} bash -c 'run_one "$1"' _ {} | tee "$logs/summary.txt"
failed=$(grep -c '^FAILED' "$logs/summary.txt")
echo
echo "$failed of ${#suites[@]} suites failed alone in one process"
grep '^FAILED' "$logs/summary.txt" | sort
[ "$failed" -eq 0 ]
