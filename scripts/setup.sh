#!/usr/bin/env bash
# Installs everything the client needs to build, run and test on Debian 12.
# Usage: scripts/setup.sh [--fuzz]   (--fuzz adds the fuzzing toolchain)
# Idempotent: when every package is present it prints nothing and exits 0.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache lld pkg-config git openssl ca-certificates python3
  # clang-format keeps the C++ style (scripts/format.sh, the test "cpp_format")
  clang-format
  # Qt 6.4
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-svg-dev qt6-httpserver-dev qt6-websockets-dev qt6-l10n-tools
  qml6-module-qtqml qml6-module-qtqml-workerscript qml6-module-qtquick
  qml6-module-qtquick-window qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-shapes qml6-module-qttest
  qt6-qpa-plugins libgl-dev
  # libraries
  qcoro-qt6-dev qtkeychain-qt6-dev nlohmann-json3-dev libqrencode-dev
  # OpenSSL's libcrypto headers: the file digests (src/platform/digest_openssl.cpp)
  libssl-dev
  # a Secret Service for the protected store when the desktop has none
  gnome-keyring dbus dbus-x11 libsecret-tools
  # what a screen reader receives: an X server, the accessibility bus and a
  # reader of it (tests/e2e/tst_e2e_atspi, run by tests/e2e/atspi_session.sh)
  xvfb at-spi2-core python3-pyatspi
  # scripts/a11y-bus-relay.py (the private keyring offers the desktop's accessibility bus)
  python3-gi
  # fonts: a CJK fallback for Chinese texts
  fonts-noto-cjk
  # QR decoding for the QR code tests
  zbar-tools
  # mingw-w64: the Windows units of src/platform are compile-checked (tests/platform)
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  # Wine runs the Win32 test program built with mingw-w64 (tests/platform/win32)
  wine64
)
# Optional: the fuzzing toolchain (clang with libFuzzer and the sanitizer
# runtimes), installed only for scripts/fuzz.sh, which passes --fuzz.
fuzz_packages=(clang-14 libclang-rt-14-dev)
for arg in "$@"; do
  case "$arg" in
    --fuzz) packages+=("${fuzz_packages[@]}") ;;
    *) echo "setup: unknown option $arg" >&2; exit 2 ;;
  esac
done
# npm fetches the pinned UI font package; any npm will do, Debian's only when none is there
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The UI font, IBM Plex Mono (SIL Open Font License), from a pinned npm package.
# The tarball is fetched into the cache folder the build reads it from and
# checked against its published integrity hash; the build checks it again and
# takes its TTF files into the client's resources (cmake/ui_font.cmake).
# Nothing is done when the checked tarball is already there.
font_pkg="@expo-google-fonts/ibm-plex-mono"
font_version="0.4.1"
font_integrity="sha512-/yYz1mPZq8Nd4tSiH0SBDPEdJUqiOGBwVgSrQvLuw7SPh6C7ezBzmi6eFyHY4QaQwjHDmOLSBKsxzq8ZDFXVAg=="
cache_dir="${XDG_CACHE_HOME:-$HOME/.cache}/norva-zorudir/npm"
tarball="$cache_dir/expo-google-fonts-ibm-plex-mono-$font_version.tgz"
integrity() { echo "sha512-$(openssl dgst -sha512 -binary "$1" | openssl base64 -A)"; }
if [ ! -s "$tarball" ] || [ "$(integrity "$tarball")" != "$font_integrity" ]; then
  mkdir -p "$cache_dir"
  rm -f "$tarball"
  (cd "$cache_dir" && npm pack --silent "$font_pkg@$font_version" >/dev/null)
  if [ "$(integrity "$tarball")" != "$font_integrity" ]; then
    rm -f "$tarball"
    echo "setup: $font_pkg@$font_version failed its integrity check" >&2
    exit 1
  fi
  echo "setup: fetched IBM Plex Mono ($font_pkg@$font_version) into $cache_dir"
fi
