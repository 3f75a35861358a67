#!/usr/bin/env bash
# The scaling table: builds of both fractals at one grid (default 512), with no output,
# at 1, 2, 4, 8 and 14 threads, each in a fresh process pinned to a set of cores of its
# own (taskset), repeated; prints the median wall time, the speed-up over one thread
# and the parallel efficiency (speed-up / threads), and the machine's load before each
# row, since on a shared machine the figures move with it.
#
#   bench/stage_scaling.sh [KESTRUNE_MESH] [GRID] [REPEAT]
set -euo pipefail
mesh=${1:-build/src/tools/mesher/kestrune-mesh}
grid=${2:-512}
repeat=${3:-3}
cores=$(nproc)
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
echo "cores $cores, grid $grid, median of $repeat"
printf '%-10s %7s %9s %8s %10s  %s\n' fractal threads "wall s" speed-up efficiency load
for fractal in mandelbox mandelbulb; do
  one=
  for threads in 1 2 4 8 14; do
    [ "$threads" -le "$cores" ] || continue
    load=$(cut -d' ' -f1 /proc/loadavg)
    times=()
    for ((r = 0; r < repeat; ++r)); do
      # Disjoint core sets where they fit: the next run starts on cores the last one
      # did not use.
      first=$(( (r * threads) % cores ))
      [ $((first + threads)) -le "$cores" ] || first=0
      set_=$(seq -s, "$first" $((first + threads - 1)))
      start=$(date +%s.%N)
      taskset -c "$set_" "$mesh" "$fractal" --grid "$grid" --threads "$threads" >/dev/null
      times+=("$(echo "$(date +%s.%N) - $start" | bc)")
    done
    wall=$(printf '%s\n' "${times[@]}" | median)
    [ -n "$one" ] || one=$wall
    printf '%-10s %7d %9.3f %7.2fx %10.2f  %s\n' "$fractal" "$threads" "$wall" \
      "$(echo "$one / $wall" | bc -l)" "$(echo "$one / $wall / $threads" | bc -l)" "$load"
  done
done
