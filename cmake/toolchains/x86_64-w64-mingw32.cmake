# SPDX-License-Identifier: MIT
# Windows on x86-64 with Debian's mingw-w64 compilers, the -posix ones
# (their C++ runtime has std::thread, which the tests use), and test
# programs run under wine (wine_run.sh, a wine prefix of the build tree's
# own).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(tav_mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${tav_mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${tav_mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${tav_mingw_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${tav_mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs carry the compiler's runtimes (libstdc++, libgcc, winpthreads)
# inside them, so that wine finds every DLL they need but tav's.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine_run.sh)
