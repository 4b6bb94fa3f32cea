#!/usr/bin/env bash
# Installs what the application needs, builds it and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
exec "${MVI_BUILD_DIR:-build}/src/mirvo-media" "$@"
