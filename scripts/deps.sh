#!/bin/sh
# Installs the Debian packages that building and testing need, when missing.
set -eu
packages="cmake ninja-build g++ pkg-config qtbase5-dev qtbase5-dev-tools libarchive-dev
shared-mime-info dbus dbus-daemon dbus-bin xvfb xauth fonts-dejavu-core libclang-common-14-dev
python3 zstd"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# shellcheck disable=SC2086
$sudo apt-get install -y --no-install-recommends $missing || {
    $sudo apt-get update
    $sudo apt-get install -y --no-install-recommends $missing
}
