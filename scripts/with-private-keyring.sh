#!/usr/bin/env bash
# Runs a command with a Secret Service of its own: meant to be started inside
# a private D-Bus session bus (dbus-run-session), where it starts
# gnome-keyring's secrets component, unlocked, and then runs the command.
#
# The keyring lives in $XDG_DATA_HOME/norva-zorudir/keyring (default
# ~/.local/share/...), unlocked with a random per-user key kept beside it
# (mode 0600). On a desktop without its own Secret Service this protects the
# stored access key by the user's file permissions only; a desktop keyring,
# when there is one, is always preferred (scripts/run.sh).
set -euo pipefail

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  echo "with-private-keyring: run me inside dbus-run-session" >&2
  exit 2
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
