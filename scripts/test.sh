#!/usr/bin/env bash
# Set-up, build and every test, headless. Usage: scripts/test.sh [ctest args...]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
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
ctest --output-on-failure -j "$(nproc)" "$@"
