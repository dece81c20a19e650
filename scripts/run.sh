#!/usr/bin/env bash
# Set-up, build and start the client. Usage: scripts/run.sh [client args...]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target norva-zorudir

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run: no display found; starting headless (QT_QPA_PLATFORM=offscreen). Stop it with Ctrl+C."
  export QT_QPA_PLATFORM=offscreen
fi
exec build/src/norva-zorudir "$@"
