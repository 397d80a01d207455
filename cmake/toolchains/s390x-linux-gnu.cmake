# SPDX-License-Identifier: MIT
# Debian's s390x-linux-gnu cross toolchain, with test programs run under qemu-s390x.
set(tav_cross_triple s390x-linux-gnu)
set(tav_cross_processor s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
