#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds tav afresh as a distribution would, into /usr, and packs it with
# cpack. lintian finds no error and no warning in the packages. The runtime
# package holds the stripped shared object in the multiarch folder, under its
# soname, with shlibs, symbols and an ldconfig trigger in place of maintainer
# scripts; its -dbgsym package holds the debug information, found by the
# build id. The -dev package holds the headers, package files and compressed
# manuals. Each package has its doc folder. A program linked against the
# library gets a dependency on the runtime package from dpkg-shlibdeps. And
# the runtime package of another minor version holds none of the same files,
# so the two install side by side.
set -eu
source_dir=$1
compiler=$2
generator=$3
soversion=$4
for tool in dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is not installed: packages not checked"
    exit 0
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
  echo "$*"
  status=1
}

# Builds the tree in $1 into $2 and packs it.
pack() {
  cmake -S "$1" -B "$2" -G "$generator" -DCMAKE_C_COMPILER="$compiler" \
    -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAV_BUILD_TESTS=OFF -DTAV_BUILD_EXAMPLES=OFF >"$work/log" 2>&1 &&
    cmake --build "$2" >>"$work/log" 2>&1 &&
    (cd "$2" && cpack >>"$work/log" 2>&1) ||
    { cat "$work/log"; exit 1; }
}
pack "$source_dir" "$work/build"

runtime=$(ls "$work"/build/libtav"$soversion"_*.deb)
debug=$(ls "$work"/build/libtav"$soversion"-dbgsym_*.ddeb)
dev=$(ls "$work"/build/libtav-dev_*.deb)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null ||
  "$compiler" -print-multiarch)
libdir=/usr/lib/$multiarch

if command -v lintian >/dev/null 2>&1; then
  findings=$(lintian --fail-on none "$runtime" "$dev" 2>&1 |
    grep -E '^[EW]: ' || true)
  [ -z "$findings" ] || fail "lintian: $findings"
else
  echo "lintian is not installed: packages not linted"
fi

contents() { dpkg-deb -c "$1" | awk '{ print $6 }' | sed 's|^\./|/|'; }
has() { # package, path pattern
  contents "$1" | grep -qE "$2" || fail "$(basename "$1") lacks $2"
}
lacks() {
  contents "$1" | grep -qE "$2" && fail "$(basename "$1") holds $2"
  return 0
}
has "$runtime" "^$libdir/libtav\.so\.$soversion\.[0-9]+$"
has "$runtime" "^$libdir/libtav\.so\.$soversion$"
has "$runtime" "^/usr/share/doc/libtav$soversion/copyright$"
has "$runtime" "^/usr/share/doc/libtav$soversion/changelog\.Debian\.gz$"
lacks "$runtime" "include|\.pc$|man3|libtav\.so$|^/usr/share/doc/tav"
has "$dev" "^/usr/include/tav/stdio\.h$"
has "$dev" "^/usr/include/tav/version\.h$"
has "$dev" "^$libdir/libtav\.so$"
has "$dev" "^$libdir/cmake/tav/tavConfig\.cmake$"
has "$dev" "^$libdir/pkgconfig/tav\.pc$"
has "$dev" "^/usr/share/man/man3/_TAV_perror\.3\.gz$"
has "$dev" "^/usr/share/man/man3/_TAV_FILE\.3\.gz$"
has "$dev" "^/usr/share/man/man7/tav\.7\.gz$"
has "$dev" "^/usr/share/doc/libtav-dev/copyright$"
lacks "$dev" "libtav\.so\.[0-9]|\.[37]$"

mkdir "$work/control"
dpkg-deb -e "$runtime" "$work/control"
ls "$work/control" | grep -qE '^(preinst|postinst|prerm|postrm)$' &&
  fail "the runtime package has maintainer scripts: $(ls "$work/control")"
grep -qx 'activate-noawait ldconfig' "$work/control/triggers" ||
  fail "the runtime package has no ldconfig trigger"
grep -qx "libtav $soversion libtav$soversion (>= [0-9.]*)" \
  "$work/control/shlibs" || fail "shlibs: $(cat "$work/control/shlibs")"
grep -q "^ _TAV_perror@TAV_$soversion " "$work/control/symbols" ||
  fail "symbols: $(cat "$work/control/symbols")"
[ "$(dpkg-deb -f "$runtime" Multi-Arch)" = same ] ||
  fail "the runtime package is not Multi-Arch: same"
dpkg-deb -f "$runtime" Depends | grep -q 'libc6' ||
  fail "the runtime package does not depend on the C library"
dpkg-deb -f "$dev" Depends | grep -q "libtav$soversion" ||
  fail "the -dev package does not depend on the runtime package"

# Stripped, with its debug information in the -dbgsym package under the
# build id.
mkdir "$work/runtime" "$work/debug" "$work/dev"
dpkg-deb -x "$runtime" "$work/runtime"
dpkg-deb -x "$debug" "$work/debug"
dpkg-deb -x "$dev" "$work/dev"
object=$(ls "$work"/runtime/"$libdir"/libtav.so.*.*.*)
readelf -S "$object" | grep -qE '\.(symtab|debug_info)' &&
  fail "the runtime package's shared object is not stripped"
