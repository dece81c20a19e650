#!/usr/bin/env bash
# scripts/with-private-keyring.sh hands over to its command only once the
# Secret Service owns its name on the private bus: a call made before would
# have the bus start another keyring daemon (D-Bus activation), one with the
# bus's environment, another keyring and no unlock. Checked over several
# fresh buses, since a late name shows up only some of the time.
set -euo pipefail
script="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
for run in 1 2 3 4 5 6 7 8; do
  owned="$(XDG_DATA_HOME="$home" dbus-run-session -- "$script" \
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets)"
  if ! grep -q "boolean true" <<<"$owned"; then
    echo "run $run: org.freedesktop.secrets has no owner when the command starts" >&2
    exit 1
  fi
done
echo "the Secret Service owned its name before the command in every run"
