#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the application need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  # LLVM's linker: the test program links in seconds with it.
  lld
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  qt6-webengine-dev qt6-webengine-dev-tools
  qt6-multimedia-dev qt6-svg-dev libqt6svg6
  qt6-image-formats-plugins qt6-qpa-plugins
  qcoro-qt6-dev
  # Picture types Qt can't read: HEIF/HEIC and AVIF (Debian 12's libheif1 decodes HEVC with
  # libde265 and AV1 with libdav1d and libaom, all its own dependencies), JPEG 2000, camera raw,
  # and a PDF's first page through Qt's PDF module.
  libheif-dev libde265-0 libdav1d6 libaom3 libopenjp2-7-dev libraw-dev qt6-pdf-dev
  # The tests make their HEIC, AVIF, JPEG 2000 and Photoshop samples with Debian's own tools.
  libheif-examples libopenjp2-tools imagemagick
  libsqlite3-dev zlib1g-dev libfontconfig-dev
  tesseract-ocr tesseract-ocr-eng tesseract-ocr-ara libtesseract-dev libleptonica-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev ffmpeg
  libgtest-dev libgmock-dev googletest
  libgl-dev libxkbcommon-dev
  # Insert Into types the paste key into the other application through X11's XTest extension.
  libx11-dev libxtst-dev
  openssl ca-certificates
  # The session bus the application offers its services on; the tests start a private one.
  dbus
  # desktop-file-validate: a test checks the desktop entry with it; and GLib's launcher, which a
  # test starts the installed entry with.
  desktop-file-utils libglib2.0-bin
  # The freedesktop list of file types, which the tests' own desktop is given.
  shared-mime-info
  fonts-dejavu-core
  # Families whose class says nothing, classified by their shapes in the font tests.
  fonts-dejavu-extra fonts-urw-base35
  # An OpenType face the font tests copy and classify.
  fonts-inter
  # The tests make tiny ONNX models for the photo-search encoders with Debian's own Python.
  python3-onnx python3-numpy
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

# Scratch files and folders go away however the script ends.
scratch=()
trap 'rm -rf "${scratch[@]}"' EXIT

# Another package manager run (a fresh desktop's own updates at first boot, most often) holds
# the locks of apt and dpkg while it works: apt-get waits for them this long, in seconds, and
# then gives up naming the process that held on.
lock_wait="${MVI_APT_LOCK_WAIT:-300}"
if ! [[ "$lock_wait" =~ ^[0-9]+$ ]]; then
  echo "install-deps: MVI_APT_LOCK_WAIT is \"$lock_wait\", not a number of seconds" >&2
  exit 1
fi
apt_locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)

# Prints the first of those lock files a process holds and that process's id, or nothing while
# they are all free. apt and dpkg lock with fcntl, which /proc/locks lists for everyone to read,
# by device and inode.
apt_lock_holder() {
  local file dev ino key pid
  for file in "${apt_locks[@]}"; do
    read -r dev ino < <(stat -c '%d %i' "$file" 2>/dev/null) || continue
    key="$(printf '%02x:%02x:%s' $(((dev >> 8) & 0xfff)) $(((dev & 0xff) | ((dev >> 12) & 0xfff00))) "$ino")"
    pid="$(awk -v key="$key" '$2 != "->" && $6 == key { print $5; exit }' /proc/locks 2>/dev/null)"
    if [ -n "$pid" ]; then
      echo "$file $pid"
      return
    fi
  done
}

# "process 123 (apt-get update)": the process's id and its command line.
describe_process() {
  local pid="$1" line
  if [ -r "/proc/$pid/cmdline" ]; then
    line="$(tr '\0' ' ' <"/proc/$pid/cmdline")"
    echo "process $pid (${line% })"
  else
    echo "process $pid"
  fi
}

