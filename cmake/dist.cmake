# SPDX-License-Identifier: MIT
# Makes the release tarball NAME.tar.gz in OUTPUT_DIR: the files of the
# commit checked out in SOURCE_DIR, and nothing else of the tree, under the
# folder NAME, each with the commit's time. Without git, or outside a
# checkout, it packs the tree as cpack's source tarball does, with
# SOURCE_DATE_EPOCH's time.
cmake_minimum_required(VERSION 3.20)

set(tarball ${OUTPUT_DIR}/${NAME}.tar.gz)
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(
    COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --show-toplevel
    OUTPUT_VARIABLE top
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
  if(top)
    file(REAL_PATH ${top} top)
  endif()
  file(REAL_PATH ${SOURCE_DIR} source)
endif()
# A tree unpacked inside another checkout is not a checkout of its own.
if(GIT_FOUND AND top STREQUAL source)
  # git's own gzip leaves no time or name in the header.
  execute_process(
    COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} archive --format=tar.gz
            --prefix=${NAME}/ --output=${tarball} HEAD
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "git archive failed")
  endif()
else()
  message(STATUS "not a git checkout: packing the tree as it stands")
  file(
    GLOB_RECURSE files
    LIST_DIRECTORIES false
    RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/*)
  list(FILTER files EXCLUDE REGEX "^(build|\\.git|\\.cache)/")
  list(SORT files)
  set(staging ${OUTPUT_DIR}/dist-staging)
  file(REMOVE_RECURSE ${staging})
  foreach(path IN LISTS files)
    get_filename_component(folder ${staging}/${NAME}/${path} DIRECTORY)
    file(COPY ${SOURCE_DIR}/${path} DESTINATION ${folder})
  endforeach()
  execute_process(
    COMMAND tar --sort=name --mtime=@${SOURCE_DATE_EPOCH} --owner=0
            --group=0 --numeric-owner -cf - ${NAME}
    COMMAND gzip -9n
    WORKING_DIRECTORY ${staging}
    OUTPUT_FILE ${tarball}
    RESULT_VARIABLE failed)
  file(REMOVE_RECURSE ${staging})
  if(failed)
    message(FATAL_ERROR "tar failed")
  endif()
endif()
message(STATUS "made ${tarball}")
