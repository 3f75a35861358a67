#!/bin/sh
# Makes the help's pictures again: the window on each page and the lighting and
# materials dialogs (grabbed by the help test under Xvfb), and the fractals drawn by
# kestrune-mesh; the window while a preview is shown. Needs a build with HelpTest,
# PreviewTest and kestrune-mesh (BUILD, "build" by
# default), xvfb-run and ImageMagick's convert.
#   help/make-pictures.sh [BUILD]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT

KESTRUNE_SHOTS="$shots" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$build/tests/app/HelpTest" --gtest_filter='HelpTest.PicturesForTheHelp'
KESTRUNE_SHOTS="$shots" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$build/tests/app/PreviewTest" --gtest_filter='PreviewTest.PictureWhileTyping'
cp "$shots/preview-typing.png" "$shots/window-preview.png"
mesh="$build/src/tools/mesher/kestrune-mesh"
xvfb-run -a -s "-screen 0 1280x1024x24" "$mesh" mandelbulb --snapshot "$shots/bulb.png" --size 400x300 --autocolor
xvfb-run -a -s "-screen 0 1280x1024x24" "$mesh" mandelbox --snapshot "$shots/box.png" --size 400x300 --autocolor
xvfb-run -a -s "-screen 0 1280x1024x24" "$mesh" mandelbox --grid 30 --closed --keep largest \
    --snapshot "$shots/box-closed.png" --size 400x300
xvfb-run -a -s "-screen 0 1280x1024x24" "$mesh" mandelbox --grid 100 --snapshot "$shots/box-grid100.png" \
    --size 400x300 --autocolor
xvfb-run -a -s "-screen 0 1280x1024x24" "$mesh" mandelbox --grid 100 --refine \
    --snapshot "$shots/box-grid100-refined.png" --size 400x300 --autocolor

# Small PNGs: the window at 720 pixels wide, the rest as they are, in 256 colours.
for name in window-mandelbrot window-mandelbox window-colors window-surface window-formulas window-preview; do
    convert "$shots/$name.png" -resize '720x>' -colors 256 -strip "PNG8:$here/$name.png"
done
for name in dialog-lighting dialog-materials bulb box box-closed box-grid100 box-grid100-refined; do
    convert "$shots/$name.png" -resize '560x>' -colors 256 -strip "PNG8:$here/$name.png"
done
du -ch "$here"/*.png | tail -1
