# SPDX-License-Identifier: MIT
# Undoes an install made from this build folder: removes the files it
# installed and the folders it created that are empty then, and nothing
# else. Give it what the install was given, DESTDIR in the environment and
# the same prefix and component:
#
#   DESTDIR=/stage cmake --install build --component Runtime
#   DESTDIR=/stage cmake -DCOMPONENT=Runtime -P build/tav_uninstall.cmake
#
# PREFIX defaults to the build's install prefix; no COMPONENT undoes an
# install of every component. An install that was not made, or was undone
# already, is reported and nothing is removed.
cmake_minimum_required(VERSION 3.20)

if(NOT DEFINED PREFIX)
  set(PREFIX "${TAV_DEFAULT_PREFIX}")
endif()
if(NOT COMPONENT)
  set(COMPONENT all)
endif()
set(destination "$ENV{DESTDIR}${PREFIX}")
string(MD5 key "${destination}")
set(record "${TAV_RECORD_DIR}/${COMPONENT}-${key}.cmake")
if(NOT EXISTS "${record}")
  message(FATAL_ERROR "no install of ${COMPONENT} into ${destination} from "
                      "this build folder to undo")
endif()
include("${record}")

foreach(file IN LISTS tav_installed_files)
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    file(REMOVE "${file}")
    message(STATUS "removed ${file}")
  endif()
endforeach()
# Deepest first, so that a folder's own folders are gone before it is seen.
# A folder this install made that another install into the same place still
# uses is handed to that install's record, to go when it is undone.
file(REMOVE "${record}")
file(GLOB others "${TAV_RECORD_DIR}/*-${key}.cmake")
list(SORT tav_created_folders)
list(REVERSE tav_created_folders)
foreach(folder IN LISTS tav_created_folders)
  if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}")
    file(GLOB left LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
    if(NOT left)
      file(REMOVE_RECURSE "${folder}")
      message(STATUS "removed ${folder}/")
    else()
      foreach(other IN LISTS others)
        file(APPEND "${other}"
             "list(APPEND tav_created_folders [==[${folder}]==])\n")
      endforeach()
    endif()
  endif()
endforeach()
