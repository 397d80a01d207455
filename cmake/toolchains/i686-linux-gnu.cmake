# SPDX-License-Identifier: MIT
# Debian's i686 cross toolchain. An x86-64 kernel runs 32-bit programs
# itself, so the test programs run natively, started by the target's own
# loader with the target's libraries.
set(tav_cross_triple i686-linux-gnu)
set(tav_cross_processor i686)
set(tav_cross_emulator /usr/i686-linux-gnu/lib/ld-linux.so.2 --library-path
                       /usr/i686-linux-gnu/lib)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
