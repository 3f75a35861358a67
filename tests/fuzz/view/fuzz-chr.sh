#!/usr/bin/env bash
# Fuzzes the CHR stroke-font reader for a bounded time (SECONDS, default 60),
# seeded with the program's eight fonts, in its own clang build folder
# (build-fuzz-chr) with address and undefined-behaviour checks. A crash leaves its
# input in that folder and makes the script fail.
#   tests/fuzz/view/fuzz-chr.sh [SECONDS]
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/../../.." && pwd)
build="$root/build-fuzz-chr"
sanitize="-fsanitize=address,undefined -fsanitize=fuzzer-no-link -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -G Ninja -DKESTRUNE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_C_FLAGS="$sanitize" >/dev/null
ninja -C "$build" -j2 ChrFontFuzz
corpus="$build/corpus-chr"
mkdir -p "$corpus"
(cd "$build" && "$build/tests/view/fuzz-view/ChrFontFuzz" "$corpus" "$root/src/scene/strokefonts" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 -print_final_stats=1 2>&1 |
  grep -E "^(#[0-9]+ +DONE|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY|Test unit written)" || true)
found=$(find "$build" -maxdepth 1 \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \))
if [ -n "$found" ]; then
  echo "ChrFontFuzz found a failing input:"; echo "$found"
  exit 1
fi
