# SPDX-License-Identifier: MIT
# Debian's arm-linux-gnueabihf cross toolchain, with test programs run under qemu-arm.
set(tav_cross_triple arm-linux-gnueabihf)
set(tav_cross_processor arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
