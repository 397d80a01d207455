# SPDX-License-Identifier: MIT
# Debian's riscv64-linux-gnu cross toolchain, with test programs run under qemu-riscv64.
set(tav_cross_triple riscv64-linux-gnu)
set(tav_cross_processor riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
