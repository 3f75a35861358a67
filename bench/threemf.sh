#!/usr/bin/env bash
# The 3MF save of kestrune-mesh against the binary PLY save of the same in-memory
# build, and against another build of the mesher (an older 3MF writer) when one is
# given: every run a fresh process under /usr/bin/time, the runs of each kind taking
# turns. A save's time is the process's wall time less the build's ("Elapsed:");
# peak memory and file size are the process's and the file's.
#
#   bench/threemf.sh [FRACTAL:GRID...]     default: mandelbox:256 mandelbox:600
#   MESHER=path/to/kestrune-mesh           default: build/src/tools/mesher/kestrune-mesh
#   OTHER=path/to/another/kestrune-mesh    its 3MF save as a third column
#   REPEAT=K                               runs of each (default 3; the best is shown)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mesher=${MESHER:-$here/../build/src/tools/mesher/kestrune-mesh}
other=${OTHER:-}
repeat=${REPEAT:-3}
specs=("$@")
[ ${#specs[@]} -gt 0 ] || specs=(mandelbox:256 mandelbox:600)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "cores: $(nproc), best of $repeat fresh processes"

# run NAME EXE FILE: one process; appends "save-seconds peak-MiB MB" to NAME.runs.
run() {
  local name=$1 exe=$2 file=$3
  /usr/bin/time -f '%e %M' -o "$work/time" "$exe" "$fractal" --grid "$grid" --in-memory --output "$work/$file" \
    >"$work/$name.out" 2>&1 || { echo "$name failed:" >&2; tail -5 "$work/$name.out" >&2; exit 1; }
  local wall peak build
  read -r wall peak <"$work/time"
  build=$(sed -n 's/^Elapsed: \([0-9.]*\) s$/\1/p' "$work/$name.out")
  awk -v w="$wall" -v b="$build" -v k="$peak" -v s="$(stat -c %s "$work/$file")" \
    'BEGIN { printf "%.3f %.0f %.1f\n", w - b, k / 1024, s / 1e6 }' >>"$work/$name.runs"
  rm -f "$work/$file"
}
for spec in "${specs[@]}"; do
  fractal=${spec%%:*}
  grid=${spec##*:}
  rm -f "$work"/*.runs
  kinds=(ply 3mf)
  [ -n "$other" ] && kinds+=(other3mf)
  for ((i = 0; i < repeat; ++i)); do
    run ply "$mesher" m.ply
    run 3mf "$mesher" m.3mf
    [ -n "$other" ] && run other3mf "$other" o.3mf
  done
  echo "$fractal grid $grid"
  printf '%-10s %10s %10s %10s\n' kind "save s" "peak MiB" "file MB"
  for k in "${kinds[@]}"; do
    sort -n "$work/$k.runs" | head -1 | awk -v k="$k" '{ printf "%-10s %10.3f %10d %10.1f\n", k, $1, $2, $3 }'
    sort -n "$work/$k.runs" | head -1 >"$work/$k.best"
  done
  read -r ps pp pm <"$work/ply.best"
  read -r ts tp tm <"$work/3mf.best"
  awk -v a="$ts" -v b="$ps" -v c="$tp" -v d="$pp" 'BEGIN { printf "3MF / PLY: save time %.2f x, peak %.2f x\n", a / b, c / d }'
  if [ -n "$other" ]; then
    read -r os op om <"$work/other3mf.best"
    awk -v a="$ts" -v b="$os" -v c="$tp" -v d="$op" -v e="$tm" -v f="$om" \
      'BEGIN { printf "3MF / other 3MF: save time %.2f x, peak %.2f x, size %.2f x\n", a / b, c / d, e / f }'
  fi
done
