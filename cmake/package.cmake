# SPDX-License-Identifier: MIT
# `cpack` in the build folder makes the Debian packages: libtav<soversion>
# with the shared object, its -dbgsym package with the debug information
# split from it, and libtav-dev with all that is needed to build against tav.
# CPack installs each component into a staging folder and
# debian_packages.cmake packs it with dpkg-deb, as Debian's own tools lay a
# package out. `cpack --config CPackSourceConfig.cmake` makes a source
# tarball of the tree as it stands; the `dist` target makes the release
# tarball, of the committed files alone.
set(TAV_PACKAGE_MAINTAINER
    "tav maintainers <maintainers@tav.invalid>"
    CACHE STRING "The Maintainer of the Debian packages: a name and an address")
set(TAV_PACKAGE_HOMEPAGE
    "https://tav.invalid/"
    CACHE STRING "The Homepage of the Debian packages")
set(TAV_PACKAGE_RELEASE
    1
    CACHE STRING "The Debian revision of the packages")

set(CPACK_PACKAGE_NAME tav)
set(CPACK_PACKAGE_VENDOR "the tav authors")
set(CPACK_PACKAGE_CONTACT "${TAV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)

set(CPACK_GENERATOR External)
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_REQUESTED_VERSIONS 1.0)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/debian_packages.cmake)
set(CPACK_COMPONENTS_ALL Runtime Development)
# The install runs with DESTDIR, so that what is installed names the real
# prefix, not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "the shared library")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "headers, package files, manuals")
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Runtime)

# What debian_packages.cmake needs to know of the build.
set(CPACK_TAV_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_TAV_SOVERSION ${TAV_SOVERSION})
set(CPACK_TAV_LIBDIR ${CMAKE_INSTALL_LIBDIR})
set(CPACK_TAV_LIBRARY_ARCHITECTURE "${CMAKE_LIBRARY_ARCHITECTURE}")
set(CPACK_TAV_RELEASE ${TAV_PACKAGE_RELEASE})
set(CPACK_TAV_MAINTAINER "${TAV_PACKAGE_MAINTAINER}")
set(CPACK_TAV_HOMEPAGE "${TAV_PACKAGE_HOMEPAGE}")
set(CPACK_TAV_SOURCE_DATE_EPOCH "${TAV_SOURCE_DATE_EPOCH}")
set(CPACK_TAV_OBJCOPY "${CMAKE_OBJCOPY}")
set(CPACK_TAV_STRIP "${CMAKE_STRIP}")
set(CPACK_TAV_READELF "${CMAKE_READELF}")

# Sources as they stand in the tree, for a tree that is not a git checkout.
# The expressions are anchored at the source folder, so that a folder named
# build above it does not empty the tarball.
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" tav_source_pattern
                     "${PROJECT_SOURCE_DIR}")
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME tav-${PROJECT_VERSION}-tree)
set(CPACK_SOURCE_IGNORE_FILES "^${tav_source_pattern}/\\\\.git/"
    "^${tav_source_pattern}/build/" "^${tav_source_pattern}/\\\\.cache/")

include(CPack)

add_custom_target(
  dist
  COMMAND
    ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DNAME=tav-${PROJECT_VERSION} -DOUTPUT_DIR=${PROJECT_BINARY_DIR}
    -DSOURCE_DATE_EPOCH=${TAV_SOURCE_DATE_EPOCH} -P
    ${PROJECT_SOURCE_DIR}/cmake/dist.cmake
  VERBATIM)
