#!/usr/bin/env bash
# Fuzzes one reader of outside files for a bounded time with libFuzzer, address and
# undefined-behaviour checks, in a clang build of its own (build-fuzz/). The corpus
# grows in fuzz-out/<reader>/, seeded with the test data; a failing input is left in
# fuzz-out/ and the script exits non-zero.
#   tools/fuzz.sh READER [SECONDS]     (default 60 s)
#   READER: xfile-text xfile-binary chr params tiff pcx lbm tga gif mesh 3mf import-stream, or "all"
# "mesh" reads STL, OBJ, glTF and GLB in the import helper, a process per input: slow,
# and blind to the library's coverage, but it checks what a crash there becomes here.
set -euo pipefail
cd "$(dirname "$0")/.."
readers="xfile-text xfile-binary chr params tiff pcx lbm tga gif mesh 3mf import-stream"
reader=${1:?usage: tools/fuzz.sh READER|all [SECONDS]; READER one of: $readers}
seconds=${2:-60}
if [ "$reader" = all ]; then
  for r in $readers; do "$0" "$r" "$seconds"; done
  exit 0
fi

# Target, its path in the build folder, seed files and the largest input.
case $reader in
  xfile-text)   target=XFileTextFuzz;   exe=tests/files/fuzz-xfiles/XFileTextFuzz
                seeds="tests/fuzz/xfiles/seeds/* tests/data/xfiles/*"; maxlen=65536 ;;
  xfile-binary) target=XFileBinaryFuzz; exe=tests/files/fuzz-xfiles/XFileBinaryFuzz
                seeds="tests/fuzz/xfiles/seeds/*"; maxlen=65536 ;;
  chr)          target=ChrFontFuzz;     exe=tests/scene/fuzz-scene/ChrFontFuzz
                seeds="src/scene/strokefonts/*.CHR"; maxlen=16384 ;;
  params)       target=ParamsFuzz;      exe=tests/app/fuzz-params/ParamsFuzz
                seeds="tests/fuzz/params/seeds/* docs/pictures/*.kestrune"; maxlen=65536 ;;
  mesh)         target=MeshImportFuzz;  exe=tests/meshexport/fuzz-meshimport/MeshImportFuzz
                seeds="tests/fuzz/meshimport/seeds/*"; maxlen=65536 ;;
  3mf)          target=ThreeMfFuzz;     exe=tests/meshexport/fuzz-meshimport/ThreeMfFuzz
                seeds="tests/fuzz/threemf/seeds/*"; maxlen=65536 ;;
  import-stream) target=TriangleStreamFuzz; exe=tests/meshexport/fuzz-meshimport/TriangleStreamFuzz
                seeds=""; maxlen=65536 ;;
  tiff|pcx|lbm|tga|gif)
                target=fuzz_picture_$reader; exe=tests/output/$target; maxlen=65536
                case $reader in
                  tiff) seeds="tests/data/pictures/tiff-*.tif" ;; pcx) seeds="tests/data/pictures/pcx-*.pcx" ;;
                  lbm) seeds="tests/data/pictures/ilbm-*.lbm" ;; tga) seeds="tests/data/pictures/tga-*.tga" ;;
                  gif) seeds="" ;;
                esac ;;
  *) echo "unknown reader: $reader (one of: $readers)" >&2; exit 2 ;;
esac

sanitize="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKESTRUNE_FUZZ=ON -DKESTRUNE_TESTS=ON \
  -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_C_FLAGS="$sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build-fuzz --target "$target" -j2

corpus=fuzz-out/$reader
mkdir -p "$corpus"
for f in $seeds; do
  [ -f "$f" ] && cp -n "$f" "$corpus/" || true
done
if [ "$reader" = gif ]; then
  convert tests/data/pictures/source.png "$corpus/seed.gif" 2>/dev/null || true
  convert tests/data/pictures/source.png -interlace GIF "$corpus/seed-interlaced.gif" 2>/dev/null || true
fi
echo "== $reader for $seconds s"
"build-fuzz/$exe" -max_total_time="$seconds" -max_len="$maxlen" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix=fuzz-out/ -print_final_stats=1 "$corpus"
