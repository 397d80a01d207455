# SPDX-License-Identifier: MIT
# Included by the install (cmake_install.cmake) before its first file and
# after its last: notes the folders the install is about to create, then
# writes what it installed, DESTDIR included, to a record in the build
# folder that uninstall.cmake undoes. A record is kept for each component
# (or "all") and each destination, so that undoing one install never
# touches another's files.
#
# TAV_INSTALL_STEP is "begin" or "end"; TAV_INSTALL_FOLDERS the folders the
# install puts files in, relative to the prefix or absolute; TAV_RECORD_DIR
# where the records go.

set(tav_destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
if(CMAKE_INSTALL_COMPONENT)
  set(tav_record_name ${CMAKE_INSTALL_COMPONENT})
else()
  set(tav_record_name all)
endif()
string(MD5 tav_record_key "${tav_destination}")
set(tav_record
    "${TAV_RECORD_DIR}/${tav_record_name}-${tav_record_key}.cmake")

if(TAV_INSTALL_STEP STREQUAL "begin")
  # Each component's install begins with this; the first to run sees the
  # tree as it was.
  if(NOT DEFINED tav_created_folders)
    set(tav_created_folders "")
    foreach(tav_folder IN LISTS TAV_INSTALL_FOLDERS)
      if(NOT IS_ABSOLUTE "${tav_folder}")
        set(tav_folder "${CMAKE_INSTALL_PREFIX}/${tav_folder}")
      endif()
      set(tav_folder "$ENV{DESTDIR}${tav_folder}")
      while(NOT EXISTS "${tav_folder}")
        list(APPEND tav_created_folders "${tav_folder}")
        get_filename_component(tav_folder "${tav_folder}" DIRECTORY)
      endwhile()
    endforeach()
    list(REMOVE_DUPLICATES tav_created_folders)
  endif()
else()
  set(tav_installed_files "")
  foreach(tav_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    list(APPEND tav_installed_files "$ENV{DESTDIR}${tav_file}")
  endforeach()
  file(MAKE_DIRECTORY "${TAV_RECORD_DIR}")
  file(
    WRITE "${tav_record}"
    "# Written by the install into ${tav_destination}.
set(tav_installed_files [==[${tav_installed_files}]==])
set(tav_created_folders [==[${tav_created_folders}]==])
")
endif()
