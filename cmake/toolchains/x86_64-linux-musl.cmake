# SPDX-License-Identifier: MIT
# musl on x86-64, from Debian's packages: clang for the target
# x86_64-linux-musl, with a sysroot laid out in the build tree from
# musl-dev's headers and libraries and the kernel's headers (musl-dev has
# none of linux/, asm/ or asm-generic/), libc++'s headers for the library's
# C++ (it links no C++ runtime), and compiler-rt for the compiler's own
# routines. Programs run natively, under musl's loader.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(tav_musl_triple x86_64-linux-musl)

# Made once, in the folder of the first configure; the compiler checks'
# own projects get the same one.
if(NOT tav_musl_sysroot)
  set(tav_musl_sysroot ${CMAKE_BINARY_DIR}/musl-sysroot)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES tav_musl_sysroot)

if(NOT EXISTS ${tav_musl_sysroot}/usr/include/stdio.h)
  foreach(needed /usr/include/${tav_musl_triple}/stdio.h
                 /usr/lib/${tav_musl_triple}/libc.so /usr/include/linux/futex.h)
    if(NOT EXISTS ${needed})
      message(FATAL_ERROR "tav: ${needed} is missing (on Debian, apt-get "
                          "install musl musl-dev linux-libc-dev)")
    endif()
  endforeach()
  file(MAKE_DIRECTORY ${tav_musl_sysroot}/usr/include
       ${tav_musl_sysroot}/usr/lib)
  file(GLOB tav_musl_entries /usr/include/${tav_musl_triple}/*)
  foreach(entry IN LISTS tav_musl_entries)
    get_filename_component(name ${entry} NAME)
    file(CREATE_LINK ${entry} ${tav_musl_sysroot}/usr/include/${name} SYMBOLIC)
  endforeach()
  file(CREATE_LINK /usr/include/linux ${tav_musl_sysroot}/usr/include/linux
       SYMBOLIC)
  file(CREATE_LINK /usr/include/asm-generic
       ${tav_musl_sysroot}/usr/include/asm-generic SYMBOLIC)
  file(CREATE_LINK /usr/include/x86_64-linux-gnu/asm
       ${tav_musl_sysroot}/usr/include/asm SYMBOLIC)
  file(GLOB tav_musl_entries /usr/lib/${tav_musl_triple}/*)
  foreach(entry IN LISTS tav_musl_entries)
    get_filename_component(name ${entry} NAME)
    file(CREATE_LINK ${entry} ${tav_musl_sysroot}/usr/lib/${name} SYMBOLIC)
  endforeach()
endif()

set(CMAKE_SYSROOT ${tav_musl_sysroot})
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${tav_musl_triple})
set(CMAKE_CXX_COMPILER_TARGET ${tav_musl_triple})
# Without a GCC installation of its own to look in, clang takes the host's
# and links glibc's start files and C library.
set(CMAKE_C_FLAGS_INIT "--gcc-toolchain=${tav_musl_sysroot}")
set(CMAKE_CXX_FLAGS_INIT
    "--gcc-toolchain=${tav_musl_sysroot} -stdlib=libc++ -D_LIBCPP_HAS_MUSL_LIBC")
set(tav_musl_link_flags "--rtlib=compiler-rt --unwindlib=none -nostdlib++")
set(CMAKE_EXE_LINKER_FLAGS_INIT ${tav_musl_link_flags})
set(CMAKE_SHARED_LINKER_FLAGS_INIT ${tav_musl_link_flags})
set(CMAKE_MODULE_LINKER_FLAGS_INIT ${tav_musl_link_flags})

set(CMAKE_FIND_ROOT_PATH ${tav_musl_sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
