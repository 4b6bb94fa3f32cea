#!/usr/bin/env bash
# Configures and builds everything into build/ (or $MVI_BUILD_DIR), with $MVI_JOBS jobs at
# once (every processor by default).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${MVI_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${MVI_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$build" --parallel "${MVI_JOBS:-$(nproc)}"
