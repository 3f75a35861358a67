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
  imagemagick libtiff-tools netpbm assimp-utils libassimp-dev libminizip-dev zlib1g-dev unzip admesh prusa-slicer ffmpeg
  clang libclang-rt-14-dev
  fonts-dejavu-core hershey-fonts-data
  ccache clang-format libegl-dev
  dpkg-dev gzip desktop-file-utils shared-mime-info groff-base
  python3
  libopenmpi-dev openmpi-bin
  nodejs
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Debian's nodejs comes without npm (its own package); other builds of nodejs bring it.
command -v npm >/dev/null || missing+=(npm)
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# The glTF validator the export tests check every glTF and GLB with (npm, a pinned version).
if ! npm ls -g gltf-validator >/dev/null 2>&1; then
  echo "Installing: gltf-validator (npm)"
  $SUDO npm install -g --silent --no-fund --no-audit gltf-validator@2.0.0-dev.3.10 >/dev/null
fi
