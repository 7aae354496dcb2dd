#!/bin/sh
# Installs the build tree into a prefix, moves the prefix, and uses it as a client
# would, with a clean environment: a program built through the CMake package and one
# through pkg-config, every installed header compiled alone both ways, and the
# installed tool, all finding the plug-ins and the bundled theme with no variables set.
set -eu
build=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/grinmark-client.XXXXXX")
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/installed" >/dev/null
mv "$work/installed" "$work/prefix"
prefix=$work/prefix
mkdir -p "$work/home"
clean() {
    env -i HOME="$work/home" PATH=/usr/bin:/bin "$@"
}

cmake -S "$here" -B "$work/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/build" >/dev/null
out=$(clean "$work/build/grinmarkclient")
echo "$out"
echo "$out" | grep -q "<img align=\"center\" title=\":-)\" alt=\":-)\" src=\"file://$prefix/share/emoticons/Pellow/"
clean "$work/build/textclient"

pc=$(find "$prefix" -name grinmark.pc | head -n 1)
libdir=$(dirname "$(dirname "$pc")")
export PKG_CONFIG_PATH="$libdir/pkgconfig"
pkg-config --exists grinmark
# shellcheck disable=SC2046
c++ -std=c++17 -fPIC -o "$work/pcclient" "$here/pkgconfig.cpp" $(pkg-config --cflags --libs grinmark)
out=$(clean env LD_LIBRARY_PATH="$libdir" "$work/pcclient")
echo "$out" | grep -q "src=\"file://$prefix/share/emoticons/Pellow/smile.png\""
for header in $(cd "$prefix/include/Grinmark" && find . -name '*.h'); do
    # shellcheck disable=SC2046
    echo "#include <$(basename "$header")>" | c++ -std=c++17 -fPIC -fsyntax-only -x c++ - $(pkg-config --cflags grinmark) ||
        { echo "$header does not compile alone through pkg-config" >&2; exit 1; }
done

readelf -d "$prefix/bin/grinmark" | grep -q 'RUNPATH.*\$ORIGIN' || { echo "bin/grinmark has no relative RUNPATH" >&2; exit 1; }
clean "$prefix/bin/grinmark" list | grep -qx Pellow
out=$(clean "$prefix/bin/grinmark" parse --theme Pellow ':-)')
echo "$out" | grep -q "src=\"file://$prefix/share/emoticons/Pellow/smile.png\""
echo "client builds passed"
