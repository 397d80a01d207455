# SPDX-License-Identifier: MIT
# The library on Windows, built with mingw-w64: a DLL that exports the
# public names alone (those marked TAV_API) with its import library, or a
# static library, either needing no DLL but the system's and the C
# runtime's.

# WaitOnAddress and its wake are Windows 8's, in the system's
# synchronization API set.
target_compile_definitions(tav PRIVATE _WIN32_WINNT=0x0602 WIN32_LEAN_AND_MEAN
                                       NOMINMAX)
target_link_libraries(tav PRIVATE synchronization)

# The formatter is mingw-w64's own, which takes every C99 conversion (the
# public header's format attribute says so to callers' compilers), rather
# than the Microsoft runtime's.
target_compile_definitions(tav PRIVATE __USE_MINGW_ANSI_STDIO=1)

# The DLL's name carries the interface's version, as the soname does
# elsewhere (libtav-0.2.dll), so that programs built against two
# incompatible releases can each find their own; programs link the import
# library libtav.dll.a, whatever the version.
#
# The C runtime is the compiler's: msvcrt.dll, or the Universal C Runtime
# where its headers say so (_UCRT), as MSYS2's UCRT64 compilers and
# llvm-mingw's do, or Debian's given -D_UCRT and a specs file that links
# libucrt (cmake/toolchains/x86_64-w64-mingw32-ucrt.cmake). A UCRT build's
# DLL is named for it too (libtav-0.2-ucrt.dll), so that the two can sit
# in one folder of programs.
include(CheckSymbolExists)
check_symbol_exists(_UCRT "_mingw.h" TAV_WINDOWS_UCRT)
if(TAV_WINDOWS_UCRT)
  set(TAV_WINDOWS_RUNTIME ucrt)
  set(tav_dll_suffix -ucrt)
else()
  set(TAV_WINDOWS_RUNTIME msvcrt)
  set(tav_dll_suffix "")
endif()
set_target_properties(tav PROPERTIES RUNTIME_OUTPUT_NAME
                                     tav-${TAV_SOVERSION}${tav_dll_suffix})

# The DLL marks its exports as it is built; a program that links the
# static library must say so to the headers, which otherwise mark the
# names as a DLL's imports.
set_target_properties(tav PROPERTIES DEFINE_SYMBOL TAV_BUILDING_DLL)
if(NOT BUILD_SHARED_LIBS)
  target_compile_definitions(tav PUBLIC TAV_STATIC)
endif()

# The library is linked as C (it uses nothing of the C++ runtime), and
# CMake adds to such a link the libraries the C++ compiler's own link
# takes: with -posix mingw-w64 compilers and a toolchain file that does not
# make every link static, libstdc++ and libgcc_s, the import library of
# libgcc_s_seh-1.dll. None of them is wanted. The C compiler's own link
# still takes libgcc's pieces, linked in (-static) rather than loaded from
# libgcc_s_seh-1.dll: the DLL then imports only the system's DLLs and the C
# runtime, whatever the toolchain file.
set(CMAKE_CXX_IMPLICIT_LINK_LIBRARIES "")
target_link_options(tav PRIVATE -static)
