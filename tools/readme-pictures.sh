#!/usr/bin/env bash
# Makes the README's pictures again from the parameter files kept in docs/pictures:
#   NAME.kestrune (+ NAME.look)  ->  docs/pictures/NAME.png, drawn by
#       kestrune-mesh --params NAME.kestrune --snapshot at 800 x 600 pixels, with the
#       snapshot options of NAME.look when there is one (--autocolor, --mirror LOOK,
#       --shade MODE);
#   window.kestrune              ->  docs/pictures/window.png, a screenshot of the
#       program's window with that file opened (not a gallery picture).
# Everything runs under its own Xvfb display; the window starts with settings of its
# own (the user's remembered files and window place are neither read nor changed).
# Needs a build with kestrune and kestrune-mesh (BUILD, "build" by default),
# xvfb-run, xwininfo and ImageMagick (import, convert).
#   tools/readme-pictures.sh [BUILD]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
pictures=$root/docs/pictures
mesh=$build/src/tools/mesher/kestrune-mesh
window=$build/src/app/kestrune
for program in "$mesh" "$window"; do
    [ -x "$program" ] || { echo "readme-pictures: $program is not built" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Small PNGs: 256 colours, no metadata.
small() { # IN OUT
    convert "$1" -strip -colors 256 "PNG8:$2"
}

for params in "$pictures"/*.kestrune; do
    name=$(basename "$params" .kestrune)
    [ "$name" = window ] && continue
    look=()
    [ -f "$pictures/$name.look" ] && read -r -a look <"$pictures/$name.look"
    xvfb-run -a -s "-screen 0 1280x1024x24" \
        "$mesh" --params "$params" --size 800x600 "${look[@]}" --snapshot "$work/$name.png" >/dev/null
    small "$work/$name.png" "$pictures/$name.png"
    echo "$pictures/$name.png"
done

# The window: shown on a display of its own, the file opened, photographed once the
# build is done (the screen has stopped changing for a while).
cat >"$work/shoot.sh" <<'SHOOT'
set -euo pipefail
program=$1 params=$2 out=$3 work=$4
XDG_CONFIG_HOME=$work/config "$program" "$params" >"$work/window.log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
title="$(basename "$params") - Kestrune"
geometry=
for _ in $(seq 1 200); do
    geometry=$(xwininfo -root -tree | grep -F "\"$title\"" | head -n 1 || true)
    [ -n "$geometry" ] && break
    sleep 0.1
done
[ -n "$geometry" ] || { echo "readme-pictures: the window did not open $params" >&2; exit 1; }
id=$(echo "$geometry" | awk '{print $1}')
last= same=0
for _ in $(seq 1 240); do
    import -window "$id" "$work/now.png"
    sum=$(md5sum <"$work/now.png")
    if [ "$sum" = "$last" ]; then same=$((same + 1)); else same=0; fi
    last=$sum
    [ $same -ge 6 ] && break
    sleep 0.25
done
[ $same -ge 6 ] || { echo "readme-pictures: the window did not settle" >&2; exit 1; }
cp "$work/now.png" "$out"
SHOOT
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/shoot.sh" "$window" "$pictures/window.kestrune" \
    "$work/window.png" "$work"
small "$work/window.png" "$pictures/window.png"
echo "$pictures/window.png"
du -ch "$pictures"/*.png | tail -n 1
