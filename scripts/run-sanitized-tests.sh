#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitized/
# (or $MVI_SANITIZED_BUILD_DIR) and runs the whole suite there; further arguments go to ctest
# (-R Name, say). A report from either sanitizer aborts the process it is in, and fails the run
# wherever it appears, naming the test: in a test's own process or in a child of it (the
# application a test starts, whose abort the test may outlive), on the first run or the retry.
# Slower than the plain suite, so it is not part of CI: run it before trusting a change to
# lifetimes, threads or coroutines.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
scripts/install-deps.sh
build="${MVI_SANITIZED_BUILD_DIR:-build-sanitized}"
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" --parallel "${MVI_JOBS:-$(nproc)}"

# Leaks are not the question here (Qt and the web engine keep what they keep until exit), and
# Debian's Qt WebEngine library itself deletes through a base of another size inside
# WebContentsAdapter's destructor, which the sized-delete check would report on every page.
# Everything else is reported, and aborts.
export ASAN_OPTIONS="detect_leaks=0:new_delete_type_mismatch=0:abort_on_error=1:halt_on_error=1:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:abort_on_error=1:suppressions=$root/scripts/ubsan.supp"

# A slot's memory (scripts/ctest-once-more.sh): the sanitizers' shadow memory, red zones and
# quarantine make every process of ours about four times its plain size. Measured: 0.8 to 1.7 GB
# a long web engine or application test alone, and 13.7 GB for the 19 running at the fullest
# moment of a whole run at 20 slots (720 MB each). Four slots a processor of 15, 60, ran out of
# 24 GB; 900 MB a slot runs about 24 there, with room for the rest of the machine.
export MVI_SLOT_MEMORY_MB="${MVI_SLOT_MEMORY_MB:-900}"

# Every process of a test, its children included, writes its reports into a file named after
# the test (tests/TestSchedule.cmake adds the log path): a child's report is found there even
# when the test passed all the same, or on its retry.
reports="$(cd "$build" && pwd)/Testing/SanitizerReports"
rm -rf "$reports"
mkdir -p "$reports"
export MVI_SANITIZER_REPORTS="$reports"
status=0
# The whole output of every test, passed ones too, for the reports a process printed instead.
scripts/ctest-once-more.sh "$build" --test-output-size-passed 4000000 --test-output-size-failed 4000000 "$@" || status=$?

report='ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer)|runtime error:'
found=()
for file in "$reports"/*; do
  [ -f "$file" ] || continue
  if grep -qE "$report" "$file"; then
    echo
    echo "=== sanitizer report of $(basename "$file") ==="
    cat "$file"
    found+=("$(basename "$file" | sed -E 's/\.[0-9]+$//')")
  fi
done
# A process with an environment of its own may have printed its report instead: ctest's log
# of each run holds every test's output under a line "<n>/<count> Test: <name>".
log_dir="$build/Testing/Temporary"
for log in "$log_dir/first-run-all.log" "$log_dir/second-run-all.log"; do
  [ -f "$log" ] || continue
  while IFS= read -r name; do
    found+=("$name")
  done < <(awk -v report="$report" '/^[0-9]+\/[0-9]+ Test: / { name = $3 } $0 ~ report && name != "" { print name }' "$log")
done

if [ ${#found[@]} -gt 0 ]; then
  echo
  echo "sanitizer reports in: $(printf '%s\n' "${found[@]}" | sort -u | paste -sd' ')"
  echo "FAILED: a sanitizer reported"
  exit 1
fi
exit "$status"
