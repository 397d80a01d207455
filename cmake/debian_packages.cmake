# SPDX-License-Identifier: MIT
# Run by cpack once it has installed each component into its staging folder:
# makes the Debian packages from them with dpkg-deb, laid out as Debian's
# policy and lintian expect. Every timestamp is SOURCE_DATE_EPOCH's, so the
# same commit gives the same packages wherever and whenever it is built.
cmake_minimum_required(VERSION 3.20)

function(run)
  execute_process(
    COMMAND ${ARGN}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${error}${output}")
  endif()
  string(STRIP "${output}" output)
  set(run_output
      "${output}"
      PARENT_SCOPE)
endfunction()

set(version ${CPACK_PACKAGE_VERSION}-${CPACK_TAV_RELEASE})
set(runtime libtav${CPACK_TAV_SOVERSION})
set(prefix ${CPACK_PACKAGING_INSTALL_PREFIX})
if(NOT prefix STREQUAL "/usr" OR NOT CPACK_TAV_LIBRARY_ARCHITECTURE
   OR NOT CPACK_TAV_LIBDIR STREQUAL "lib/${CPACK_TAV_LIBRARY_ARCHITECTURE}")
  message(
    FATAL_ERROR
      "Debian packages install into /usr, with the library in the "
      "multiarch folder: configure with -DCMAKE_INSTALL_PREFIX=/usr (the "
      "package preset does), not ${prefix} with lib folder ${CPACK_TAV_LIBDIR}")
endif()
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_TAV_SOURCE_DATE_EPOCH})
run(dpkg --print-architecture)
set(architecture ${run_output})
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)

