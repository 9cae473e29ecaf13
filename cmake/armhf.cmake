# Cross-build for 32-bit ARM (armhf) with Debian's cross compiler and the :armhf multiarch
# libraries (tools/install-deps-armhf.sh installs both). Tests and the programs they start run
# through qemu-arm.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf /usr)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# The program must run on the loader of the multiarch libc6:armhf (/lib/ld-linux-armhf.so.3), which
# matches the libc.so.6 every library is then found beside (/lib/arm-linux-gnueabihf). The cross
# toolchain's glibc under /usr/arm-linux-gnueabihf is another build (2.36-8cross1 against
# 2.36-9+deb12u15 on Debian 12): with "-L /usr/arm-linux-gnueabihf" its loader runs the multiarch
# libc.so.6, and the first pthread_create (a test's server thread, curl's resolver thread) crashes
# inside libc.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm;-L;/)
# Notes that the armhf argument-passing ABI changed in GCC 7 concern code built before then.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
# pkg-config must see only the armhf .pc files (plus the architecture-free ones).
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
