# SPDX-License-Identifier: MIT
# The GoogleTest suites, for a target with a C++ runtime to run them.
# Properties shared by the C++ test programs; PROPERTIES after the sources
# adds properties of the program's own to each of its tests.
function(tav_add_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PROPERTIES")
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE GTest::gtest_main Threads::Threads
                                        tav_warnings)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/include)
  target_compile_features(${name} PRIVATE cxx_std_17)
  gtest_discover_tests(
    ${name} PROPERTIES TIMEOUT ${tav_test_timeout} ${arg_PROPERTIES}
    DISCOVERY_TIMEOUT 60)
endfunction()

# The error report alone, against stand-ins for the services it calls.
tav_add_gtest(tav_perror_seam_test perror_seam_test.cpp
              ${PROJECT_SOURCE_DIR}/src/perror/perror.cpp)
# The services are the test's own, not a DLL's imports; but for the name of
# the C runtime, which every object of the headers refers to on Windows.
target_compile_definitions(tav_perror_seam_test PRIVATE TAV_STATIC)
if(WIN32)
  target_sources(tav_perror_seam_test
                 PRIVATE ${PROJECT_SOURCE_DIR}/src/runtime/windows.cpp)
endif()

# A double's quick digits against those of its exact expansion.
tav_add_gtest(tav_digits_test digits_test.cpp
              ${PROJECT_SOURCE_DIR}/src/format/digits.cpp
              ${PROJECT_SOURCE_DIR}/src/format/exact_digits.cpp)
target_include_directories(tav_digits_test PRIVATE ${PROJECT_SOURCE_DIR}/src)

tav_add_gtest(
  tav_test
  errno_test.cpp
  fprintf_test.cpp
  hostile_test.cpp
  perror_test.cpp
  strerror_test.cpp
  version_test.cpp)
target_link_libraries(tav_test PRIVATE tav::tav)

# Output into buffers, against the host's snprintf: on Windows mingw-w64's
# own, which the library's formatter is there.
tav_add_gtest(tav_snprintf_test snprintf_test.cpp)
target_link_libraries(tav_snprintf_test PRIVATE tav::tav)
if(WIN32)
  target_compile_definitions(tav_snprintf_test PRIVATE __USE_MINGW_ANSI_STDIO=1)
endif()

# They measure how long reports wait, and how fairly threads get in: with
# nothing else running.
tav_add_gtest(tav_load_test load_test.cpp PROPERTIES RUN_SERIAL TRUE)
target_link_libraries(tav_load_test PRIVATE tav::tav)

# The suites below test what Windows does not have, or stand in for the
# host's calls in ways only POSIX linking allows: each is there, skipped
# with its reason.
if(WIN32)
  set(tav_windows_skips
      "tav_locale_test: the C runtime's texts are in one language whatever the locale"
      "tav_generic_text_test: it stands in for strerror_r, which Windows has not"
      "tav_hazard_test: fork, POSIX signals and poll are not on Windows (streams on descriptors are tested there by the conformance driver)"
      "tav_children_test: fork and vfork are not on Windows"
      "tav_err_test: fork and sockets that keep write boundaries are not on Windows (the family is tested there by the conformance driver)"
      "tav_signal_test: POSIX signals are not on Windows, and there the host's formatter takes every conversion but %s, %m and %%"
      "tav_write_test: it stands in for write(2) and poll(2) by defining them in the program, and the library's writes on Windows are the C runtime DLL's _write, which no definition in the program replaces"
      "tav_overflow_test: it stands in for write(2) by defining it in the program, and the library's writes on Windows are the C runtime DLL's _write, which no definition in the program replaces"
      "tav_alloc_test: it stands in for malloc by defining it in the program, and the C runtime DLL's malloc is not replaced so on Windows")
  # What a report does beside the C runtime's own stderr and the system's
  # pipes.
  tav_add_gtest(tav_windows_test windows_test.cpp)
  target_link_libraries(tav_windows_test PRIVATE tav::tav)
  foreach(skip IN LISTS tav_windows_skips)
    string(REGEX REPLACE ":.*" "" name "${skip}")
    tav_skip_test(${name} "skipped on Windows: ${skip}")
  endforeach()
  return()
