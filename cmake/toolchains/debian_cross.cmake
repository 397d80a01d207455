# SPDX-License-Identifier: MIT
# What Debian's cross toolchains have in common, for the toolchain files
# beside this one: each sets tav_cross_triple and tav_cross_processor, and
# may set tav_cross_emulator, before it includes this file.
#
# The compilers are the triple's, the target's headers and libraries are
# looked for in /usr/<triple> alone, and test programs run under qemu-user
# with that folder as their root for the loader and libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${tav_cross_processor})
set(CMAKE_C_COMPILER ${tav_cross_triple}-gcc)
set(CMAKE_CXX_COMPILER ${tav_cross_triple}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${tav_cross_triple})

set(CMAKE_FIND_ROOT_PATH /usr/${tav_cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT DEFINED tav_cross_emulator)
  set(tav_cross_emulator qemu-${tav_cross_processor} -L
                         /usr/${tav_cross_triple})
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${tav_cross_emulator})
