#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need.
# Quiet and quick when everything is already there.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libqt6opengl6-dev libgl-dev libglu1-mesa-dev libglu1-mesa
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-apps
  libmeshoptimizer-dev
  libgif-dev libpng-dev libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  imagemagick libtiff-tools netpbm assimp-utils libassimp-dev libminizip-dev admesh prusa-slicer ffmpeg
  clang libclang-rt-14-dev
  fonts-dejavu-core hershey-fonts-data
  ccache clang-format libegl-dev
  dpkg-dev gzip desktop-file-utils shared-mime-info groff-base
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
