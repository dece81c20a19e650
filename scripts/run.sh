#!/usr/bin/env bash
# Set-up, build and start the client. Usage: scripts/run.sh [--help] [--update-offer] [client args...]
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'EOF'
Usage: scripts/run.sh [--help] [--update-offer] [client args...]

Installs what the build needs (scripts/setup.sh), builds the client and starts
it. With no display it runs headless (QT_QPA_PLATFORM=offscreen); stop it with
Ctrl+C.

Real services: when the build's API host (NORVA_API_HOST, docs/configuration.md)
is a real one, the client is built in build-release/ and talks to the hosts
built into it, as a release build does. The access key goes to the desktop's
Secret Service, or to a private keyring when there is none.

Demo: while the API host is still the ".example" placeholder (a fresh clone),
the client is tried out against a local service stack instead:
  - build-demo/ is configured as a separate build whose build-time settings
    name the stack on 127.0.0.1 (API host, IP lookup, relay, rule-set host,
    certificate pin) and whose one extra trust anchor is the stack's own
    certificate authority; build-release/ and every other build trust no such
    thing;
  - norva-demo-stack serves the backend API, the relays, the rule-set files,
    the IP lookup and the tunnel service (a stand-in: no traffic is carried);
  - the client starts against it with settings, keyring and the tunnel
    service's program data of its own, all under
    ${XDG_CACHE_HOME:-~/.cache}/norva-zorudir-demo/, so the real profile is
    not touched;
  - the demo access key is printed: paste it into the sign-in field and press
    Continue (or sign in with Telegram: the stack confirms after a few polls);
  - the stack stops when the client exits or on Ctrl+C; nothing is left
    running. Delete the folder above to start from an empty profile.
  - the demo's gateways answer pings on 443 and 80 of their loopback
    addresses (127.0.0.x), all but one, so the locations screen shows times;
    ports below 1024 need root or net.ipv4.ip_unprivileged_port_start=80,
    else pings show no time (the stack says so in its log);
  --update-offer   the stack's remote document offers an update (demo only;
                   the client fetches the document again on every run, so
                   the offer shows, or goes, at once)

Environment: NORVA_DEMO_PORT picks the stack's port (default: a free one,
kept for the next run).
EOF
}

update_offer=0
client_args=()
for arg in "$@"; do
  case "$arg" in
    -h|--help) usage; exit 0 ;;
    --update-offer) update_offer=1 ;;
    *) client_args+=("$arg") ;;
  esac
done

headless_if_needed() {
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "run: no display found; starting headless (QT_QPA_PLATFORM=offscreen). Stop it with Ctrl+C."
    export QT_QPA_PLATFORM=offscreen
  fi
}

# The access key lives in the desktop's Secret Service. Without one (no
# session bus, or nobody owns org.freedesktop.secrets), the client runs on a
# private session bus with a keyring of its own, and keeps the desktop's
# accessibility bus (scripts/with-private-keyring.sh).
has_secret_service() {
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || return 1
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"
}

scripts/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
api_host="$(sed -n 's/^NORVA_API_HOST:[A-Z]*=//p' build-release/CMakeCache.txt)"
api_name="${api_host%%:*}"

if [[ "$api_name" != *.example ]]; then
  cmake --build build-release --target norva-zorudir
  headless_if_needed
  if has_secret_service; then
    exec build-release/src/norva-zorudir "${client_args[@]}"
  fi
  echo "run: no Secret Service on this desktop; using a private keyring (see scripts/with-private-keyring.sh)."
  exec scripts/with-private-keyring.sh build-release/src/norva-zorudir "${client_args[@]}"
fi

# ---------------------------------------------------------------- demo
echo "run: the API host is the placeholder $api_host: starting a demo against a local service stack."
umask 077
cache="${XDG_CACHE_HOME:-$HOME/.cache}/norva-zorudir-demo"
mkdir -p "$cache"
chmod 700 "$cache"

demo_configure() {
  cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORVA_BUILD_TESTS=ON \
    -DNORVA_BUILD_BENCH=OFF -DNORVA_BUILD_FUZZ=OFF "$@" >/dev/null
}
demo_configure
cmake --build build-demo --target norva-demo-stack
stack_bin=build-demo/tests/fakes/norva-demo-stack

