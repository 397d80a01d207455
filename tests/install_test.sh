#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the built library into a temporary prefix and checks what lands
# there; builds the consumer against it through find_package and through
# pkg-config, and checks the line each one reports; installs the runtime
# component alone and runs the consumer on it; and moves the prefix and
# builds against it again.
set -eu
build_dir=$1
source_dir=$2
compiler=$3
generator=$4
soversion=$5
c_flags=${6:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
expected="consumer:No such file or directory"
status=0
fail() {
  echo "$*"
  status=1
}

check() { # how, output
  if [ "$2" = "$expected" ]; then
    echo "$1: ok"
  else
    fail "$1: expected '$expected', got '$2'"
  fi
}

cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log"
libdir=$(dirname "$(find "$prefix" -name 'libtav.*' | head -n 1)")
shared=no
[ -e "$libdir/libtav.so" ] && shared=yes

# A shared build installs libtav.so.<major>.<minor>.<patch>, named by its
# soname, and the usual links to it.
if [ "$shared" = yes ]; then
  soname=$(find "$prefix" -name 'libtav.so.*.*.*' -exec readelf -d {} \; |
    sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  if [ "$soname" = "libtav.so.$soversion" ]; then
    echo "soname: $soname"
  else
    fail "soname: expected libtav.so.$soversion, got '$soname'"
  fi
  [ -n "$(find "$prefix" -name "$soname")" ] || fail "no link named $soname"
fi
for file in include/tav/stdio.h include/tav/version.h share/doc/tav/LICENSE \
  share/man/man3/_TAV_perror.3 share/man/man3/_TAV_stderr_.3; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done
if command -v man >/dev/null 2>&1; then
  # The stream's type finds the stream's page; the library's name, tav(7).
  for page in 3:_TAV_perror 3:_TAV_fprintf 3:_TAV_vfprintf 3:_TAV_stderr_ 3:_TAV_FILE \
    3:_TAV_snprintf 3:_TAV_vsnprintf 3:_TAV_fdopen 3:_TAV_fclose \
    3:_TAV_warn 3:_TAV_warnx 3:_TAV_setprogname 3:_TAV_err 3:_TAV_errx 3:_TAV_error \
    3:_TAV_strerror 3:_TAV_version_number 3:__errno 7:tav; do
    MANWIDTH=80 man -M "$prefix/share/man" "${page%%:*}" "${page#*:}" 2>&1 |
      grep -q '^NAME' ||
      fail "man -M $prefix/share/man ${page%%:*} ${page#*:} does not show the page"
  done
fi

cmake -S "$source_dir/tests/install" -B "$work/cmake" -G "$generator" \
  -DCMAKE_C_COMPILER="$compiler" -DCMAKE_C_FLAGS="$c_flags" \
  -DCMAKE_PREFIX_PATH="$prefix" \
  >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; exit 1; }
cmake --build "$work/cmake" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; exit 1; }
check "find_package(tav)" "$("$work/cmake/consumer" 2>&1)"

# The flags are plain paths into the prefix.
pc_dir=$libdir/pkgconfig
PKG_CONFIG_PATH=$pc_dir pkg-config --validate tav || fail "tav.pc is not valid"
# Every field has a value: an empty one is a line of nothing.
if grep -E '^[A-Za-z.]+:[[:space:]]*$' "$pc_dir/tav.pc"; then
  fail "tav.pc has an empty field"
fi
cflags=$(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags tav | sed 's/ *$//')
libs=$(PKG_CONFIG_PATH=$pc_dir pkg-config --libs tav | sed 's/ *$//')
[ "$cflags" = "-I$prefix/include" ] || fail "pkg-config --cflags: $cflags"
[ "$libs" = "-L$libdir -ltav" ] || fail "pkg-config --libs: $libs"
static_libs=$(PKG_CONFIG_PATH=$pc_dir pkg-config --static --libs tav)
# shellcheck disable=SC2086 # the flags are words
"$compiler" $c_flags -o "$work/pc-consumer" "$source_dir/tests/install/consumer.c" \
  $cflags $static_libs
check "pkg-config" "$(LD_LIBRARY_PATH=$libdir "$work/pc-consumer" 2>&1)"

if [ "$shared" = yes ]; then
  runtime=$work/runtime
  cmake --install "$build_dir" --prefix "$runtime" --component Runtime \
    >"$work/runtime.log"
  libdir_rel=${libdir#"$prefix"/}
  full=$(cd "$libdir" && ls libtav.so.*.*.*)
  got=$(cd "$runtime" && find . \( -type f -o -type l \) | sort | tr '\n' ' ')
  want="./$libdir_rel/libtav.so.$soversion ./$libdir_rel/$full ./share/doc/tav/LICENSE "
  [ "$got" = "$want" ] || fail "runtime component: expected '$want', got '$got'"
  check "runtime component alone" \
    "$(LD_LIBRARY_PATH=$runtime/$libdir_rel "$work/pc-consumer" 2>&1)"
fi

# A moved tree is found with pkg-config --define-prefix.
mv "$prefix" "$work/moved"
moved_pc=$work/moved/${libdir#"$prefix"/}/pkgconfig
flags=$(PKG_CONFIG_PATH=$moved_pc pkg-config --define-prefix --cflags --libs tav)
# shellcheck disable=SC2086 # the flags are words
"$compiler" $c_flags -o "$work/moved-consumer" "$source_dir/tests/install/consumer.c" $flags
check "moved prefix" "$(LD_LIBRARY_PATH=$work/moved/${libdir#"$prefix"/} \
  "$work/moved-consumer" 2>&1)"

exit "$status"
