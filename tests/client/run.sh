#!/bin/sh
# Installs the build tree into a temporary prefix and builds a client against it,
# once through the CMake package and once through pkg-config.
set -eu
build=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/grinmark-client.XXXXXX")
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$here" -B "$work/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/build" >/dev/null
libdir=$(dirname "$(find "$work/prefix" -name 'libgrinmark.so' | head -n 1)")
# the default theme, found through the plug-in and data directories of the prefix
out=$(LD_LIBRARY_PATH="$libdir" QT_PLUGIN_PATH="$work/prefix/lib/plugins" XDG_DATA_DIRS="$work/prefix/share" \
    XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" XDG_CONFIG_DIRS="$work/home/etc" \
    "$work/build/grinmarkclient")
echo "$out"
echo "$out" | grep -q "<img align=\"center\" title=\":-)\" alt=\":-)\" src=\"file://$work/prefix/share/emoticons/Pellow/"

PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --exists grinmark
# shellcheck disable=SC2046
LD_LIBRARY_PATH="$libdir" c++ -std=c++17 -fPIC -o "$work/pcclient" "$here/pkgconfig.cpp" \
    $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs grinmark)
LD_LIBRARY_PATH="$libdir" "$work/pcclient"
echo "client builds passed"
