# SPDX-License-Identifier: MIT
# WebAssembly with WASI (preview 1), from Debian's packages: clang for the
# target wasm32-wasi with a sysroot laid out in the build tree from
# wasi-libc and libc++-14-dev-wasm32 (a sysroot of /usr would bring the
# host's own headers in), compiler-rt's builtins for wasm32
# (libclang-rt-14-dev-wasm32), and lld. Programs run under Node's WASI
# (wasi_run.sh).
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
set(tav_wasi_triple wasm32-wasi)

if(NOT tav_wasi_sysroot)
  set(tav_wasi_sysroot ${CMAKE_BINARY_DIR}/wasi-sysroot)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES tav_wasi_sysroot)
if(NOT EXISTS ${tav_wasi_sysroot}/include/${tav_wasi_triple})
  foreach(needed /usr/include/${tav_wasi_triple}/stdio.h
                 /usr/lib/${tav_wasi_triple}/libc.a)
    if(NOT EXISTS ${needed})
      message(FATAL_ERROR "tav: ${needed} is missing (on Debian, apt-get "
                          "install wasi-libc libc++-14-dev-wasm32 "
                          "libclang-rt-14-dev-wasm32 lld)")
    endif()
  endforeach()
  file(MAKE_DIRECTORY ${tav_wasi_sysroot}/include ${tav_wasi_sysroot}/lib)
  file(CREATE_LINK /usr/include/${tav_wasi_triple}
       ${tav_wasi_sysroot}/include/${tav_wasi_triple} SYMBOLIC)
  file(CREATE_LINK /usr/lib/${tav_wasi_triple}
       ${tav_wasi_sysroot}/lib/${tav_wasi_triple} SYMBOLIC)
endif()

set(CMAKE_SYSROOT ${tav_wasi_sysroot})
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${tav_wasi_triple})
set(CMAKE_CXX_COMPILER_TARGET ${tav_wasi_triple})
set(CMAKE_EXE_LINKER_FLAGS_INIT -fuse-ld=lld)
set(CMAKE_FIND_ROOT_PATH ${tav_wasi_sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wasi_run.sh)
