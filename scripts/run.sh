#!/bin/sh
# The main job: build, then show what Grinmark makes of a sample text.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${GRINMARK_BUILD_DIR:-$src/build}
sh "$src/scripts/build.sh"
"$build/examples/parsedemo/grinmarkdemo" "$@"
