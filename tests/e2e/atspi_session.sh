#!/usr/bin/env bash
# Runs a command on a desktop of its own, as a screen reader meets it: an X
# server (Xvfb), a private session bus, the accessibility bus (at-spi) on it
# with the screen reader's "enabled" flag set before the command starts, and
# Qt's xcb platform with its accessibility bridge on. The command reads the
# tree through the accessibility bus (atspi_tree.py).
#
#     atspi_session.sh COMMAND...
#     atspi_session.sh --each-case TEST_EXECUTABLE TEST [ARGS...]
#
# With --each-case the QtTest cases of TEST (each data row too) run one after
# another, each in a process of its own on the same desktop: every case
# starts its own client with the reader already on, so no case profits from
# what an earlier one set up. The session fails when any case fails.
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
# A screen reader is on before anything starts, as for anyone who uses one.
for flag in IsEnabled ScreenReaderEnabled; do
  gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.freedesktop.DBus.Properties.Set org.a11y.Status "$flag" '<true>' >/dev/null 2>&1 ||
    skip "the screen reader flag could not be set"
done
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QUICK_BACKEND=software
unset AT_SPI_BUS_ADDRESS

if [ "${1:-}" != "--each-case" ]; then
  exec "$@"
fi
shift
[ "$#" -ge 2 ] || { echo "usage: $0 --each-case TEST_EXECUTABLE TEST [ARGS...]" >&2; exit 2; }
executable=$1
test=$2
shift 2
# QtTest lists "<class> <function>" or "<class> <function> <data row>".
cases="$("$executable" "$test" -datatags)" || { echo "$test: its cases could not be listed" >&2; exit 1; }
failed=()
count=0
while read -r _ function row; do
  [ -n "$function" ] || continue
  case "$function" in initTestCase | cleanupTestCase) continue ;; esac
  name=$function${row:+:$row}
  count=$((count + 1))
  "$executable" "$test" "$name" "$@" || failed+=("$name")
done <<<"$cases"
[ "$count" -gt 0 ] || { echo "$test: no cases listed" >&2; exit 1; }
if [ "${#failed[@]}" -gt 0 ]; then
  echo "FAILED cases of $test: ${failed[*]}" >&2
  exit 1
fi
echo "all $count cases of $test passed, each in a process of its own"
