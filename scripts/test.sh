#!/usr/bin/env bash
# Set-up, build and every test, headless.
# Usage: scripts/test.sh [--sanitize [--leaks]] [ctest args...]
# --sanitize builds in build-sanitize/ with AddressSanitizer and
# UndefinedBehaviorSanitizer (halting on the first report) and runs the
# whole suite there with LeakSanitizer on; --leaks, which used to add it,
# is still accepted and changes nothing. See docs/testing.md.
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=0
if [ "${1:-}" = "--sanitize" ]; then
  sanitize=1
  shift
  if [ "${1:-}" = "--leaks" ]; then
    shift
  fi
fi

# The long soak (label "soak", minutes) runs only when asked for with -L.
exclude=(-LE soak)
for arg in "$@"; do
  case "$arg" in -L|-L*|--label-regex*) exclude=() ;; esac
done

scripts/setup.sh
if ((sanitize)); then
  # -O1 keeps the instrumented suite's run time reasonable; -g1 gives the
  # reports file and line. The sanitizers' options and the suppressions
  # (third-party code only) are set below. The client's sources compile one
  # by one here, not in unity batches as in build/, so that a source that
  # leans on what another file of its batch included or declared fails in
  # one of the two builds.
  #
  # The compiler driver links with --as-needed unless a sanitizer is on, so
  # the sanitizer build says so itself: otherwise every library named on a
  # link line is loaded at start (Qt Quick Controls and with it the
  # templates, which tst_first_frames keeps out of the first frames) and the
  # programs start differently from build/'s.
  flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  link="$flags -Wl,--as-needed"
  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$link" -DCMAKE_SHARED_LINKER_FLAGS="$link" \
    -DNORVA_BUILD_TESTS=ON -DNORVA_BUILD_BENCH=OFF -DNORVA_WERROR=ON -DNORVA_UNITY_CLIENT=OFF >/dev/null
  cmake --build build-sanitize
  supp="$PWD/tests/sanitize"
  # LeakSanitizer reports, among others, coroutine frames still suspended
  # when a test process ends (docs/testing.md).
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:suppressions=$supp/asan.supp}"
  # Each leak report ends with the suppressions that matched and how often,
  # so that a run shows what the suppressions hid.
  export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$supp/lsan.supp:print_suppressions=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp}"
  export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
  cd build-sanitize
  # Every test's output goes to a JUnit report as well, so that the
  # suppressions matched in passing tests can be summed up below.
  report="$PWD/Testing/sanitize-report.xml"
  status=0
  ctest --output-on-failure -j "$(nproc)" --output-junit "$report" "${exclude[@]}" "$@" || status=$?
  echo "LeakSanitizer suppressions used in this run (leaks matched, suppression):"
  awk '/Suppressions used:/ { on = 1; next }
       on && $1 == "count" { next }
       on && $1 ~ /^[0-9]+$/ && NF >= 3 { used[$3] += $1; next }
       on { on = 0 }
       END { n = 0; for (name in used) { printf "  %8d  %s\n", used[name], name; n++ }
             if (n == 0) print "  none" }' "$report"
  exit "$status"
fi
# Tests build unoptimised and without debug info (assertions stay on): the
# build is most of a CI run, and -O0 with the precompiled headers roughly
# halves it. The benchmarks and tools are left out (they run by hand, from
# build-release/ as docs/benchmarks.md says); scripts/run.sh uses
# build-release/ too.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
  -DNORVA_BUILD_TESTS=ON -DNORVA_BUILD_BENCH=OFF -DNORVA_WERROR=ON >/dev/null
cmake --build build
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
cd build
ctest --output-on-failure -j "$(nproc)" "${exclude[@]}" "$@"
