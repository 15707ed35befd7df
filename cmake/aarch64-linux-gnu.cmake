# Cross-build for 64-bit ARM Linux with Debian's cross compiler (package
# g++-aarch64-linux-gnu): a processor with no x86 kernels, so that every
# plain path is built and tested alone.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(TESTDATA_CROSS_PREFIX aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${TESTDATA_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${TESTDATA_CROSS_PREFIX}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${TESTDATA_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and the tools they start run under QEMU's user-mode emulator
# (package qemu-user), with the cross C library as their root.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/${TESTDATA_CROSS_PREFIX})
