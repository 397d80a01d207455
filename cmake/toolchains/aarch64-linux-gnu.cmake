# SPDX-License-Identifier: MIT
# Debian's aarch64-linux-gnu cross toolchain, with test programs run under qemu-aarch64.
set(tav_cross_triple aarch64-linux-gnu)
set(tav_cross_processor aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