build_id=$(readelf -n "$object" | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p')
debug_file=$work/debug/usr/lib/debug/.build-id/$(echo "$build_id" |
  cut -c1-2)/$(echo "$build_id" | cut -c3-).debug
if [ -f "$debug_file" ]; then
  readelf -S "$debug_file" | grep -q '\.debug_info' ||
    fail "the debug file holds no debug information"
else
  fail "no debug file for build id '$build_id' in $(basename "$debug")"
fi
grep -qx 'prefix=/usr' "$work/dev/$libdir/pkgconfig/tav.pc" ||
  fail "tav.pc in the -dev package does not name /usr"

# A program built against the packages depends on the runtime package.
consumer=$work/consumer
mkdir -p "$consumer/debian"
printf 'Source: consumer\n\nPackage: consumer\nArchitecture: any\n' \
  >"$consumer/debian/control"
"$compiler" -o "$consumer/app" "$source_dir/tests/install/consumer.c" \
  -I"$work/dev/usr/include" -L"$work/runtime/$libdir" \
  -l:libtav.so."$soversion"
# It finds the library in the runtime package as built, as in a package
# build of its own.
built=$consumer/debian/libtav$soversion
mkdir -p "$built"
dpkg-deb -R "$runtime" "$built"
depends=$(cd "$consumer" && dpkg-shlibdeps -O -S"$built" app \
  2>"$work/shlibdeps.log" || true)
printf '%s\n' "$depends" | grep -q "libtav$soversion (>= " ||
  fail "dpkg-shlibdeps of a consumer: '$depends' $(cat "$work/shlibdeps.log")"

# The packages unpacked into a root of their own, as a cross build's
# sysroot holds them: PKG_CONFIG_SYSROOT_DIR puts the root before the
# package file's absolute paths, and a consumer builds with those flags
# alone. (--define-prefix does not fit this layout: tav.pc sits three
# folders below its prefix.)
unpacked=$work/unpacked
mkdir "$unpacked"
dpkg-deb -x "$runtime" "$unpacked"
dpkg-deb -x "$dev" "$unpacked"
if flags=$(PKG_CONFIG_SYSROOT_DIR=$unpacked \
  PKG_CONFIG_LIBDIR=$unpacked$libdir/pkgconfig pkg-config --cflags --libs tav); then
  # shellcheck disable=SC2086 # the flags are words
  "$compiler" -o "$work/sysroot-consumer" \
    "$source_dir/tests/install/consumer.c" $flags ||
    fail "a consumer did not build with: $flags"
  reported=$(LD_LIBRARY_PATH=$unpacked$libdir "$work/sysroot-consumer" 2>&1)
  [ "$reported" = "consumer:No such file or directory" ] ||
    fail "a consumer built with PKG_CONFIG_SYSROOT_DIR's flags ($flags) reported '$reported'"
else
  fail "pkg-config found no tav in the unpacked packages"
fi

# The runtime package of the next minor version beside this one.
copy=$work/next
mkdir "$copy"
(cd "$source_dir" && cp -R CMakeLists.txt LICENSE README.md cmake include \
  man src "$copy")
next_minor=$((${soversion#*.} + 1))
next=${soversion%%.*}.$next_minor
sed -i "s/^  VERSION [0-9.]*$/  VERSION $next.0/" "$copy/CMakeLists.txt"
sed -i "s/^TAV_$soversion {/TAV_$next {/" "$copy/src/tav.map"
pack "$copy" "$work/next-build"
next_runtime=$(ls "$work"/next-build/libtav"$next"_*.deb)
shared=$(contents "$runtime" | grep -v '/$' | sort >"$work/a" &&
  contents "$next_runtime" | grep -v '/$' | sort >"$work/b" &&
  comm -12 "$work/a" "$work/b")
[ -z "$shared" ] || fail "libtav$soversion and libtav$next both hold: $shared"

# Installed side by side into a root of their own, and removed leaving
# nothing behind: no file, no package in state rc.
if [ "$(id -u)" = 0 ]; then
  root=$work/root
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
  dpkg --root="$root" --force-depends -i "$runtime" "$dev" "$next_runtime" \
    >"$work/dpkg.log" 2>&1 || fail "dpkg -i: $(cat "$work/dpkg.log")"
  installed=$(dpkg --root="$root" -l 'libtav*' 2>/dev/null | grep -c '^ii' || true)
  [ "$installed" = 3 ] || fail "$installed of 3 packages installed side by side"
  dpkg --root="$root" -r libtav-dev "libtav$soversion" "libtav$next" \
    >"$work/dpkg.log" 2>&1 || fail "dpkg -r: $(cat "$work/dpkg.log")"
  left=$(dpkg --root="$root" -l 'libtav*' 2>/dev/null | grep -E '^[a-z]{2} ' || true)
  [ -z "$left" ] || fail "left after dpkg -r: $left"
  files=$(cd "$root" && find . -path ./var -prune -o -print | grep -vx '\.' || true)
  [ -z "$files" ] || fail "files left after dpkg -r: $files"
else
  echo "not root: the packages are not installed with dpkg --root"
fi

[ "$status" = 0 ] && echo "packages: $(basename "$runtime") $(basename "$debug") $(basename "$dev") $(basename "$next_runtime")"
exit "$status"
