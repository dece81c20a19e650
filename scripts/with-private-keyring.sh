#!/usr/bin/env bash
# Runs a command with a Secret Service of its own: a private D-Bus session
# bus, started here (dbus-run-session), with gnome-keyring's secrets
# component on it, unlocked; then the command, on that bus.
#
# The command still joins the desktop's accessibility bus, so that a screen
# reader finds it: applications look that bus up on the session bus (the
# name org.a11y.Bus), which is the private one here. So the desktop's
# accessibility bus is looked up on the desktop's session bus before the
# switch, and scripts/a11y-bus-relay.py offers it under that name on the
# private bus. Without one (no desktop session bus, or no accessibility bus
# on it) there is nothing to offer.
#
# The keyring lives in $XDG_DATA_HOME/norva-zorudir/keyring (default
# ~/.local/share/...), unlocked with a random per-user key kept beside it
# (mode 0600). On a desktop without its own Secret Service this protects the
# stored access key by the user's file permissions only; a desktop keyring,
# when there is one, is always preferred (scripts/run.sh).
#
# Usage: scripts/with-private-keyring.sh COMMAND [ARGS...]
set -euo pipefail

if [ -z "${NORVA_PRIVATE_KEYRING_BUS:-}" ]; then
  desktop_bus="${DBUS_SESSION_BUS_ADDRESS:-}"
  a11y_bus=""
  if [ -n "$desktop_bus" ] && dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q "boolean true"; then
    a11y_bus="$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
      org.a11y.Bus.GetAddress 2>/dev/null | tr -d '[:space:]')" || a11y_bus=""
  fi
  NORVA_PRIVATE_KEYRING_BUS=1 NORVA_DESKTOP_BUS="$desktop_bus" NORVA_DESKTOP_A11Y_BUS="$a11y_bus" \
    exec dbus-run-session -- "$0" "$@"
fi
desktop_bus="${NORVA_DESKTOP_BUS:-}"
a11y_bus="${NORVA_DESKTOP_A11Y_BUS:-}"
unset NORVA_PRIVATE_KEYRING_BUS NORVA_DESKTOP_BUS NORVA_DESKTOP_A11Y_BUS

# The desktop's accessibility bus, offered on the private bus (it ends with
# the bus). Without it the command runs all the same, unseen by a screen
# reader.
if [ -n "$a11y_bus" ]; then
  relay="$(dirname "$0")/a11y-bus-relay.py"
  relay_out="$(mktemp)"
  "$relay" "$desktop_bus" "$a11y_bus" >"$relay_out" 2>&1 &
  for _ in $(seq 200); do
    grep -q '^ready' "$relay_out" && break
    sleep 0.05
  done
  grep -q '^ready' "$relay_out" \
    || echo "with-private-keyring: the accessibility bus is not offered: $(cat "$relay_out")" >&2
  rm -f "$relay_out"
fi

umask 077
state="${XDG_DATA_HOME:-$HOME/.local/share}/norva-zorudir/keyring"
mkdir -p "$state"
unlock_key="$state/unlock-key"
if [ ! -s "$unlock_key" ]; then
  head -c 32 /dev/urandom | base64 >"$unlock_key"
fi
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -w "${XDG_RUNTIME_DIR}" ]; then
  XDG_RUNTIME_DIR="$(mktemp -d)"
  export XDG_RUNTIME_DIR
fi

# The daemon keeps its keyrings under XDG_DATA_HOME/keyrings; it ends when
# the private bus goes away.
keyring_env="$(XDG_DATA_HOME="$state" gnome-keyring-daemon --daemonize --unlock --components=secrets <"$unlock_key")"
if [ -n "$keyring_env" ]; then
  # shellcheck disable=SC2086
  export $keyring_env
fi

# --daemonize returns before the daemon owns org.freedesktop.secrets on the
# bus. A call made before that has the bus start a second daemon of its own
# (D-Bus activation), with the bus's environment: another keyring, locked,
# which fails the call if it wins the name. So the command starts only once
# the name has its owner (checked every 50 ms, at most 30 s).
owned=""
for _ in $(seq 600); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus       org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; then
    owned=1
    break
  fi
  sleep 0.05
done
if [ -z "$owned" ]; then
  echo "with-private-keyring: the keyring daemon did not take org.freedesktop.secrets within 30 s" >&2
  exit 1
fi

exec "$@"
