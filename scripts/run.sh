#!/usr/bin/env bash
# Set-up, build and start the client. Usage: scripts/run.sh [client args...]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-release --target norva-zorudir

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run: no display found; starting headless (QT_QPA_PLATFORM=offscreen). Stop it with Ctrl+C."
  export QT_QPA_PLATFORM=offscreen
fi

# The access key lives in the desktop's Secret Service. Without one (no
# session bus, or nobody owns org.freedesktop.secrets), the client runs on a
# private session bus with a keyring of its own.
has_secret_service() {
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || return 1
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"
}
if has_secret_service; then
  exec build-release/src/norva-zorudir "$@"
fi
echo "run: no Secret Service on this desktop; using a private keyring (see scripts/with-private-keyring.sh)."
exec dbus-run-session -- scripts/with-private-keyring.sh build-release/src/norva-zorudir "$@"
