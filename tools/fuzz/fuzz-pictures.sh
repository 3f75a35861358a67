#!/usr/bin/env bash
# Fuzzes one picture reader for a bounded time with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, in a clang build of its own (build-fuzz/).
#   tools/fuzz/fuzz-pictures.sh tiff|pcx|lbm|tga|gif [seconds, default 60]
# The corpus grows in fuzz-out/<reader>/, seeded with the sample pictures; a crash
# leaves its input in fuzz-out/ and a non-zero exit.
set -euo pipefail
cd "$(dirname "$0")/../.."
reader=${1:?usage: $0 tiff|pcx|lbm|tga|gif [seconds]}
seconds=${2:-60}
case $reader in
  tiff) seeds="tiff-*.tif" ;; pcx) seeds="pcx-*.pcx" ;; lbm) seeds="ilbm-*.lbm" ;;
  tga) seeds="tga-*.tga" ;; gif) seeds="" ;;
  *) echo "unknown reader: $reader" >&2; exit 2 ;;
esac
sanitize="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKESTRUNE_FUZZ=ON -DKESTRUNE_TESTS=ON \
  -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_C_FLAGS="$sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build-fuzz --target "fuzz_picture_$reader" -j2
corpus=fuzz-out/$reader
mkdir -p "$corpus"
for f in tests/data/pictures/$seeds; do
  [ -n "$seeds" ] && [ -f "$f" ] && cp -n "$f" "$corpus/" || true
done
if [ "$reader" = gif ]; then
  convert tests/data/pictures/source.png "$corpus/seed.gif" 2>/dev/null || true
  convert tests/data/pictures/source.png -interlace GIF "$corpus/seed-interlaced.gif" 2>/dev/null || true
fi
"build-fuzz/tests/output/fuzz_picture_$reader" -max_total_time="$seconds" -max_len=65536 \
  -artifact_prefix=fuzz-out/ -print_final_stats=1 "$corpus"
