# Installs the library, its headers and manual pages, a CMake package giving
# the imported target tav::tav, and a pkg-config file.
include(CMakePackageConfigHelpers)

set(TAV_INSTALL_CMAKEDIR
    ${CMAKE_INSTALL_LIBDIR}/cmake/tav
    CACHE STRING "Where the CMake package files of tav are installed")

install(
  TARGETS tav
  EXPORT tavTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY include/tav DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(
  EXPORT tavTargets
  NAMESPACE tav::
  DESTINATION ${TAV_INSTALL_CMAKEDIR})

configure_package_config_file(
  cmake/tavConfig.cmake.in ${PROJECT_BINARY_DIR}/tavConfig.cmake
  INSTALL_DESTINATION ${TAV_INSTALL_CMAKEDIR})
# Before 1.0 a minor release may change the interface.
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/tavConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tavConfig.cmake
              ${PROJECT_BINARY_DIR}/tavConfigVersion.cmake
        DESTINATION ${TAV_INSTALL_CMAKEDIR})

# The pkg-config file finds the prefix from where it lies itself, so that it
# stays right under `cmake --install --prefix` and in a moved tree.
set(TAV_PC_INSTALLDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${TAV_PC_INSTALLDIR}")
  set(TAV_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH tav_pc_up /prefix/${TAV_PC_INSTALLDIR} /prefix)
  string(REGEX REPLACE "/$" "" tav_pc_up "${tav_pc_up}")
  set(TAV_PC_PREFIX "\${pcfiledir}/${tav_pc_up}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(TAV_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(TAV_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
set(TAV_PC_LIBS_PRIVATE "${CMAKE_THREAD_LIBS_INIT}")
configure_file(cmake/tav.pc.in ${PROJECT_BINARY_DIR}/tav.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tav.pc DESTINATION ${TAV_PC_INSTALLDIR})

install(DIRECTORY man/man3 DESTINATION ${CMAKE_INSTALL_MANDIR})
