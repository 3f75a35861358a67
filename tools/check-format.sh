#!/usr/bin/env bash
# Checks that every tracked C++ source and header follows the project's .clang-format
# and names each file that differs. Fix with: git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
[ ${#files[@]} -gt 0 ] || { echo "check-format: no tracked sources found" >&2; exit 2; }
if ! out=$(clang-format --dry-run -Werror "${files[@]}" 2>&1); then
  grep -o '^[^:]*\.\(cpp\|h\)' <<<"$out" | sort -u | sed 's/^/check-format: differs from .clang-format: /' >&2
  exit 1
fi
echo "check-format: ${#files[@]} files follow .clang-format"
