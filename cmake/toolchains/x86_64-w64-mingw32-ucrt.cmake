# SPDX-License-Identifier: MIT
# Windows on x86-64 for the Universal C Runtime (ucrtbase.dll, the runtime
# of MSVC and of MSYS2's UCRT64), with Debian's mingw-w64 compilers, whose
# own default is msvcrt.dll: the headers are told so (_UCRT) and every link
# takes libucrt.a in place of libmsvcrt.a, through a specs file made from
# the compiler's own.
include(${CMAKE_CURRENT_LIST_DIR}/x86_64-w64-mingw32.cmake)

set(tav_ucrt_specs ${CMAKE_BINARY_DIR}/ucrt.specs)
if(NOT EXISTS ${tav_ucrt_specs})
  execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpspecs
                  OUTPUT_VARIABLE tav_specs COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "-lmsvcrt" "-lucrt" tav_specs "${tav_specs}")
  file(WRITE ${tav_ucrt_specs} "${tav_specs}")
endif()
set(CMAKE_C_FLAGS_INIT "-D_UCRT -specs=${tav_ucrt_specs}")
set(CMAKE_CXX_FLAGS_INIT "-D_UCRT -specs=${tav_ucrt_specs}")
