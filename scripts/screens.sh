#!/usr/bin/env bash
# Renders every screen and dialog of the client (430 x 860 PNG) from runs
# against the local service stack into docs/screens/, headless.
# Usage: scripts/screens.sh [output folder]
set -euo pipefail
cd "$(dirname "$0")/.."

out="$(realpath -m "${1:-docs/screens}")"
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
  -DNORVA_BUILD_TESTS=ON -DNORVA_BUILD_BENCH=OFF -DNORVA_WERROR=ON >/dev/null
cmake --build build --target norva-screens
mkdir -p "$out"
rm -f "$out"/*.png
QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software NORVA_SCREENS_DIR="$out" \
  build/tests/e2e/norva-screens screens >"$out/.log" 2>&1 || { cat "$out/.log" >&2; rm -f "$out/.log"; exit 1; }
rm -f "$out/.log"
echo "screens: $(ls "$out"/*.png | wc -l) files in $out ($(du -sh "$out" | cut -f1))"
