#!/usr/bin/env bash
# Builds the closed Mandelbox and Mandelbulb with kestrune-mesh, writes them as PLY and
# OBJ (and GLB), imports each into Blender in the background and prints the boundary
# edges bmesh finds: 0 for every PLY and OBJ of a closed build. Blender is not among the
# build's packages (it is large); this is run by hand where it is installed.
#   tools/check-blender-import.sh [GRID]      (default: the start grids)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mesher=${MESHER:-$here/../build/src/tools/mesher/kestrune-mesh}
command -v blender >/dev/null || { echo "check-blender-import: blender is not installed" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
grid=()
[ $# -gt 0 ] && grid=(--grid "$1")
files=()
for fractal in mandelbox mandelbulb; do
  for ext in ply obj glb; do
    "$mesher" "$fractal" --closed "${grid[@]}" --output "$work/$fractal.$ext" >/dev/null
    files+=("$work/$fractal.$ext")
  done
done
blender -b --factory-startup --python "$here/blender-boundary.py" -- "${files[@]}" 2>&1 |
  sed -n "s|^blender-boundary: $work/||p" | tee "$work/report"
# Every PLY and OBJ must be closed; a glTF keeps its crease splits (open by design).
if grep -E '\.(ply|obj):' "$work/report" | grep -qv ' 0 boundary edges'; then
  echo "check-blender-import: boundary edges in a closed build" >&2
  exit 1
fi
