#!/usr/bin/env bash
# Builds the program and runs its main job. With no arguments it builds the
# Mandelbulb with the start values; any arguments go to kestrune-mesh.
set -euo pipefail
cd "$(dirname "$0")"
./deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target kestrune-mesh >/dev/null
if [ $# -eq 0 ]; then set -- mandelbulb; fi
exec ./build/src/tools/kestrune-mesh "$@"
