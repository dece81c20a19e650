#!/usr/bin/env bash
# Fuzzes every parser of outside data with libFuzzer under AddressSanitizer
# and UndefinedBehaviorSanitizer (clang-14, build-fuzz/).
# Usage: scripts/fuzz.sh [seconds per target, default 60] [target...]
# NORVA_FUZZ_OPT overrides the optimisation and debug flags ("-O1 -g"), e.g.
# "-O0 -gline-tables-only" for a quicker build on a busy machine.
# Each target runs on a copy of its seed corpus (fuzz/corpus/<target>/), so
# the inputs it grows stay out of the repository; what it finds (crash-*,
# leak-*, timeout-*, oom-*) is saved to fuzz/crashes/<target>/, which the
# ordinary test build replays from then on. See docs/fuzzing.md.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
[ $# -gt 0 ] && shift
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: scripts/fuzz.sh [seconds] [target...]" >&2
  exit 2
fi
targets=("$@")
if ((${#targets[@]} == 0)); then
  read -r -a targets <<<"$(sed -n '/^set(NORVA_FUZZ_TARGETS/,/)/p' fuzz/CMakeLists.txt \
    | sed 's/^set(NORVA_FUZZ_TARGETS//; s/)//' | tr '\n' ' ')"
fi

scripts/setup.sh --fuzz
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-3}"
# clang 14 cannot assemble the function-type check (part of "undefined")
# around coroutines ("Cannot represent a difference across sections"): that
# one check is left out.
sanitizers="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_CXX_FLAGS_DEBUG="${NORVA_FUZZ_OPT:--O1 -g}" -DCMAKE_CXX_FLAGS="$sanitizers" \
  -DNORVA_BUILD_TESTS=OFF -DNORVA_BUILD_BENCH=OFF -DNORVA_BUILD_FUZZ=ON -DNORVA_FUZZ_LIBFUZZER=ON >/dev/null
cmake --build build-fuzz --target "${targets[@]/#/fuzz_}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
found=()
for target in "${targets[@]}"; do
  work="build-fuzz/corpus/$target"
  crashes="fuzz/crashes/$target"
  rm -rf "$work"
  mkdir -p "$work" "$crashes"
  cp -r "fuzz/corpus/$target/." "$work/"
  echo "fuzz: $target for ${seconds}s"
  log="build-fuzz/fuzz_$target.log"
  before=$(find "$crashes" -type f | wc -l)
  # Inputs as large as the client accepts: a service line of up to 1 MiB,
  # an IP-lookup body of up to 64 KiB (with room for the status line and
  # headers); the others grow from their corpus (at least 4 096 bytes).
  max_len=()
  case "$target" in
    daemon_line) max_len=(-max_len=$((1024 * 1024 + 4096))) ;;
    ip_body) max_len=(-max_len=$((64 * 1024 + 1024))) ;;
  esac
  # -timeout: one input may take a few seconds (the service target waits
  # for its loopback connection to end); longer is a hang.
  if ! "build-fuzz/fuzz/fuzz_$target" "${max_len[@]}" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$crashes/" "$work" >"$log" 2>&1; then
    found+=("$target")
  fi
  after=$(find "$crashes" -type f | wc -l)
  ((after > before)) && [[ " ${found[*]} " != *" $target "* ]] && found+=("$target")
  grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$log" | sed "s/^/  /" || true
  rmdir "$crashes" 2>/dev/null || true
done

if ((${#found[@]})); then
  echo "fuzz: findings in ${found[*]}; see build-fuzz/fuzz_<target>.log and fuzz/crashes/" >&2
  exit 1
fi
echo "fuzz: nothing found"
