#!/usr/bin/env bash
# Formats the C++ sources with clang-format and the project's .clang-format.
# Usage: scripts/format.sh [--check]   (--check changes nothing and fails on
# a file that is not formatted; the suite runs it as the test "cpp_format")
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
  echo "format: clang-format is not installed (scripts/setup.sh installs it)" >&2
  exit 2
fi
mapfile -t files < <(find src tests bench tools fuzz \( -name '*.cpp' -o -name '*.h' \) -type f | sort)
if [ "${1:-}" = "--check" ]; then
  exec "$format" --style=file --dry-run -Werror "${files[@]}"
fi
exec "$format" --style=file -i "${files[@]}"
