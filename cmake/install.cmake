# SPDX-License-Identifier: MIT
# Installs tav in two components: Runtime, the shared object with its soname
# link and the licence; Development, the headers, the development link, the
# static library, the CMake package giving tav::tav, the pkg-config file and
# the manual pages.
#
# Each install leaves a record in the build folder of what it installed and
# which folders it created, and tav_uninstall.cmake there (the uninstall
# target, at the top level) undoes it, DESTDIR and components included.
include(CMakePackageConfigHelpers)

set(TAV_INSTALL_CMAKEDIR
    ${CMAKE_INSTALL_LIBDIR}/cmake/tav
    CACHE STRING "Where the CMake package files of tav are installed")

set(tav_install_folders
    ${CMAKE_INSTALL_LIBDIR} ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    ${TAV_INSTALL_CMAKEDIR} ${CMAKE_INSTALL_INCLUDEDIR}/tav
    ${CMAKE_INSTALL_MANDIR}/man3 ${CMAKE_INSTALL_MANDIR}/man7
    ${CMAKE_INSTALL_DOCDIR} ${CMAKE_INSTALL_BINDIR})
set(tav_record_dir ${PROJECT_BINARY_DIR}/install_records)
function(tav_install_record step)
  foreach(component Runtime Development)
    install(
      CODE "set(TAV_INSTALL_STEP ${step})
  set(TAV_INSTALL_FOLDERS \"${tav_install_folders}\")
  set(TAV_RECORD_DIR \"${tav_record_dir}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/install_record.cmake\")"
      COMPONENT ${component})
  endforeach()
endfunction()
tav_install_record(begin)
file(
  WRITE ${PROJECT_BINARY_DIR}/tav_uninstall.cmake
  "# Undoes an install from this build folder: see ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake
set(TAV_DEFAULT_PREFIX \"${CMAKE_INSTALL_PREFIX}\")
set(TAV_RECORD_DIR \"${tav_record_dir}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake\")
")
if(TAV_IS_TOP_LEVEL)
  add_custom_target(uninstall COMMAND ${CMAKE_COMMAND} -P
                                      ${PROJECT_BINARY_DIR}/tav_uninstall.cmake)
endif()

install(
  TARGETS tav
  EXPORT tavTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          COMPONENT Runtime
          NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Runtime)

install(
  DIRECTORY include/tav
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT Development)
install(
  FILES ${PROJECT_BINARY_DIR}/include/tav/version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tav
  COMPONENT Development)
install(
  EXPORT tavTargets
  NAMESPACE tav::
  DESTINATION ${TAV_INSTALL_CMAKEDIR}
  COMPONENT Development)

if(TAV_SINGLE_THREADED)
  set(TAV_NEEDS_THREADS FALSE)
else()
  set(TAV_NEEDS_THREADS TRUE)
endif()
configure_package_config_file(
  cmake/tavConfig.cmake.in ${PROJECT_BINARY_DIR}/tavConfig.cmake
  INSTALL_DESTINATION ${TAV_INSTALL_CMAKEDIR})
# Before 1.0 a minor release may change the interface, as the soname says.
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/tavConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(
  FILES ${PROJECT_BINARY_DIR}/tavConfig.cmake
        ${PROJECT_BINARY_DIR}/tavConfigVersion.cmake
  DESTINATION ${TAV_INSTALL_CMAKEDIR}
  COMPONENT Development)

# The pkg-config file names the prefix it is installed into, taken when it
# is installed, so that `cmake --install --prefix` is honoured and the flags
# it gives are plain paths. A moved tree is found with
# `pkg-config --define-prefix`.
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(TAV_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(TAV_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
# What a program that links the static library needs besides it: the
# threads library, or on Windows the system's synchronization API and the
# definition that tells the headers the names are not a DLL's.
if(WIN32)
  set(TAV_PC_LIBS_PRIVATE "-lsynchronization")
  if(BUILD_SHARED_LIBS)
    set(TAV_PC_CFLAGS "")
  else()
    set(TAV_PC_CFLAGS " -DTAV_STATIC")
  endif()
else()
  set(TAV_PC_LIBS_PRIVATE "${CMAKE_THREAD_LIBS_INIT}")
  set(TAV_PC_CFLAGS "")
endif()
# No Libs.private line where nothing is needed (glibc 2.34 and later, musl:
# the threads are the C library's).
if(TAV_PC_LIBS_PRIVATE)
  set(TAV_PC_LIBS_PRIVATE_LINE "\nLibs.private: ${TAV_PC_LIBS_PRIVATE}")
else()
  set(TAV_PC_LIBS_PRIVATE_LINE "")
endif()
set(TAV_PC_PREFIX "@TAV_INSTALLED_PREFIX@") # filled in at install time
configure_file(cmake/tav.pc.in ${PROJECT_BINARY_DIR}/tav.pc.in @ONLY)
set(tav_pc_destination ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(NOT IS_ABSOLUTE "${tav_pc_destination}")
  set(tav_pc_destination "\${CMAKE_INSTALL_PREFIX}/${tav_pc_destination}")
endif()
# Made in a folder of its own for each destination, so that installs into
# two prefixes at once do not meet.
install(
  CODE "set(TAV_INSTALLED_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  string(MD5 tav_pc_key \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(tav_pc_file \"${PROJECT_BINARY_DIR}/pkgconfig/\${tav_pc_key}/tav.pc\")
  configure_file(\"${PROJECT_BINARY_DIR}/tav.pc.in\" \"\${tav_pc_file}\" @ONLY)
  file(INSTALL DESTINATION \"${tav_pc_destination}\" TYPE FILE
       FILES \"\${tav_pc_file}\")"
  COMPONENT Development)

install(
  DIRECTORY man/man3 man/man7
  DESTINATION ${CMAKE_INSTALL_MANDIR}
  COMPONENT Development)

tav_install_record(end)
