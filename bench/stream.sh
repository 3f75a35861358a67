#!/usr/bin/env bash
# Streamed .ply output of kestrune-mesh against the in-memory save of the same build,
# every run a fresh process under /usr/bin/time: wall time, peak memory, megabytes
# written, and the ratios of the two ways. Above grid 1000 only the streamed way runs
# (the in-memory build refuses such grids). Both files are compared byte for byte.
#
#   bench/stream.sh [FRACTAL:GRID ...]   default: mandelbulb:256 mandelbox:256 mandelbulb:500
#                                        e.g. mandelbox:2000 mandelbulb:4000
#   MESHER=path/to/kestrune-mesh         default: build/src/tools/mesher/kestrune-mesh
#   FORMAT=ply|stl                       default: ply
#   WORK=folder for the files            default: a fresh folder in /tmp (needs room for
#                                        twice the largest file)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mesher=${MESHER:-$here/../build/src/tools/mesher/kestrune-mesh}
format=${FORMAT:-ply}
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(mandelbulb:256 mandelbox:256 mandelbulb:500)
if [ -n "${WORK:-}" ]; then
  work=$WORK
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
echo "cores: $(nproc)"

# run NAME ARGS...: one fresh process; sets WALL (s), PEAK (MiB) and MB (file size).
run() {
  local name=$1
  shift
  if ! /usr/bin/time -f '%e %M' -o "$work/time" "$mesher" "$@" >"$work/$name.out" 2>&1; then
    echo "$name failed:" >&2
    tail -5 "$work/$name.out" >&2
    exit 1
  fi
  read -r WALL PEAK <"$work/time"
  PEAK=$(awk -v k="$PEAK" 'BEGIN { printf "%.0f", k / 1024 }')
  MB=$(awk -v b="$(stat -c %s "$work/$name.$format")" 'BEGIN { printf "%.1f", b / 1e6 }')
}

printf '%-22s %-9s %9s %10s %10s %14s\n' case way seconds "peak MiB" "MB written" "triangles"
for c in "${cases[@]}"; do
  fractal=${c%%:*}
  grid=${c##*:}
  run streamed "$fractal" --grid "$grid" --output "$work/streamed.$format"
  sw=$WALL sp=$PEAK
  tri=$(sed -n 's/^Written: \([0-9,]*\) triangles.*/\1/p' "$work/streamed.out")
  printf '%-22s %-9s %9s %10s %10s %14s\n' "$c" streamed "$WALL" "$PEAK" "$MB" "$tri"
  if [ "$grid" -le 1000 ]; then
    run whole "$fractal" --grid "$grid" --output "$work/whole.$format" --in-memory
    printf '%-22s %-9s %9s %10s %10s %14s\n' "$c" in-memory "$WALL" "$PEAK" "$MB" "$tri"
    cmp -s "$work/streamed.$format" "$work/whole.$format" || { echo "  the files differ" >&2; exit 1; }
    awk -v sw="$sw" -v sp="$sp" -v w="$WALL" -v p="$PEAK" \
      'BEGIN { printf "  streamed/in-memory: time %.2fx, peak memory %.2fx; files identical\n", sw / w, sp / p }'
    rm -f "$work/whole.$format"
  fi
  rm -f "$work/streamed.$format"
done
