# SPDX-License-Identifier: MIT
# `cpack` in the build folder makes a source tarball and Debian packages: the
# runtime package with the shared object, and a -dev package, depending on
# it, with all that is needed to build against tav.
set(CPACK_PACKAGE_NAME tav)
set(CPACK_PACKAGE_VENDOR "the tav authors")
set(CPACK_PACKAGE_CONTACT "the tav authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME tav-${PROJECT_VERSION})
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/\\\\.cache/")
# The install runs with DESTDIR, so that what is installed names the real
# prefix, not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the tav authors")
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
# The C library the shared object needs, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libtav${TAV_SOVERSION})
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "${PROJECT_DESCRIPTION}: shared library
tav is a small C stream library with an error report, _TAV_perror, and the
formatted writer, message lookup and standard-error stream around it. This
package holds the shared library.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtav-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "libtav${TAV_SOVERSION} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "${PROJECT_DESCRIPTION}: development files
tav is a small C stream library with an error report, _TAV_perror, and the
formatted writer, message lookup and standard-error stream around it. This
package holds the headers, the CMake and pkg-config files and the manual
pages.")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "the shared library")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "headers, package files, manuals")
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Runtime)

include(CPack)
