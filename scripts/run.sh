#!/bin/sh
# The main job: build, then show what the command-line tool makes of a sample
# sentence with the bundled theme Pellow, straight from the build tree (nothing is
# installed). Arguments, if any, are passed to the tool instead.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${GRINMARK_BUILD_DIR:-$src/build}
sh "$src/scripts/build.sh"
if [ $# -eq 0 ]; then
    set -- parse --theme Pellow "Hello :-) I <3 Grinmark ;) but a<b stays text :P"
fi
exec sh "$build/grinmark-uninstalled" "$@"
