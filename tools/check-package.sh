#!/usr/bin/env bash
# Builds the Debian package of a build with CPack and checks it: its control fields,
# that it holds exactly what "cmake --install" installs, that dpkg installs it into a
# scratch root and removes it again, and that the programs it holds run with this
# machine's libraries: both answer --version, and kestrune-mesh builds a small
# Mandelbulb into an STL file twice, byte for byte the same.
#
# Usage: tools/check-package.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: check-package.sh BUILD_DIR}" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "check-package: no project version in $build/CMakeCache.txt" >&2; exit 2; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
deb=$scratch/out/kestrune_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls "$scratch/out" >&2; fail "cpack made no $(basename "$deb")"; }

# Control fields.
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = kestrune ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Section)" = graphics ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
# (grep -q reads a variable: on a pipe it could end the writer early, failing the pipe.)
info=$(dpkg-deb --info "$deb")
grep -q '^ Description: 3D fractal surfaces as triangle meshes$' <<<"$info" || fail "no Description"
depends=$(field Depends)
# The package names of Depends (the first of alternatives), each one this machine has,
# which the programs below run with.
names=()
IFS=',' read -r -a wanted <<<"$depends"
for w in "${wanted[@]}"; do
  name=$(sed -E 's/^ *//; s/[ (|].*//' <<<"$w")
  names+=("$name")
  [ "$(dpkg-query -W -f='${Status}' "$name" 2>/dev/null)" = "install ok installed" ] ||
    fail "Depends names $name, which is not installed here"
done
for needed in libc6 libstdc++6 libqt6widgets6 libqt6opengl6 libavcodec59 libassimp5 libglu1-mesa; do
  grep -qxF "$needed" <<<"$(printf '%s\n' "${names[@]}")" || fail "Depends lacks $needed: $depends"
done

# The package holds what the install rules install, owned by root, the programs
# executable and nothing else.
contents=$(dpkg-deb --contents "$deb")
odd=$(awk '$2 != "root/root" || ($1 ~ /^-/ && ($6 ~ /^\.\/usr\/bin\// ? $1 != "-rwxr-xr-x" : $1 != "-rw-r--r--"))' <<<"$contents")
[ -z "$odd" ] || fail "entries of unexpected owner or mode: $odd"
DESTDIR=$scratch/installed cmake --install "$build" --prefix /usr >/dev/null
if ! diff -u <(cd "$scratch/installed" && find . -type f -o -type l | sort) \
  <(awk '$1 !~ /^d/ {print $6}' <<<"$contents" | sort) >"$scratch/diff"; then
  cat "$scratch/diff" >&2
  fail "the package holds other files than the install (- installed, + packaged)"
fi

# dpkg installs it into an empty root and removes it whole. The root's package
# database knows nothing else, so the dependencies are taken as met there.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
force=(--force-depends)
[ "$(id -u)" -eq 0 ] || force+=(--force-not-root)
dpkg --root="$root" "${force[@]}" --install "$deb" >"$scratch/dpkg.log" 2>&1 ||
  { cat "$scratch/dpkg.log" >&2; fail "dpkg --install failed"; }
status=$(dpkg --root="$root" --status kestrune)
grep -q '^Status: install ok installed$' <<<"$status" || fail "dpkg does not list kestrune as installed"
bin=$root/usr/bin

for program in kestrune kestrune-mesh; do
  line=$(DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM=xcb "$bin/$program" --version) ||
    fail "the packaged $program --version failed"
  [ "$line" = "$program $version" ] || fail "the packaged $program --version says '$line'"
done

# A small build, twice into the same file: the second replaces the first.
stl=$scratch/x.stl
for round in first second; do
  "$bin/kestrune-mesh" mandelbulb --grid 20 --output "$stl" >"$scratch/mesh.log" 2>&1 ||
    { cat "$scratch/mesh.log" >&2; fail "the $round build with the packaged kestrune-mesh failed"; }
  # A binary STL: an 80-byte header, the triangle count, 50 bytes a triangle.
  count=$(od -An -t u4 -j 80 -N 4 "$stl" | tr -d ' ')
  bytes=$(stat -c %s "$stl")
  [ "${count:-0}" -gt 0 ] && [ "$bytes" -eq $((84 + 50 * count)) ] ||
    fail "the $round build's STL holds $bytes bytes for ${count:-no} triangles"
  [ "$round" = second ] || cp "$stl" "$scratch/first.stl"
done
cmp -s "$stl" "$scratch/first.stl" || fail "the second build's STL differs from the first"

dpkg --root="$root" "${force[@]}" --remove kestrune >"$scratch/dpkg.log" 2>&1 ||
  { cat "$scratch/dpkg.log" >&2; fail "dpkg --remove failed"; }
left=$(cd "$root" && find . -type f ! -path './var/lib/dpkg/*')
[ -z "$left" ] || fail "dpkg --remove left files behind: $left"

echo "check-package: $(basename "$deb") ($(($(stat -c %s "$deb") / 1024)) KiB) installs, runs ($count triangles in the STL, twice) and removes cleanly"
echo "check-package: Depends: $depends"
