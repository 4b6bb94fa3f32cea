#!/usr/bin/env bash
# Installs what the build and the tests need, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
ctest --test-dir "${MVI_BUILD_DIR:-build}" --output-on-failure --parallel "$(nproc)" --timeout 600
