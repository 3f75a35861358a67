#!/usr/bin/env bash
# Makes the pictures of docs/pictures/formulas again: each formula of the table at its
# start values on a grid of 150, drawn by kestrune-formula-pictures (the program's view,
# coloured in depth bands, turned a little) at 320 x 240 pixels under an Xvfb display of
# its own, then made small (256 colours, no metadata) with ImageMagick.
#   tools/formula-pictures.sh [BUILD]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tool=$build/src/tools/formulapictures/kestrune-formula-pictures
[ -x "$tool" ] || { echo "formula-pictures: $tool is not built" >&2; exit 1; }
pictures=$root/docs/pictures/formulas
mkdir -p "$pictures"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
xvfb-run -a -s "-screen 0 1280x1024x24" "$tool" "$work" --grid 150 --size 320x240
for picture in "$work"/*.png; do
    convert "$picture" -strip -colors 256 "PNG8:$pictures/$(basename "$picture")"
done
