#!/usr/bin/env bash
# Installs a build into a scratch folder (DESTDIR, prefix /usr), twice, and checks what
# lands there: exactly the expected files, a desktop file that desktop-file-validate
# accepts, a MIME type that update-mime-database reads, icons of the sizes their folders
# name (clear in the corners), and installed programs that answer --version without a display.
#
# Usage: tools/check-install.sh BUILD_DIR   (run from anywhere)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: check-install.sh BUILD_DIR}" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "check-install: no project version in $build/CMakeCache.txt" >&2; exit 2; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
fail() { echo "check-install: $*" >&2; exit 1; }

expected() {
  printf '%s\n' usr/bin/kestrune usr/bin/kestrune-import usr/bin/kestrune-mesh \
    usr/share/applications/kestrune.desktop \
    usr/share/doc/kestrune/changelog.gz \
    usr/share/man/man1/kestrune.1.gz usr/share/man/man1/kestrune-mesh.1.gz \
    usr/share/mime/packages/kestrune.xml
  for size in 16 24 32 48 64 128 256; do
    echo "usr/share/icons/hicolor/${size}x${size}/apps/kestrune.png"
  done
  # The help pages with their pictures, and the formula pictures the command-line page shows.
  { (cd "$source_dir/help" && ls -- *.html *.png *.css 2>/dev/null)
    (cd "$source_dir/docs/pictures/formulas" && ls -- *.png); } | sed 's|^|usr/share/kestrune/help/|'
}

for round in first second; do
  DESTDIR=$root cmake --install "$build" --prefix /usr >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log" >&2; fail "the $round install failed"; }
  if ! diff -u <(expected | sort) <(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort) \
    >"$scratch/diff"; then
    cat "$scratch/diff" >&2
    fail "the $round install put other files than expected (- expected, + installed)"
  fi
done

out=$(desktop-file-validate "$root/usr/share/applications/kestrune.desktop" 2>&1) ||
  fail "desktop-file-validate refuses the desktop file: $out"
[ -z "$out" ] || fail "desktop-file-validate warns: $out"
grep -qx 'Exec=kestrune %f' "$root/usr/share/applications/kestrune.desktop" || fail "the desktop file's Exec is not 'kestrune %f'"
grep -qx 'MimeType=application/x-kestrune;' "$root/usr/share/applications/kestrune.desktop" ||
  fail "the desktop file does not name application/x-kestrune"

XDG_DATA_DIRS=$root/usr/share update-mime-database "$root/usr/share/mime" >"$scratch/mime.log" 2>&1 ||
  { cat "$scratch/mime.log" >&2; fail "update-mime-database cannot read the MIME type"; }
[ ! -s "$scratch/mime.log" ] || { cat "$scratch/mime.log" >&2; fail "update-mime-database warns"; }
grep -q '^50:application/x-kestrune:\*\.kestrune$' "$root/usr/share/mime/globs2" ||
  fail "the MIME database has no *.kestrune glob for application/x-kestrune"
grep -qa '"kestrune-parameters"' "$root/usr/share/mime/magic" ||
  fail "the MIME database does not know a parameter file by its format name"

for icon in "$root"/usr/share/icons/hicolor/*/apps/kestrune.png; do
  folder=$(basename "$(dirname "$(dirname "$icon")")")
  size=$(identify -format '%wx%h' "$icon") || fail "$icon is no picture"
  [ "$size" = "$folder" ] || fail "$icon is $size, not $folder"
  # Drawn on a rounded square: a clear corner, an opaque middle.
  w=${size%x*}
  alpha=$(convert "$icon" -format "%[fx:p{0,0}.a] %[fx:p{$((w / 2)),$((w / 2))}.a]" info:)
  [ "$alpha" = "0 1" ] || fail "$icon has corner and middle alpha $alpha, not 0 1"
done

for program in kestrune kestrune-mesh; do
  line=$(DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM=xcb "$root/usr/bin/$program" --version) ||
    fail "the installed $program --version failed"
  [ "$line" = "$program $version" ] || fail "the installed $program --version says '$line'"
done
echo "check-install: $(expected | wc -l) files installed as expected (twice), desktop file, MIME type, icons and --version checked"
