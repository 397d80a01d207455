#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds tav afresh and packs it with cpack: the runtime package holds the
# shared object under its soname and the licence and depends on the C
# library; the -dev package holds the headers, the package files and the
# manuals and depends on the runtime; the source tarball holds the sources
# and no build output.
set -eu
source_dir=$1
compiler=$2
generator=$3
soversion=$4
if ! command -v dpkg-deb >/dev/null 2>&1; then
  echo "dpkg-deb is not installed: packages not checked"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
  echo "$*"
  status=1
}

cmake -S "$source_dir" -B "$work/build" -G "$generator" \
  -DCMAKE_C_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=Release \
  -DTAV_BUILD_TESTS=OFF -DTAV_BUILD_EXAMPLES=OFF >"$work/log" 2>&1 &&
  cmake --build "$work/build" >>"$work/log" 2>&1 &&
  (cd "$work/build" && cpack >>"$work/log" 2>&1 &&
    cpack --config CPackSourceConfig.cmake >>"$work/log" 2>&1) ||
  { cat "$work/log"; exit 1; }

runtime=$(ls "$work"/build/libtav"$soversion"_*.deb)
dev=$(ls "$work"/build/libtav-dev_*.deb)
contents() { dpkg-deb -c "$1" | awk '{ print $6 }' | sed 's|^\./|/|'; }
has() { # package, path pattern
  contents "$1" | grep -qE "$2" || fail "$(basename "$1") lacks $2"
}
lacks() {
  contents "$1" | grep -qE "$2" && fail "$(basename "$1") holds $2"
  return 0
}
has "$runtime" "^/usr/lib/[^ ]*libtav\.so\.$soversion\.[0-9]+$"
has "$runtime" "^/usr/lib/[^ ]*libtav\.so\.$soversion$"
has "$runtime" "^/usr/share/doc/tav/LICENSE$"
lacks "$runtime" "include|\.pc$|man3|libtav\.so$"
has "$dev" "^/usr/include/tav/stdio\.h$"
has "$dev" "^/usr/include/tav/version\.h$"
has "$dev" "^/usr/lib/[^ ]*libtav\.so$"
has "$dev" "^/usr/lib/[^ ]*cmake/tav/tavConfig\.cmake$"
has "$dev" "^/usr/lib/[^ ]*pkgconfig/tav\.pc$"
has "$dev" "^/usr/share/man/man3/_TAV_perror\.3"
lacks "$dev" "libtav\.so\.[0-9]"

dpkg-deb -f "$runtime" Depends | grep -q 'libc6' ||
  fail "the runtime package does not depend on the C library"
dpkg-deb -f "$dev" Depends | grep -q "libtav$soversion" ||
  fail "the -dev package does not depend on the runtime package"
for field in Version Maintainer Description; do
  [ -n "$(dpkg-deb -f "$runtime" "$field")" ] || fail "no $field field"
done
mkdir "$work/dev"
dpkg-deb -x "$dev" "$work/dev"
grep -qx 'prefix=/usr' "$(find "$work/dev" -name tav.pc)" ||
  fail "tav.pc in the -dev package does not name /usr"

tarball=$(ls "$work"/build/tav-*.tar.gz)
listing=$(tar -tzf "$tarball")
for file in LICENSE CMakeLists.txt src/perror.cpp include/tav/stdio.h; do
  printf '%s\n' "$listing" | grep -q "^tav-[^/]*/$file$" ||
    fail "the source tarball lacks $file"
done
printf '%s\n' "$listing" | grep -qE '/build/|/\.git/' &&
  fail "the source tarball holds build output or git's files"

[ "$status" = 0 ] && echo "packages: $(basename "$runtime") $(basename "$dev") $(basename "$tarball")"
exit "$status"
