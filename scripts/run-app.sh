#!/usr/bin/env bash
# Installs what the application needs, builds it and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
# Chromium will not start its sandbox for the root user; a root session runs the pages
# without it.
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run-app.sh: there is no display to show the application on (set DISPLAY or WAYLAND_DISPLAY;" \
       "QT_QPA_PLATFORM=offscreen runs it without showing anything)." >&2
  exit 1
fi
exec "${MVI_BUILD_DIR:-build}/src/mirvo-media" "$@"
