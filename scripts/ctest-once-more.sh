#!/usr/bin/env bash
# Runs the suite built in the folder $1 with ctest (any further arguments go to ctest), runs
# the tests that failed once more, and decides:
#   - every test passed, on the first run or the second: success, naming those that needed the
#     second ("passed only on a retry: …");
#   - a test died by a signal on either run ("***Exception" in ctest's words: SegFault, Child
#     aborted, …): failure, naming it ("died by a signal: …"), whatever its second run did;
#   - a test failed both runs: failure.
set -uo pipefail
build="$1"
shift
log_dir="$build/Testing/Temporary"
mkdir -p "$log_dir"
first_log="$log_dir/first-run.log"
second_log="$log_dir/second-run.log"
# Four slots a processor: a test takes the slots its processes keep busy (tests/TestSchedule.cmake),
# so tests that mostly wait run beside others.
slots=$((4 * $(nproc)))
# Memory bounds them too: no more slots than the memory available at the start holds at
# MVI_SLOT_MEMORY_MB each. The longest tests start first, side by side at a slot each: web engine
# pages and runs of the application, which keep their browser and renderer processes while they
# wait. Measured (the proportional set size of a test's whole tree of processes), plain build:
# 150 to 210 MB such a test alone, 520 MB the heaviest, and 1.7 GB for the 15 running at the
# fullest moment of a whole run at 16 slots. 250 MB a slot leaves a machine of 15 processors and
# 24 GB all its 60 slots and bounds one with less memory a processor. A sanitized build's
# processes are about four times bigger: scripts/run-sanitized-tests.sh gives them more.
slot_mb="${MVI_SLOT_MEMORY_MB:-250}"
available_mb=$(($(sed -n -E 's/^MemAvailable: +([0-9]+) kB$/\1/p' /proc/meminfo) / 1024))
by_memory=$((available_mb / slot_mb))
# At least four slots: one test may take as many.
[ "$by_memory" -lt 4 ] && by_memory=4
[ "$by_memory" -lt "$slots" ] && slots=$by_memory
echo "running $slots slots at once: $(nproc) processors, $available_mb MB available at $slot_mb MB a slot"
# A --parallel among the further arguments comes after this one, and ctest takes the last.
common=(--test-dir "$build" --output-on-failure --parallel "$slots" --timeout 600 "$@")

# The names of the tests that a run's log shows as died by a signal.
signalled() {
  sed -n -E 's/^.*Test +#[0-9]+: ([^ ]+) \.*\*\*\*Exception.*$/\1/p' "$1"
}

# ctest's own log of a run holds every test's output, passed ones too: each run's is kept.
keep_log() {
  cp "$log_dir/LastTest.log" "$log_dir/$1" 2>/dev/null || true
}
rm -f "$log_dir/first-run-all.log" "$log_dir/second-run-all.log"

ctest "${common[@]}" 2>&1 | tee "$first_log"
first=${PIPESTATUS[0]}
keep_log first-run-all.log
if [ "$first" -eq 0 ]; then
  exit 0
fi

echo
echo "=== running the tests that failed once more ==="
ctest "${common[@]}" --rerun-failed 2>&1 | tee "$second_log"
second=${PIPESTATUS[0]}
keep_log second-run-all.log

died="$( (signalled "$first_log"; signalled "$second_log") | sort -u)"
# A skipped test ("***Skipped") is neither a failure nor a retry.
failed_first="$(sed -n -E 's/^.*Test +#[0-9]+: ([^ ]+) \.*(\*\*\*(Failed|Exception|Timeout|Not Run)|Failed).*$/\1/p' "$first_log" | sort -u)"

echo
if [ -n "$died" ]; then
  echo "died by a signal: $(echo "$died" | paste -sd' ')"
fi
if [ "$second" -eq 0 ] && [ -n "$failed_first" ]; then
  echo "passed only on a retry: $(echo "$failed_first" | paste -sd' ')"
fi
if [ -n "$died" ]; then
  echo "FAILED: a test died by a signal"
  exit 1
fi
if [ "$second" -ne 0 ]; then
  echo "FAILED: tests failed on their second run too"
  exit 1
fi
exit 0
