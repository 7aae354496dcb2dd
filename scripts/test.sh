#!/bin/sh
# Builds everything and runs every test. Each test gets its own session bus and
# temporary home and XDG directories (tests/testenv.sh), so nothing touches the real home.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${GRINMARK_BUILD_DIR:-$src/build}
sh "$src/scripts/build.sh" -DBUILD_TESTING=ON
cd "$build"
jobs=$(nproc 2>/dev/null || echo 2)
# each test starts its own session bus and display settings (tests/testenv.sh)
ctest --output-on-failure --parallel "$jobs"
