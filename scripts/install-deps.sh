#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the application need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  qt6-webengine-dev qt6-webengine-dev-tools
  qt6-multimedia-dev qt6-svg-dev libqt6svg6
  qt6-image-formats-plugins qt6-qpa-plugins
  qcoro-qt6-dev
  libsqlite3-dev zlib1g-dev
  tesseract-ocr tesseract-ocr-eng tesseract-ocr-ara libtesseract-dev libleptonica-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev ffmpeg
  libgtest-dev libgmock-dev googletest
  libgl-dev libxkbcommon-dev
  openssl ca-certificates
  # The session bus the application offers its services on; the tests start a private one.
  dbus
  fonts-dejavu-core
  # The face that stands in for the brand's own, which no Debian package carries.
  fonts-inter
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The explicit-content classifier: TensorFlow.js and the NSFW model of nsfwjs, from npm,
# copied into third_party/nsfw where the application looks for them. Node and npm are only
# needed for this step and only installed when the files are missing.
root="$(cd "$(dirname "$0")/.." && pwd)"
nsfw="$root/third_party/nsfw"
nsfw_files=(tf.min.js nsfwjs.min.js mobilenet_v2/model.min.js mobilenet_v2/group1-shard1of1.min.js)
nsfw_complete=true
for f in "${nsfw_files[@]}"; do
  [ -f "$nsfw/$f" ] || nsfw_complete=false
done
if [ "$nsfw_complete" = false ]; then
  if ! command -v npm >/dev/null 2>&1; then
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update
    $SUDO apt-get install -y --no-install-recommends nodejs npm
  fi
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  npm install --prefix "$work" --no-audit --no-fund --no-save --ignore-scripts \
    nsfwjs@4.4.0 @tensorflow/tfjs@4.22.0
  mkdir -p "$nsfw/mobilenet_v2"
  cp "$work/node_modules/@tensorflow/tfjs/dist/tf.min.js" "$nsfw/"
  cp "$work/node_modules/nsfwjs/dist/browser/nsfwjs.min.js" "$nsfw/"
  cp "$work/node_modules/nsfwjs/dist/models/mobilenet_v2/model.min.js" \
     "$work/node_modules/nsfwjs/dist/models/mobilenet_v2/group1-shard1of1.min.js" "$nsfw/mobilenet_v2/"
  cp "$work/node_modules/nsfwjs/LICENSE" "$nsfw/LICENSE.nsfwjs"
  cp "$work/node_modules/@tensorflow/tfjs/LICENSE" "$nsfw/LICENSE.tfjs" 2>/dev/null || true
fi
