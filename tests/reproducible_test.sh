#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the same sources twice, from copies in two folders of different
# names and depths made a second apart: the shared object, the static
# library and the packages come out byte for byte the same.
set -eu
source_dir=$1
compiler=$2
generator=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
  echo "$*"
  status=1
}
packages=yes
command -v dpkg-deb >/dev/null 2>&1 || packages=no

build() { # tree, folder, shared or static
  shared=ON
  [ "$3" = static ] && shared=OFF
  cmake -S "$1" -B "$2" -G "$generator" -DCMAKE_C_COMPILER="$compiler" \
    -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_SHARED_LIBS=$shared \
    -DTAV_BUILD_TESTS=OFF -DTAV_BUILD_EXAMPLES=OFF >"$work/log" 2>&1 &&
    cmake --build "$2" >>"$work/log" 2>&1 ||
    { cat "$work/log"; exit 1; }
  if [ "$3" = shared ] && [ "$packages" = yes ]; then
    (cd "$2" && cpack >>"$work/log" 2>&1) || { cat "$work/log"; exit 1; }
  fi
}

for tree in "$work/one/tav" "$work/second/deeper/tav-copy"; do
  mkdir -p "$tree"
  (cd "$source_dir" && cp -R CMakeLists.txt LICENSE README.md cmake include \
    man src "$tree")
  [ -d "$source_dir/.git" ] && git -C "$source_dir" log -1 --format=%ct \
    >"$tree/cmake/commit_time"
  build "$tree" "$tree/build-shared" shared
  build "$tree" "$tree/build-static" static
  sleep 1
done

one=$work/one/tav
two=$work/second/deeper/tav-copy
compared=""
for file in build-shared/libtav.so.*.*.* build-static/libtav.a; do
  # shellcheck disable=SC2086
  first=$(ls "$one"/$file)
  name=${first#"$one"/}
  cmp "$first" "$two/$name" >/dev/null || fail "$name differs between the builds"
  compared="$compared $(basename "$name")"
done
if [ "$packages" = yes ]; then
  for first in "$one"/build-shared/*.deb "$one"/build-shared/*.ddeb; do
    name=${first#"$one"/}
    cmp "$first" "$two/$name" >/dev/null || fail "$name differs between the builds"
    compared="$compared $(basename "$name")"
  done
else
  echo "dpkg-deb is not installed: packages not compared"
fi
[ "$status" = 0 ] && echo "the same bytes from both builds:$compared"
exit "$status"
