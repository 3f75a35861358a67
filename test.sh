#!/usr/bin/env bash
# Builds everything in build/ (RelWithDebInfo) and runs every test (GL and widget tests
# under a virtual X display). Arguments go to ctest (for example -R spin or -L gl).
# With CI=true compiler warnings are errors.
set -euo pipefail
cd "$(dirname "$0")"
./deps.sh
launcher=()
if command -v ccache >/dev/null; then
  # Checkouts side by side share compiled objects.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$PWD")} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
werror=OFF
[ "${CI:-}" = true ] && werror=ON
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUNE_WERROR=$werror "${launcher[@]}" >/dev/null
cmake --build build -j"$(nproc)"
cd build
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure -j"$(nproc)" "$@"
