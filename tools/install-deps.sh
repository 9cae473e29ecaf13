#!/usr/bin/env bash
# Installs the Debian packages the game needs when any is missing (as root), or says how.
set -euo pipefail
packages=(cmake g++ make libbullet-dev libopenal-dev libsdl2-dev libgl1-mesa-dev libgl1-mesa-dri
  libegl-mesa0 libepoxy-dev libstb-dev libpng-dev libturbojpeg0-dev libcurl4-openssl-dev
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev xvfb xauth
  fonts-dejavu-core
  clang libclang-rt-14-dev)  # the last two: make test-clang and make fuzz
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
line="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages. Run as root:" >&2
  echo "  apt-get update && $line" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# shellcheck disable=SC2086
apt-get install -y -qq --no-install-recommends ${missing[*]}
