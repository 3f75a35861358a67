#!/usr/bin/env bash
# How fast a streamed .ply is written beside the same build with no output and beside
# the in-memory save of it, in fresh processes pinned to a set of cores, the ways run in
# turns (one of each, then the next round), so that a machine whose speed drifts moves
# them alike. Prints the median wall seconds of each way and the medians of the ratios
# taken round by round. Above grid 1000 only the streamed way runs (the other two hold
# the whole mesh), against OTHER when it is given.
#
#   bench/stream_speed.sh [FRACTAL:GRID ...]    default: mandelbulb:256 mandelbox:256
#                                               e.g. mandelbox:1000 mandelbox:2000
#   CORES=0,1        the cores (taskset -c)     default: every core allowed
#   ROUNDS=5         rounds of the ways         default: 5
#   MESHER=path      the mesher measured        default: build/src/tools/mesher/kestrune-mesh
#   OTHER=path       another build's mesher, streamed as well (e.g. one from before a change)
#   WORK=folder      for the files              default: a fresh folder in /tmp
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mesher=${MESHER:-$here/../build/src/tools/mesher/kestrune-mesh}
other=${OTHER:-}
rounds=${ROUNDS:-5}
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(mandelbulb:256 mandelbox:256)
if [ -n "${WORK:-}" ]; then
  work=$WORK
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
pin=()
[ -z "${CORES:-}" ] || pin=(taskset -c "$CORES")
echo "cores: ${CORES:-all $(nproc)}, rounds: $rounds"

# seconds ARGS...: one fresh process; prints its wall seconds.
seconds() {
  if ! /usr/bin/time -f '%e' -o "$work/time" "${pin[@]}" "$@" >"$work/out" 2>&1; then
    echo "failed: $*" >&2
    tail -5 "$work/out" >&2
    exit 1
  fi
  cat "$work/time"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

printf '%-18s %10s %10s %10s %10s %12s %12s %12s\n' case streamed "no output" in-memory other \
  "s/no output" "s/in-memory" "s/other"
for c in "${cases[@]}"; do
  fractal=${c%%:*}
  grid=${c##*:}
  small=$([ "$grid" -le 1000 ] && echo 1 || echo 0)
  : >"$work/s" && : >"$work/n" && : >"$work/m" && : >"$work/o"
  : >"$work/rn" && : >"$work/rm" && : >"$work/ro"
  for ((r = 0; r < rounds; ++r)); do
    s=$(seconds "$mesher" "$fractal" --grid "$grid" --output "$work/s.ply")
    echo "$s" >>"$work/s"
    if [ "$small" = 1 ]; then
      n=$(seconds "$mesher" "$fractal" --grid "$grid")
      m=$(seconds "$mesher" "$fractal" --grid "$grid" --in-memory --output "$work/m.ply")
      cmp -s "$work/s.ply" "$work/m.ply" || { echo "the streamed and in-memory files differ" >&2; exit 1; }
      echo "$n" >>"$work/n"
      echo "$m" >>"$work/m"
      awk -v a="$s" -v b="$n" 'BEGIN { print a / b }' >>"$work/rn"
      awk -v a="$s" -v b="$m" 'BEGIN { print a / b }' >>"$work/rm"
      rm -f "$work/m.ply"
    fi
    if [ -n "$other" ]; then
      o=$(seconds "$other" "$fractal" --grid "$grid" --output "$work/o.ply")
      cmp -s "$work/s.ply" "$work/o.ply" || { echo "the two meshers' files differ" >&2; exit 1; }
      echo "$o" >>"$work/o"
      awk -v a="$s" -v b="$o" 'BEGIN { print a / b }' >>"$work/ro"
      rm -f "$work/o.ply"
    fi
    rm -f "$work/s.ply"
  done
  col() { [ -s "$work/$1" ] && median <"$work/$1" || echo -; }
  printf '%-18s %10s %10s %10s %10s %12s %12s %12s\n' "$c" "$(col s)" "$(col n)" "$(col m)" "$(col o)" \
    "$(col rn)" "$(col rm)" "$(col ro)"
done
