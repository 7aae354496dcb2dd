#!/bin/sh
# Runs one test program with its own session bus and its own temporary home and
# XDG directories, so that no test sees another's settings or the real home.
set -eu
root=$(mktemp -d "${TMPDIR:-/tmp}/grinmark-test.XXXXXX")
trap 'rm -rf "$root"' EXIT INT TERM
mkdir -p "$root/home" "$root/data" "$root/datadirs" "$root/config" "$root/configdirs" "$root/runtime"
chmod 700 "$root/runtime"
export HOME="$root/home"
export XDG_DATA_HOME="$root/data"
export XDG_DATA_DIRS="$root/datadirs"
export XDG_CONFIG_HOME="$root/config"
export XDG_CONFIG_DIRS="$root/configdirs"
export XDG_CACHE_HOME="$root/home/.cache"
export XDG_RUNTIME_DIR="$root/runtime"
export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY
status=0
dbus-run-session -- "$@" || status=$?
exit $status
