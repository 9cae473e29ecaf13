#!/usr/bin/env bash
# Cross-builds the game and its tests for 32-bit ARM (armhf) in their own build folder and runs
# the whole suite under qemu-arm (ctest starts each test through CMAKE_CROSSCOMPILING_EMULATOR,
# and the tests start the game and tools through it too, so no binfmt handler is needed).
#   tools/ci-armhf.sh            BUILD_ARMHF=build-armhf JOBS=$(nproc) by default
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_ARMHF:-build-armhf}
jobs=${JOBS:-$(nproc)}
start=$SECONDS
./tools/install-deps-armhf.sh
# A prefix from the environment would override the toolchain's "-L /".
unset QEMU_LD_PREFIX
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/armhf.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_WERROR=ON > "$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j"$jobs"
built=$SECONDS
(cd "$build" && ctest --output-on-failure -j"$jobs" --timeout 600)
echo "armhf: built in $((built - start)) s, tests under qemu-arm in $((SECONDS - built)) s"
