#!/usr/bin/env bash
# Installs what the armhf cross-build and its emulated tests need when any of it is missing (as
# root), or says how: Debian's cross compiler, qemu-arm, and the armhf (multiarch) forms of the
# libraries the game links. Run it again at any time: it does nothing when all is there.
set -euo pipefail
host=(g++-arm-linux-gnueabihf qemu-user cmake make pkg-config nlohmann-json3-dev)
target=(libbullet-dev libopenal-dev libcurl4-openssl-dev libsdl2-dev libepoxy-dev libstb-dev
  libpng-dev libturbojpeg0-dev libgtest-dev libgmock-dev libcpp-httplib-dev)
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=()
for p in "${host[@]}"; do installed "$p" || missing+=("$p"); done
for p in "${target[@]}"; do installed "$p:armhf" || missing+=("$p:armhf"); done
has_arch=0
dpkg --print-foreign-architectures | grep -qx armhf && has_arch=1
[ ${#missing[@]} -eq 0 ] && [ $has_arch -eq 1 ] && exit 0
line="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing what the armhf build needs. Run as root:" >&2
  [ $has_arch -eq 1 ] || echo "  dpkg --add-architecture armhf" >&2
  echo "  apt-get update && $line" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
[ $has_arch -eq 1 ] || dpkg --add-architecture armhf
apt-get update -qq
[ ${#missing[@]} -eq 0 ] && exit 0
# shellcheck disable=SC2086
apt-get install -y -qq --no-install-recommends ${missing[*]}