# The certificates and the port are kept from one run to the next, so the
# demo build is configured once. --prepare makes the certificates and
# exits 2 when the port is taken.
port="${NORVA_DEMO_PORT:-$(cat "$cache/port" 2>/dev/null || echo 0)}"
prepare() { "$stack_bin" --state "$cache/stack" --port "$1" --prepare; }
if ! settings="$(prepare "$port" 2>"$cache/prepare.log")"; then
  if [ -n "${NORVA_DEMO_PORT:-}" ]; then
    cat "$cache/prepare.log" >&2
    exit 1
  fi
  settings="$(prepare 0)"
fi
value() { awk -v name="$1" '$1 == name { print $2 }' <<<"$settings"; }
port="$(value port)"
echo "$port" >"$cache/port"
rm -f "$cache/prepare.log"

demo_configure \
  "-DNORVA_API_HOST=$(value api-host)" \
  "-DNORVA_IP_CHECK_HOST=$(value ip-check-host)" \
  "-DNORVA_API_PINS=$(value pin)" \
  "-DNORVA_RELAYS=$(value relay)" \
  "-DNORVA_RULE_SET_HOST=$(value rule-set-host)" \
  "-DNORVA_EXTRA_CA_FILE=$(value ca-file)"
cmake --build build-demo --target norva-zorudir

stack_args=(--state "$cache/stack" --port "$port")
[ "$update_offer" = 1 ] && stack_args+=(--update-offer)
"$stack_bin" "${stack_args[@]}" >"$cache/stack.log" 2>&1 &
stack_pid=$!
stop_stack() {
  if kill -0 "$stack_pid" 2>/dev/null; then
    kill -TERM "$stack_pid" 2>/dev/null || true
    wait "$stack_pid" 2>/dev/null || true
  fi
}
trap stop_stack EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

for _ in $(seq 100); do
  grep -q '^ready ' "$cache/stack.log" 2>/dev/null && break
  if ! kill -0 "$stack_pid" 2>/dev/null; then
    echo "run: the local service stack did not start:" >&2
    cat "$cache/stack.log" >&2
    exit 1
  fi
  sleep 0.1
done
grep -q '^ready ' "$cache/stack.log" || { echo "run: the local service stack did not get ready" >&2; exit 1; }

cat <<EOF

  Local service stack on https://$(value api-host) (log: $cache/stack.log)
  Demo access key:  $(value demo-access-key)
  Sign in: paste the key into the access-key field and press Continue,
  or choose "Sign in with Telegram" (the stack confirms after a few polls).

EOF

headless_if_needed
# Everything the client keeps goes under the cache folder: settings, the
# private keyring, its caches and the keyring daemon's runtime folder.
mkdir -p "$cache/client/data" "$cache/client/config" "$cache/client/cache" "$cache/client/runtime"

# The stack's remote document can differ from the last run's (--update-offer
# given or not), while the copy the client cached is still fresh and would be
# kept for hours: mark it stale, so the client fetches the document again at
# start and the flag takes effect on every run.
settings_file="$cache/client/data/Norva/Norva Zorudir/settings.json"
if [ -s "$settings_file" ]; then
  python3 - "$settings_file" <<'PY' || echo "run: could not mark the cached remote document stale; it refreshes later" >&2
import json, os, sys
path = sys.argv[1]
with open(path, encoding="utf-8") as f:
    settings = json.load(f)
values = settings.get("values") if isinstance(settings, dict) else None
if isinstance(values, dict) and values.pop("actualization_updated_at", None) is not None:
    with open(path + ".run-tmp", "w", encoding="utf-8") as f:
        json.dump(settings, f, ensure_ascii=False, indent=2)
    os.chmod(path + ".run-tmp", 0o600)
    os.replace(path + ".run-tmp", path)
PY
fi
set +e
env ProgramData="$(value program-data)" \
  XDG_DATA_HOME="$cache/client/data" XDG_CONFIG_HOME="$cache/client/config" \
  XDG_CACHE_HOME="$cache/client/cache" XDG_RUNTIME_DIR="$cache/client/runtime" \
  scripts/with-private-keyring.sh build-demo/src/norva-zorudir "${client_args[@]}"
status=$?
set -e
exit "$status"
