#!/usr/bin/env bash
# kestrune-mesh on several ranks of mpirun on this machine: strong scaling (one grid,
# more ranks) and weak scaling (the grid grown with the ranks, the cubes per rank
# about the same), every run a fresh job under /usr/bin/time. Prints per run the wall
# time, the speed-up and parallel efficiency against one rank, the triangles a rank
# builds per second, the fastest and the slowest rank's build of its slices (how even
# the shares are), the time the ranks took to write the file together and its
# bandwidth, the peak memory of the largest process, and the file's size. With
# CHECK=1 each file is compared byte for byte with the one a single process streams.
#
#   bench/ranks.sh strong FRACTAL:GRID [RANKS...]   default ranks: 1 2 4 8
#   bench/ranks.sh weak FRACTAL:GRID [RANKS...]     GRID is one rank's; R ranks get
#                                                   GRID times the cube root of R
#   e.g. bench/ranks.sh strong mandelbox:2000 1 2 4 8 14
#        bench/ranks.sh strong mandelbulb:4000 1 2 4 8 14
#        bench/ranks.sh weak mandelbox:800 1 2 4 8 14
#   MESHER=path/to/kestrune-mesh   default: build/src/tools/mesher/kestrune-mesh
#   THREADS=N                      worker threads of each rank (default 1: one core a rank)
#   FORMAT=ply|stl                 default: ply
#   MPIRUN="mpirun ..."            default: mpirun --bind-to none --oversubscribe
#   WORK=folder for the files      default: a fresh folder in /tmp
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mesher=${MESHER:-$here/../build/src/tools/mesher/kestrune-mesh}
threads=${THREADS:-1}
format=${FORMAT:-ply}
read -r -a mpirun <<<"${MPIRUN:-mpirun --bind-to none --oversubscribe}"
[ "$(id -u)" -ne 0 ] || export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
mode=${1:?strong or weak}
case=${2:?FRACTAL:GRID}
shift 2
ranks=("$@")
[ ${#ranks[@]} -gt 0 ] || ranks=(1 2 4 8)
fractal=${case%%:*}
grid0=${case##*:}
if [ -n "${WORK:-}" ]; then
  work=$WORK
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
echo "cores: $(nproc), $threads thread(s) a rank, $mode scaling of $fractal"

printf '%5s %6s %9s %8s %6s %14s %13s %9s %9s %9s %9s\n' ranks grid seconds speed-up eff "tri/s a rank" "rank builds" "write s" "write MB/s" "peak MiB" "file MB"
base=""
for r in "${ranks[@]}"; do
  grid=$grid0
  if [ "$mode" = weak ]; then
    grid=$(awk -v g="$grid0" -v r="$r" 'BEGIN { printf "%d", g * exp(log(r) / 3) + 0.5 }')
  fi
  out=$work/ranks.out
  if ! /usr/bin/time -f '%e %M' -o "$work/time" "${mpirun[@]}" -n "$r" "$mesher" "$fractal" --grid "$grid" \
    --threads "$threads" --output "$work/ranks.$format" >"$out" 2>&1; then
    echo "$r ranks failed:" >&2
    tail -5 "$out" >&2
    exit 1
  fi
  read -r wall peak <"$work/time"
  tri=$(sed -n 's/^Triangles: \([0-9,]*\)$/\1/p' "$out" | tr -d ,)
  write=$(sed -n 's/.* ranks wrote it in \([0-9.]*\) s$/\1/p' "$out")
  builds=$(sed -n 's/.*built their slices in \([0-9.]*\) to \([0-9.]*\) s.*/\1-\2/p' "$out")
  bytes=$(stat -c %s "$work/ranks.$format")
  if [ "${CHECK:-0}" = 1 ]; then
    "$mesher" "$fractal" --grid "$grid" --threads "$threads" --output "$work/one.$format" >/dev/null
    cmp -s "$work/one.$format" "$work/ranks.$format" || { echo "  $r ranks: the file differs from one process's" >&2; exit 1; }
    rm -f "$work/one.$format"
  fi
  # strong: against one rank's time; weak: the work grows with the ranks, so the
  # efficiency is one rank's time over R ranks' (the grid's cubes per rank kept)
  [ -n "$base" ] || base=$wall
  awk -v r="$r" -v g="$grid" -v w="$wall" -v b="$base" -v m="$mode" -v t="$tri" -v ws="$write" -v p="$peak" -v by="$bytes" -v g0="$grid0" -v bl="$builds" '
    BEGIN {
      if (m == "weak") { work = (g / g0) ^ 3; s = b * work / w; e = b / w * work / r }
      else { s = b / w; e = s / r }
      printf "%5d %6d %9.2f %8.2f %6.2f %14.0f %13s %9.2f %9.0f %9.0f %9.1f\n", r, g, w, s, e, t / w / r, bl, ws, by / 1e6 / (ws > 0 ? ws : 1), p / 1024, by / 1e6
    }'
  rm -f "$work/ranks.$format"
done
