#!/usr/bin/env bash
# Runs a command on a desktop of its own, as a screen reader meets it: an X
# server (Xvfb), a private session bus, the accessibility bus (at-spi) on it,
# and Qt's xcb platform with its accessibility bridge on. The command reads
# the tree through the accessibility bus (atspi_tree.py).
#
# Exits 77 (the test is skipped) with the reason when a piece is missing:
# scripts/setup.sh installs them (xvfb, at-spi2-core, python3-pyatspi).
set -euo pipefail

skip() {
  echo "SKIP: no accessibility bus can be started here: $1" >&2
  exit 77
}

if [ -z "${NORVA_ATSPI_SESSION:-}" ]; then
  command -v Xvfb >/dev/null 2>&1 || skip "Xvfb is missing (Debian package xvfb)"
  command -v dbus-run-session >/dev/null 2>&1 || skip "dbus-run-session is missing (Debian package dbus)"
  [ -x /usr/libexec/at-spi-bus-launcher ] || skip "at-spi-bus-launcher is missing (Debian package at-spi2-core)"
  /usr/bin/python3 -c 'import pyatspi' >/dev/null 2>&1 || skip "pyatspi is missing (Debian package python3-pyatspi)"

  # The X server picks a free display and writes its number to fd 3.
  displays="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$displays" 2>/dev/null &
  xvfb=$!
  trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -f "$displays"' EXIT
  for _ in $(seq 200); do
    [ -s "$displays" ] && break
    kill -0 "$xvfb" 2>/dev/null || skip "Xvfb did not start"
    sleep 0.05
  done
  [ -s "$displays" ] || skip "Xvfb gave no display within 10 s"
  status=0
  NORVA_ATSPI_SESSION=1 DISPLAY=":$(head -n1 "$displays")" dbus-run-session -- "$0" "$@" || status=$?
  exit "$status"
fi

# Inside the private session bus: asking for the accessibility bus's address
# starts it (D-Bus activation of at-spi-bus-launcher, which starts the
# registry on it).
gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
  --method org.a11y.Bus.GetAddress >/dev/null 2>&1 || skip "the accessibility bus did not start"
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QUICK_BACKEND=software
unset AT_SPI_BUS_ADDRESS
exec "$@"
