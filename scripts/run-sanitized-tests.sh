#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitized/
# (or $MVI_SANITIZED_BUILD_DIR) and runs the whole suite there. A report from either
# sanitizer aborts the process it is in, so the run fails and names the test. Slower than the
# plain suite, so it is not part of CI: run it before trusting a change to lifetimes, threads
# or coroutines.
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
exec scripts/ctest-once-more.sh "$build"
