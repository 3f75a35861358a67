#!/usr/bin/env bash
# The triangle budget against MeshLab's quadric edge collapse on the same mesh and
# budget, every run a fresh process under /usr/bin/time: wall time, peak memory, the
# distance to the full mesh both ways (sampled on the surfaces, in grid steps, by
# bench/mesh_distance) and the box of each result. Then a streamed build reduced as it
# is built (time and peak memory only: its full mesh is never held).
#
#   bench/reduce.sh [FRACTAL:GRID:BUDGET[:closed] ...]
#       default: mandelbox:400:500000:closed mandelbulb:400:500000
#   STREAMED="mandelbox:2000:1000000:closed"   the streamed cases ("" for none)
#   MESHER, DISTANCE   default: build/src/tools/mesher/kestrune-mesh, build/bench/mesh_distance
#   WORK               folder for the files (default: a fresh one in /tmp)
# MeshLab (Debian's meshlab, meshlabserver) is installed when missing; its runs are
# limited to 6 GiB of memory (a run past it is reported as such).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mesher=${MESHER:-$here/../build/src/tools/mesher/kestrune-mesh}
distance=${DISTANCE:-$here/../build/bench/mesh_distance}
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(mandelbox:400:500000:closed mandelbulb:400:500000)
streamed=${STREAMED-mandelbox:2000:1000000:closed}
if [ -n "${WORK:-}" ]; then
  work=$WORK
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
if ! command -v meshlabserver >/dev/null; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends meshlab >/dev/null
fi
echo "cores: $(nproc)"

# run NAME ARGS...: one fresh process; sets WALL (s) and PEAK (MiB).
run() {
  local name=$1
  shift
  /usr/bin/time -f "%e %M" -o "$work/$name.time" "$@" >"$work/$name.log" 2>&1 || {
    echo "$name failed:"; tail -3 "$work/$name.log"; return 1; }
  read -r WALL kb <"$work/$name.time"
  PEAK=$((kb / 1024))
}

# The quadric edge collapse with MeshLab's default settings but the face count.
mlx() {
  cat <<MLX
<!DOCTYPE FilterScript>
<FilterScript>
 <filter name="Simplification: Quadric Edge Collapse Decimation">
  <Param type="RichInt" value="$1" name="TargetFaceNum"/>
  <Param type="RichFloat" value="0" name="TargetPerc"/>
  <Param type="RichFloat" value="0.3" name="QualityThr"/>
  <Param type="RichBool" value="false" name="PreserveBoundary"/>
  <Param type="RichFloat" value="1" name="BoundaryWeight"/>
  <Param type="RichBool" value="false" name="PreserveNormal"/>
  <Param type="RichBool" value="false" name="PreserveTopology"/>
  <Param type="RichBool" value="true" name="OptimalPlacement"/>
  <Param type="RichBool" value="false" name="PlanarQuadric"/>
  <Param type="RichFloat" value="0.001" name="PlanarWeight"/>
  <Param type="RichBool" value="false" name="QualityWeight"/>
  <Param type="RichBool" value="true" name="AutoClean"/>
  <Param type="RichBool" value="false" name="Selected"/>
 </filter>
</FilterScript>
MLX
}

printf '%-28s %-9s %9s %8s %9s  %s\n' case tool seconds MiB triangles "distance (grid steps) / box"
for c in "${cases[@]}"; do
  IFS=: read -r fractal grid budget closed <<<"$c"
  extra=(); [ "${closed:-}" = closed ] && extra=(--closed)
  name=$fractal-$grid-$budget
  full=$work/$name-full.ply
  run "$name-build" "$mesher" "$fractal" --grid "$grid" "${extra[@]}" --in-memory --output "$full"
  step=$(awk -v f="$fractal" -v g="$grid" 'BEGIN { printf "%.9g", (f == "mandelbox" ? 6 : 2.4) / g }')
  faces=$(grep -o 'Written: [0-9,]*' "$work/$name-build.log" | tr -dc 0-9)
  printf '%-28s %-9s %9s %8s %9s\n' "$c" build "$WALL" "$PEAK" "$faces"
  run "$name-ours" "$mesher" --load "$full" --triangles "$budget" --output "$work/$name-ours.ply"
  ours=$(grep -o 'Written: [0-9,]*' "$work/$name-ours.log" | tr -dc 0-9)
  printf '%-28s %-9s %9s %8s %9s  %s\n' "$c" kestrune "$WALL" "$PEAK" "$ours" \
    "$("$distance" "$full" "$work/$name-ours.ply" "$step" 300000)"
  mlx "$budget" >"$work/qec.mlx"
  if run "$name-meshlab" bash -c "ulimit -v $((6 * 1024 * 1024)); exec xvfb-run -a meshlabserver -i '$full' -o '$work/$name-meshlab.ply' -s '$work/qec.mlx'"; then
    printf '%-28s %-9s %9s %8s %9s  %s\n' "$c" meshlab "$WALL" "$PEAK" "-" \
      "$("$distance" "$full" "$work/$name-meshlab.ply" "$step" 300000)"
  fi
done
for c in $streamed; do
  IFS=: read -r fractal grid budget closed <<<"$c"
  extra=(); [ "${closed:-}" = closed ] && extra=(--closed)
  run "streamed-$grid" "$mesher" "$fractal" --grid "$grid" "${extra[@]}" --triangles "$budget" --output "$work/streamed.ply"
  printf '%-28s %-9s %9s %8s %9s  built %s\n' "$c" streamed "$WALL" "$PEAK" \
    "$(grep -o 'Written: [0-9,]*' "$work/streamed-$grid.log" | tr -dc 0-9)" \
    "$(grep -o '^Triangles: [0-9,]*' "$work/streamed-$grid.log" | tr -dc 0-9)"
done
