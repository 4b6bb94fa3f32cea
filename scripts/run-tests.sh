#!/usr/bin/env bash
# Installs what the build and the tests need, builds, and runs the whole test suite.
#
# A test that fails is run once more before the suite counts it as failed, and the last lines
# name every test that passed only on that second run. A test whose process died by a signal
# (a crash, an abort) fails the run even when its second run passes: a crash is a fault to
# find, never noise.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
build="${MVI_BUILD_DIR:-build}"
exec scripts/ctest-once-more.sh "$build"
