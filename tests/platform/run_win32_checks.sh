#!/usr/bin/env bash
# Runs the Win32 test program (win32_checks.exe, built with mingw-w64) under
# Wine in a fresh, temporary prefix, headless and without network, then ends
# that prefix's Wine processes and deletes it. Prints how long making the
# prefix and running the checks took.
# Usage: run_win32_checks.sh <wine64> <win32_checks.exe> [check names...]
set -euo pipefail

wine=${1:?wine64}
exe=${2:?win32_checks.exe}
shift 2
if [ ! -x "$wine" ]; then
  echo "wine64 not found ($wine); run scripts/setup.sh" >&2
  exit 1
fi
if [ ! -f "$exe" ]; then
  echo "$exe is missing: build the target win32_checks (needs mingw-w64, scripts/setup.sh)" >&2
  exit 1
fi
wineserver="$(dirname "$wine")/wineserver64"
[ -x "$wineserver" ] || wineserver="$(dirname "$wine")/wineserver"

prefix="$(mktemp -d "${TMPDIR:-/tmp}/norva-wine.XXXXXX")"
export WINEPREFIX="$prefix"
# No debug channels; no Mono or Gecko set-up (which would offer a download).
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  # Ends only this prefix's server and the Wine processes it runs.
  "$wineserver" -k >/dev/null 2>&1 || true
  "$wineserver" -w >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap cleanup EXIT

now() { date +%s.%N; }
start=$(now)
"$wine" wineboot --init >/dev/null 2>&1
made=$(now)
status=0
"$wine" "$exe" "$@" || status=$?
done=$(now)
awk -v s="$start" -v m="$made" -v d="$done" \
  'BEGIN { printf "Wine prefix made in %.1f s; the checks ran in %.1f s\n", m - s, d - m }'
exit "$status"