endif()

# Locales made at test time go to a folder of the build tree, once for all:
# one test at a time makes them.
tav_add_gtest(tav_locale_test locale_test.cpp PROPERTIES RESOURCE_LOCK
              made_locales)
target_link_libraries(tav_locale_test PRIVATE tav::tav)
target_compile_definitions(
  tav_locale_test PRIVATE TAV_LOCALE_FOLDER="${CMAKE_CURRENT_BINARY_DIR}/locales")

# Its strerror_r stands in for the host's: it must come before the C
# library, so the test links the library as a shared object or archive.
tav_add_gtest(tav_generic_text_test generic_text_test.cpp)
target_link_libraries(tav_generic_text_test PRIVATE tav::tav ${CMAKE_DL_LIBS})

# Reports in hostile situations: waits, signal handlers and streams.
tav_add_gtest(tav_hazard_test waiting_test.cpp handler_test.cpp
              stream_test.cpp)
target_link_libraries(tav_hazard_test PRIVATE tav::tav)
if(tav_signal_texts MATCHES "strsignal")
  target_compile_definitions(tav_hazard_test
                             PRIVATE TAV_SIGNAL_TEXTS_FROM_STRSIGNAL)
endif()

# Reports in children, some with every processor kept busy: one such test
# at a time, so that the load is what the test makes.
tav_add_gtest(tav_children_test children_test.cpp PROPERTIES RESOURCE_LOCK
              busy_processors)
target_link_libraries(tav_children_test PRIVATE tav::tav)

# The error-message family: its lines, its exits in children, one write a
# line on a socket that keeps writes apart.
tav_add_gtest(tav_err_test err_test.cpp)
target_link_libraries(tav_err_test PRIVATE tav::tav)

tav_add_gtest(tav_signal_test signal_test.cpp)
target_link_libraries(tav_signal_test PRIVATE tav::tav)

# A static copy of the library, built with the given definitions.
list(TRANSFORM tav_sources PREPEND ${PROJECT_SOURCE_DIR}/
     OUTPUT_VARIABLE tav_copy_sources)
function(tav_library_copy name)
  add_library(${name} STATIC ${tav_copy_sources})
  target_compile_definitions(
    ${name} PRIVATE ${ARGN} $<TARGET_PROPERTY:tav,COMPILE_DEFINITIONS>)
  target_include_directories(
    ${name} PUBLIC ${PROJECT_SOURCE_DIR}/include ${PROJECT_BINARY_DIR}/include
    PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_features(${name} PRIVATE cxx_std_17)
  target_compile_options(${name} PRIVATE -fno-exceptions -fno-rtti)
  target_link_libraries(${name} PRIVATE Threads::Threads tav_warnings)
endfunction()

# A copy that makes its writes and waits through the C library's write(2)
# and poll(2), where a test program can stand in for them; the library
# itself makes those system calls directly.
tav_library_copy(tav_libc_calls TAV_KERNEL_THROUGH_LIBC)

# A copy with 64 thread numbers, so that a test starts many times more
# threads than there are numbers.
tav_library_copy(tav_few_thread_numbers TAV_THREAD_NUMBERS=64)
tav_add_gtest(tav_thread_numbers_test thread_numbers_test.cpp)
target_link_libraries(tav_thread_numbers_test PRIVATE tav_few_thread_numbers)

# Where there is fork: the process's mark, left as a killed child leaves it.
if(NOT WIN32)
  tav_add_gtest(tav_process_mark_test process_mark_test.cpp)
  target_link_libraries(tav_process_mark_test PRIVATE tav_libc_calls)
  target_include_directories(tav_process_mark_test
                             PRIVATE ${PROJECT_SOURCE_DIR}/src)
endif()

# Its own write(2) and poll(2) stand in for the system's in the library's
# calls.
tav_add_gtest(tav_write_test write_test.cpp write_hook.cpp)
target_link_libraries(tav_write_test PRIVATE tav_libc_calls)

# Gigabytes of output: too slow for valgrind, so a program of its own.
tav_add_gtest(tav_overflow_test overflow_test.cpp write_hook.cpp)
target_link_libraries(tav_overflow_test PRIVATE tav_libc_calls)
