#!/usr/bin/env bash
# Fuzzes the X-file readers for a bounded time: the text parser, then the binary
# converter, each for SECONDS (default 60). Builds in its own clang build folder
# (build-fuzz-xfile) with address and undefined-behaviour checks; a crash leaves its
# input in that folder and makes the script fail.
#   tools/fuzz-xfile.sh [SECONDS]
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz-xfile"
sanitize="-fsanitize=address,undefined -fsanitize=fuzzer-no-link -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -G Ninja -DKESTRUNE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_C_FLAGS="$sanitize" >/dev/null
ninja -C "$build" -j2 XFileTextFuzz XFileBinaryFuzz
for target in XFileTextFuzz XFileBinaryFuzz; do
  corpus="$build/corpus-$target"
  mkdir -p "$corpus"
  seeds="$root/tests/fuzz/xfiles/seeds"
  [ "$target" = XFileTextFuzz ] && seeds="$seeds $root/tests/data/xfiles"
  echo "== $target for ${seeds:+seeded }$seconds s"
  (cd "$build" && "$build/tests/files/fuzz-xfiles/$target" "$corpus" $seeds \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 2>&1 |
    grep -E "^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)" || true)
  # libFuzzer's exit status is lost in the pipe; a crash leaves a crash-/timeout-/oom- file.
  found=$(find "$build" -maxdepth 1 \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \))
  if [ -n "$found" ]; then
    echo "$target found a failing input:"; echo "$found"
    exit 1
  fi
done