set(summary "small C stream library with an error report")
set(about
    " tav is a small C stream library with an error report, _TAV_perror, and
 the formatted writer, message lookup and standard-error stream around it.")

# Texts each package's doc folder holds, with its changelog.
file(READ ${CPACK_TAV_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${licence}")
set(holders "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" licence_terms
                     "${licence}")
string(STRIP "${licence_terms}" licence_terms)
string(REGEX REPLACE "\n\n" "\n.\n" licence_terms "${licence_terms}")
string(REGEX REPLACE "\n" "\n " licence_terms "${licence_terms}")
set(copyright
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: tav
Upstream-Contact: ${CPACK_TAV_MAINTAINER}
Source: ${CPACK_TAV_HOMEPAGE}

Files: *
Copyright: ${holders}
License: Expat
 ${licence_terms}
")

# Writes the doc folder of package into root, copyright and changelog, and
# the one lintian override: these packages are not uploads to Debian, so
# their first changelog entry has no bug asking for them to close.
function(write_docs root package)
  set(docs ${root}/usr/share/doc/${package})
  file(MAKE_DIRECTORY ${docs})
  file(WRITE ${root}/usr/share/lintian/overrides/${package}
       "${package}: initial-upload-closes-no-bugs\n")
  file(WRITE ${docs}/copyright "${copyright}")
  file(
    WRITE ${docs}/changelog.Debian
    "${package} (${version}) unstable; urgency=medium

  * Packaged from tav ${CPACK_PACKAGE_VERSION}; its changes are in
    CHANGELOG.md of the sources.

 -- ${CPACK_TAV_MAINTAINER}  ${changelog_date}
")
  run(gzip -9n ${docs}/changelog.Debian)
endfunction()

# Manual pages compressed, and links to them made links to the compressed.
function(compress_manuals root)
  file(GLOB_RECURSE pages LIST_DIRECTORIES false ${root}/usr/share/man/*)
  foreach(page IN LISTS pages)
    if(IS_SYMLINK ${page})
      file(READ_SYMLINK ${page} target)
      file(REMOVE ${page})
      file(CREATE_LINK ${target}.gz ${page}.gz SYMBOLIC)
    else()
      run(gzip -9n ${page})
    endif()
  endforeach()
endfunction()

# Owner and mode as Debian's policy has them: dpkg-deb makes root the owner.
function(set_modes root)
  file(GLOB_RECURSE files LIST_DIRECTORIES true ${root}/*)
  foreach(file IN LISTS files)
    if(IS_SYMLINK ${file})
      continue()
    elseif(IS_DIRECTORY ${file})
      file(CHMOD ${file} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
           GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    else()
      file(CHMOD ${file} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
           WORLD_READ)
    endif()
  endforeach()
endfunction()

# Writes control and md5sums into root/DEBIAN and packs root as file.
function(pack root file)
  set_modes(${root})
  file(
    GLOB_RECURSE contents
    LIST_DIRECTORIES false
    RELATIVE ${root}
    ${root}/*)
  list(FILTER contents EXCLUDE REGEX "^DEBIAN/")
  list(SORT contents)
  set(md5sums "")
  set(size 0)
  foreach(path IN LISTS contents)
    if(NOT IS_SYMLINK ${root}/${path})
      file(MD5 ${root}/${path} sum)
      string(APPEND md5sums "${sum}  ${path}\n")
      file(SIZE ${root}/${path} bytes)
      math(EXPR size "${size} + (${bytes} + 1023) / 1024")
    endif()
  endforeach()
  file(MAKE_DIRECTORY ${root}/DEBIAN)
  file(WRITE ${root}/DEBIAN/md5sums "${md5sums}")
  file(WRITE ${root}/DEBIAN/control "${control}Installed-Size: ${size}\n")
  set_modes(${root}/DEBIAN)
  run(dpkg-deb --root-owner-group -Zxz --build ${root} ${file})
  list(APPEND built ${file})
  set(built
      ${built}
      PARENT_SCOPE)
endfunction()

set(stage ${CPACK_TEMPORARY_DIRECTORY})
set(built "")

# The runtime package: the stripped shared object under its soname, found by
# ldconfig's trigger, with shlibs and symbols for the packages built on it.
set(root ${stage}/Runtime)
file(GLOB objects ${root}${prefix}/${CPACK_TAV_LIBDIR}/libtav.so.*.*.*)
list(LENGTH objects count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "the runtime holds no one shared object: ${objects}")
endif()
set(object ${objects})
# The licence is in the copyright file of each package's own doc folder.
file(REMOVE_RECURSE ${root}/usr/share/doc/tav)
run(${CPACK_TAV_READELF} --notes ${object})
string(REGEX MATCH "Build ID: ([0-9a-f]+)" _ "${run_output}")
set(build_id ${CMAKE_MATCH_1})
if(NOT build_id)
  message(FATAL_ERROR "${object} has no build id for its debug package")
endif()
string(SUBSTRING ${build_id} 0 2 id_head)
string(SUBSTRING ${build_id} 2 -1 id_tail)
set(debug_root ${stage}/Runtime-dbgsym)
set(debug_file ${debug_root}/usr/lib/debug/.build-id/${id_head}/${id_tail}.debug)
get_filename_component(debug_folder ${debug_file} DIRECTORY)
file(MAKE_DIRECTORY ${debug_folder})
run(${CPACK_TAV_OBJCOPY} --only-keep-debug --compress-debug-sections
    ${object} ${debug_file})
run(${CPACK_TAV_STRIP} --remove-section=.comment --remove-section=.note
    --strip-unneeded ${object})

# The symbols each name needs, from the node each is exported under: a name
# of node TAV_X.Y came with X.Y.0.
run(${CPACK_TAV_READELF} --dyn-syms --wide ${object})
string(REGEX MATCHALL "[^ \n]+@+TAV_[0-9.]+" exports "${run_output}")
list(SORT exports)
list(REMOVE_DUPLICATES exports)
run(${CPACK_TAV_READELF} --dynamic ${object})
string(REGEX MATCH "\\(SONAME\\)[^[]*\\[(libtav\\.so\\.([0-9.]+))\\]" _ "${run_output}")
set(soname ${CMAKE_MATCH_1})
set(so_version ${CMAKE_MATCH_2})
set(symbols "${soname} ${runtime} #MINVER#\n* Build-Depends-Package: libtav-dev\n")
foreach(export IN LISTS exports)
  string(REGEX REPLACE "@+" "@" export "${export}")
  string(REGEX MATCH "TAV_([0-9.]+)$" _ "${export}")
  string(APPEND symbols " ${export} ${CMAKE_MATCH_1}.0\n")
endforeach()

set(work ${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps)
file(MAKE_DIRECTORY ${work}/debian)
file(WRITE ${work}/debian/control
     "Source: tav\n\nPackage: ${runtime}\nArchitecture: any\n")
execute_process(
  COMMAND dpkg-shlibdeps -O ${object}
  WORKING_DIRECTORY ${work}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE shlibdeps
  ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dpkg-shlibdeps: ${error}")
endif()
string(REGEX MATCH "shlibs:Depends=([^\n]*)" _ "${shlibdeps}")
set(runtime_depends "${CMAKE_MATCH_1}")

write_docs(${root} ${runtime})
file(MAKE_DIRECTORY ${root}/DEBIAN)
file(WRITE ${root}/DEBIAN/triggers "activate-noawait ldconfig\n")
file(WRITE ${root}/DEBIAN/shlibs
     "libtav ${so_version} ${runtime} (>= ${CPACK_PACKAGE_VERSION})\n")
file(WRITE ${root}/DEBIAN/symbols "${symbols}")
set(control
    "Package: ${runtime}
Source: tav
Version: ${version}
Architecture: ${architecture}
Multi-Arch: same
Maintainer: ${CPACK_TAV_MAINTAINER}
Depends: ${runtime_depends}
Section: libs
Priority: optional
Homepage: ${CPACK_TAV_HOMEPAGE}
Description: ${summary} - shared library
${about}
 .
 This package holds the shared library.
")
pack(${root} ${CPACK_TOPLEVEL_DIRECTORY}/${runtime}_${version}_${architecture}.deb)

# The debug information split from it, found by its build id.
file(MAKE_DIRECTORY ${debug_root}/usr/share/doc)
file(CREATE_LINK ${runtime} ${debug_root}/usr/share/doc/${runtime}-dbgsym
     SYMBOLIC)
set(control
    "Package: ${runtime}-dbgsym
Source: tav
Version: ${version}
Auto-Built-Package: debug-symbols
Architecture: ${architecture}
Multi-Arch: same
Maintainer: ${CPACK_TAV_MAINTAINER}
Depends: ${runtime} (= ${version})
Section: debug
Priority: optional
Homepage: ${CPACK_TAV_HOMEPAGE}
Description: debug symbols for ${runtime}
Build-Ids: ${build_id}
")
pack(${debug_root}
     ${CPACK_TOPLEVEL_DIRECTORY}/${runtime}-dbgsym_${version}_${architecture}.ddeb)

# The development package: headers, the development link, the CMake and
# pkg-config files, and the manuals.
set(root ${stage}/Development)
compress_manuals(${root})
write_docs(${root} libtav-dev)
set(control
    "Package: libtav-dev
Source: tav
Version: ${version}
Architecture: ${architecture}
Multi-Arch: same
Maintainer: ${CPACK_TAV_MAINTAINER}
Depends: ${runtime} (= ${version})
Section: libdevel
Priority: optional
Homepage: ${CPACK_TAV_HOMEPAGE}
Description: ${summary} - development files
${about}
 .
 This package holds the headers, the CMake and pkg-config files and the
 manual pages.
")
pack(${root} ${CPACK_TOPLEVEL_DIRECTORY}/libtav-dev_${version}_${architecture}.deb)

set(CPACK_EXTERNAL_BUILT_PACKAGES ${built})
