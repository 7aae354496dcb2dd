#!/bin/sh
# The main job: build, then show what Grinmark makes of a sample text with the
# bundled theme, straight from the build tree (nothing is installed).
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${GRINMARK_BUILD_DIR:-$src/build}
sh "$src/scripts/build.sh"
export QT_PLUGIN_PATH="$build/plugins${QT_PLUGIN_PATH:+:$QT_PLUGIN_PATH}"
export XDG_DATA_DIRS="$build/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
"$build/examples/parsedemo/grinmarkdemo" "$@"
