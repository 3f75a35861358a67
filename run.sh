#!/usr/bin/env bash
# Builds the program in build-release/ (Release; the tests build in build/) and runs it.
# With no arguments it opens the window when there is a display; without one it says
# so and builds the Mandelbulb with the start values through kestrune-mesh. Any
# arguments go to kestrune-mesh.
set -euo pipefail
cd "$(dirname "$0")"
./deps.sh
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$PWD")} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_TESTS=OFF "${launcher[@]}" >/dev/null
build() { # TARGET: quiet when it works, the compiler's words when it does not
  local log
  log=$(mktemp)
  if ! cmake --build build-release -j"$(nproc)" --target "$1" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
}
if [ $# -eq 0 ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  build kestrune
  exec ./build-release/src/app/kestrune
fi
build kestrune-mesh
if [ $# -eq 0 ]; then
  echo "No display (DISPLAY is not set): building the start-value Mandelbulb with kestrune-mesh instead of opening the window."
  set -- mandelbulb
fi
exec ./build-release/src/tools/mesher/kestrune-mesh "$@"
