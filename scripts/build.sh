#!/bin/sh
# Configures and builds the tree in ./build (or $GRINMARK_BUILD_DIR).
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${GRINMARK_BUILD_DIR:-$src/build}
sh "$src/scripts/deps.sh"
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} "$@"
cmake --build "$build" --parallel
