#!/bin/sh
# Builds everything and runs every test, then builds the tree once more with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs every test again, so that
# a leak, an overflow or undefined behaviour fails the run. Each test gets its own
# session bus and temporary home and XDG directories (tests/testenv.sh), so nothing
# touches the real home.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${GRINMARK_BUILD_DIR:-$src/build}
jobs=$(nproc 2>/dev/null || echo 2)

sh "$src/scripts/build.sh" -DBUILD_TESTING=ON
(cd "$build" && ctest --output-on-failure --parallel "$jobs")

GRINMARK_BUILD_DIR="$build-sanitize" CMAKE_BUILD_TYPE=Debug sh "$src/scripts/build.sh" \
    -DBUILD_TESTING=ON -DGRINMARK_SANITIZE=ON -DGRINMARK_BUILD_BENCHMARKS=OFF
(cd "$build-sanitize" && ctest --output-on-failure --parallel "$jobs")
