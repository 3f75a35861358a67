#!/usr/bin/env bash
# The start Mandelbulb meshed three ways at each grid, every run a fresh process:
# kestrune-mesh, a numpy + VTK script (bench/peer_vtk.py: vtkFlyingEdges3D and
# vtkPolyDataNormals) and Mandelbulber2's headless mesh export (settings in
# bench/peer_mandelbulber.fract). Prints wall time and peak memory of each and how
# many times faster kestrune-mesh is. Installs the peers (python3-numpy, python3-vtk9,
# mandelbulber2) when they are missing; needs a built kestrune-mesh.
#
#   bench/peers.sh [GRID...]        default grids: 128 256
#   MESHER=path/to/kestrune-mesh    default: build/src/tools/mesher/kestrune-mesh
#   PYTHON=path/to/python3          default: /usr/bin/python3
#   REPEAT=K                        runs of each way, the shortest kept [1]: the
#                                   machine's speed can change from one minute to the next
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mesher=${MESHER:-$here/../build/src/tools/mesher/kestrune-mesh}
# Debian's own Python, which python3-vtk9 and python3-numpy install into.
python=${PYTHON:-/usr/bin/python3}
peers=(python3-numpy python3-vtk9 mandelbulber2 time)
missing=()
for p in "${peers[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
grids=("$@")
[ ${#grids[@]} -gt 0 ] || grids=(128 256)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run NAME COMMAND...: one fresh process under /usr/bin/time; sets WALL and PEAK (MiB).
run() {
  local name=$1
  shift
  if ! /usr/bin/time -f '%e %M' -o "$work/time" "$@" >"$work/$name.out" 2>&1; then
    echo "$name failed:" >&2
    tail -5 "$work/$name.out" >&2
    WALL=nan PEAK=nan
    return
  fi
  read -r WALL kib <"$work/time"
  PEAK=$(awk -v k="$kib" 'BEGIN { printf "%.1f", k / 1024 }')
}

# best NAME COMMAND...: run REPEAT times; WALL and PEAK of the shortest run.
best() {
  local bestWall="" bestPeak=""
  for ((r = 0; r < ${REPEAT:-1}; ++r)); do
    run "$@"
    [ "$WALL" != nan ] || continue
    if [ -z "$bestWall" ] || awk -v a="$WALL" -v b="$bestWall" 'BEGIN { exit !(a < b) }'; then
      bestWall=$WALL bestPeak=$PEAK
    fi
  done
  WALL=${bestWall:-nan} PEAK=${bestPeak:-nan}
}

echo "cores: $(nproc), best of ${REPEAT:-1}"
printf '%-5s %-14s %12s %9s %9s %10s\n' grid way triangles "wall s" "peak MiB" "ours x"
for g in "${grids[@]}"; do
  best kestrune "$mesher" mandelbulb --grid "$g"
  ours=$WALL
  tri=$(sed -n 's/.*Triangles: *\([0-9,]*\).*/\1/p' "$work/kestrune.out" | tr -d , | head -1)
  printf '%-5s %-14s %12s %9s %9s %10s\n' "$g" kestrune-mesh "${tri:-?}" "$WALL" "$PEAK" 1.00

  best vtk "$python" "$here/peer_vtk.py" "$g"
  tri=$(sed -n 's/^triangles \([0-9]*\).*/\1/p' "$work/vtk.out")
  printf '%-5s %-14s %12s %9s %9s %10s\n' "$g" numpy+VTK "${tri:-?}" "$WALL" "$PEAK" \
    "$(awk -v a="$WALL" -v b="$ours" 'BEGIN { printf "%.2f", a / b }')"

  n=$((g + 1))
  best mandelbulber mandelbulber2 --nogui --voxel ply \
    -O "voxel_samples_x=$n#voxel_samples_y=$n#voxel_samples_z=$n#mesh_output_filename=$work/mb.ply" \
    "$here/peer_mandelbulber.fract"
  tri=$(sed -n 's/^element face \([0-9]*\).*/\1/p' "$work/mb.ply" 2>/dev/null | head -1)
  printf '%-5s %-14s %12s %9s %9s %10s\n' "$g" mandelbulber2 "${tri:-?}" "$WALL" "$PEAK" \
    "$(awk -v a="$WALL" -v b="$ours" 'BEGIN { printf "%.2f", a / b }')"
done