# apt-get with these arguments, once no other run holds apt's or dpkg's locks, within the wait.
apt_get() {
  local deadline=$((SECONDS + lock_wait)) told=false held err status
  err="$(mktemp)"
  scratch+=("$err")
  while :; do
    held="$(apt_lock_holder)"
    if [ -n "$held" ] && [ "$SECONDS" -lt "$deadline" ]; then
      if [ "$told" = false ]; then
        echo "install-deps: waiting up to ${lock_wait} s for ${held%% *}, held by $(describe_process "${held#* }")" >&2
        told=true
      fi
      sleep 1
      continue
    fi
    if [ -z "$held" ]; then
      if [ "$told" = true ]; then
        echo "install-deps: the lock is free, going on" >&2
        told=false
      fi
      status=0
      # dpkg's own lock is waited for by apt-get itself in the time that is left; the lock of
      # the package lists isn't, so a run that took it in between is waited for here again.
      # Its messages are read back below, so they are asked for untranslated.
      { $SUDO env -u LANGUAGE LC_ALL=C apt-get -o DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 0)) "$@" 2>&1 1>&3 3>&- |
          tee "$err" >&2; } 3>&1 || status="${PIPESTATUS[0]}"
      [ "$status" -eq 0 ] && return 0
      grep -qE '^E: (Could not get lock|Unable to lock|Unable to acquire the dpkg frontend lock)' "$err" || return "$status"
      if [ "$SECONDS" -lt "$deadline" ]; then
        sleep 1
        continue
      fi
      held="$(apt_lock_holder)"
    fi
    if [ -n "$held" ]; then
      echo "install-deps: ${held%% *} is still held after ${lock_wait} s, by $(describe_process "${held#* }"); run this again once it has finished" >&2
    else
      # Gone from sight by now, or held where /proc/locks doesn't show it: apt-get named it.
      echo "install-deps: apt-get still found its lock taken after ${lock_wait} s: $(grep -m1 -E '^E: ' "$err"); run this again once it has finished" >&2
    fi
    exit 1
  done
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt_get update
  apt_get install -y --no-install-recommends "${missing[@]}"
fi

root="$(cd "$(dirname "$0")/.." && pwd)"
# Node and npm are only needed for these steps and only installed when a step needs them;
# sets `work` to a new scratch folder.
npm_scratch() {
  if ! command -v npm >/dev/null 2>&1; then
    export DEBIAN_FRONTEND=noninteractive
    apt_get update
    apt_get install -y --no-install-recommends nodejs npm
  fi
  work="$(mktemp -d)"
  scratch+=("$work")
}

# The explicit-content classifier: the parts of TensorFlow.js the model needs (its core, its
# backend in plain script, its layers, and its WebAssembly backend: the script and its two
# binaries, with and without vector instructions) and the NSFW model of nsfwjs (its model
# scripts; the page runs the model itself, without nsfwjs's own script), from npm, copied into
# third_party/nsfw where the application looks for them.
nsfw="$root/third_party/nsfw"
tfjs_parts=(tfjs-core:tf-core tfjs-backend-cpu:tf-backend-cpu tfjs-layers:tf-layers tfjs-backend-wasm:tf-backend-wasm)
nsfw_files=(tf-core.es2017.min.js tf-backend-cpu.es2017.min.js tf-layers.es2017.min.js
  mobilenet_v2/model.min.js mobilenet_v2/group1-shard1of1.min.js
  tf-backend-wasm.es2017.min.js tfjs-backend-wasm-simd.wasm tfjs-backend-wasm.wasm LICENSE.tfjs
  LICENSE.xnnpack LICENSE.pthreadpool LICENSE.fp16 LICENSE.fxdiv)
nsfw_complete=true
for f in "${nsfw_files[@]}"; do
  [ -f "$nsfw/$f" ] || nsfw_complete=false
done
if [ "$nsfw_complete" = false ]; then
  npm_scratch
  npm install --prefix "$work" --no-audit --no-fund --no-save --ignore-scripts \
    nsfwjs@4.4.0 @tensorflow/tfjs-core@4.22.0 @tensorflow/tfjs-backend-cpu@4.22.0 \
    @tensorflow/tfjs-layers@4.22.0 @tensorflow/tfjs-backend-wasm@4.22.0
  mkdir -p "$nsfw/mobilenet_v2"
  for part in "${tfjs_parts[@]}"; do
    cp "$work/node_modules/@tensorflow/${part%%:*}/dist/${part#*:}.es2017.min.js" "$nsfw/"
  done
  wasm="$work/node_modules/@tensorflow/tfjs-backend-wasm/dist"
  cp "$wasm/tfjs-backend-wasm-simd.wasm" "$wasm/tfjs-backend-wasm.wasm" "$nsfw/"
  cp "$work/node_modules/nsfwjs/dist/models/mobilenet_v2/model.min.js" \
     "$work/node_modules/nsfwjs/dist/models/mobilenet_v2/group1-shard1of1.min.js" "$nsfw/mobilenet_v2/"
  cp "$work/node_modules/nsfwjs/LICENSE" "$nsfw/LICENSE.nsfwjs"
  # TensorFlow.js's packages state their licence (Apache 2.0) in their files' headers and
  # ship no copy of its text: Debian's copy goes beside them.
  cp /usr/share/common-licenses/Apache-2.0 "$nsfw/LICENSE.tfjs"
  # The WebAssembly binaries hold XNNPACK and the libraries it is built with (BSD and MIT),
  # whose texts the packages don't ship either: Debian's copyright files of the same libraries
  # carry them.
  for lib in xnnpack:libxnnpack0 pthreadpool:libpthreadpool0 fp16:libfp16-dev fxdiv:libfxdiv-dev; do
    name="${lib%%:*}" package="${lib#*:}"
    (cd "$work" && apt-get download "$package" >/dev/null 2>&1 && dpkg-deb -x "$package"_*.deb "deb-$name")
    cp "$work/deb-$name/usr/share/doc/$package/copyright" "$nsfw/LICENSE.$name"
  done
fi
# Earlier installs copied nsfwjs's own script and TensorFlow.js's whole browser bundle;
# nothing loads them now.
rm -f "$nsfw/nsfwjs.min.js" "$nsfw/tf.min.js" "$nsfw/tf-backend-wasm.min.js"

# The brand's face, Montserrat (SIL Open Font Licence), from npm's copy of the Google Fonts
# family, in the weights the windows use, put in third_party/fonts where the application looks
# for its fonts. The files hold TrueType outlines, which OpenType carries too; they are named
# .otf, the extension the application registers.
fonts="$root/third_party/fonts"
font_weights=(400Regular:Regular 500Medium:Medium 600SemiBold:SemiBold 700Bold:Bold)
fonts_complete=true
for w in "${font_weights[@]}"; do
  [ -f "$fonts/Montserrat-${w#*:}.otf" ] || fonts_complete=false
done
[ -f "$fonts/OFL.txt" ] || fonts_complete=false
if [ "$fonts_complete" = false ]; then
  npm_scratch
  npm install --prefix "$work" --no-audit --no-fund --no-save --ignore-scripts @expo-google-fonts/montserrat@0.4.2
  got="$work/node_modules/@expo-google-fonts/montserrat"
  mkdir -p "$fonts"
  for w in "${font_weights[@]}"; do
    cp "$got/${w%%:*}/Montserrat_${w%%:*}.ttf" "$fonts/Montserrat-${w#*:}.otf"
  done
  cp "$got/LICENSE_FONT" "$fonts/OFL.txt"
fi

# The ONNX Runtime library the photo-search engine downloads into its folder, for the tests of
# the encoders: the build that npm's onnxruntime-node ships, installed with its scripts off and
# kept only when its digest is the one we checked.
ort="$root/third_party/onnxruntime"
ort_lib="$ort/libonnxruntime.so.1"
ort_sha="08cf3bf4218f0e816c2a534e960d85221274cb319569bdf1136b29da7065b015"
if [ ! -f "$ort_lib" ] || [ "$(sha256sum "$ort_lib" | cut -d' ' -f1)" != "$ort_sha" ]; then
  npm_scratch
  npm install --prefix "$work" --no-audit --no-fund --no-save --ignore-scripts onnxruntime-node@1.22.0
  got="$work/node_modules/onnxruntime-node/bin/napi-v6/linux/x64/libonnxruntime.so.1"
  if [ ! -f "$got" ]; then
    echo "install-deps: onnxruntime-node@1.22.0 holds no bin/napi-v6/linux/x64/libonnxruntime.so.1" >&2
    exit 1
  fi
  sum="$(sha256sum "$got" | cut -d' ' -f1)"
  if [ "$sum" != "$ort_sha" ]; then
    echo "install-deps: libonnxruntime.so.1 has SHA-256 $sum, expected $ort_sha; not installed" >&2
    exit 1
  fi
  mkdir -p "$ort"
  cp "$got" "$ort_lib"
  cp "$work/node_modules/onnxruntime-node/LICENSE" "$ort/LICENSE" 2>/dev/null || true
fi
