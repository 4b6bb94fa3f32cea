#!/usr/bin/env bash
# Installs what the build and the tests need, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
# A test that fails is run once more before the suite counts it as failed; both runs print.
ctest --test-dir "${MVI_BUILD_DIR:-build}" --output-on-failure --parallel "$(nproc)" --timeout 600 --repeat until-pass:2
