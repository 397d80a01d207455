#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds a parent project that takes tav in by add_subdirectory and by
# FetchContent from this source tree: the parent's settings stay its own,
# tav's tests and examples are not built, tav::tav links and reports exactly,
# and the parent's install holds nothing of tav's. A parent that packs
# itself with CPack and installs tav with it keeps its own packages.
set -eu
source_dir=$1
compiler=$2
generator=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

for way in subdirectory fetch packaging; do
  build=$work/$way
  if ! cmake -S "$source_dir/tests/embed" -B "$build" -G "$generator" \
    -DCMAKE_C_COMPILER="$compiler" -DTAV_SOURCE_DIR="$source_dir" \
    -DTAV_WAY="$way" >"$work/$way.log" 2>&1 ||
    ! cmake --build "$build" >>"$work/$way.log" 2>&1; then
    echo "$way: the parent does not build:"
    cat "$work/$way.log"
    status=1
    continue
  fi
  line=$("$build/parent" 2>&1)
  if [ "$line" != "parent:No such file or directory" ]; then
    echo "$way: the parent reported '$line'"
    status=1
  fi
  if [ "$way" = packaging ]; then
    if ! (cd "$build" && cpack >"$work/$way.cpack.log" 2>&1); then
      echo "$way: the parent's cpack fails: $(cat "$work/$way.cpack.log")"
      status=1
    fi
    packed=$(cd "$build" && ls ./*.tar.gz ./*.deb 2>/dev/null | tr '\n' ' ')
    if [ "$packed" != "./tav_parent-7.0.0-Linux.tar.gz " ]; then
      echo "$way: the parent's packages are not its own: $packed"
      status=1
    elif ! tar -tzf "$build/tav_parent-7.0.0-Linux.tar.gz" |
      grep -q '/bin/parent$'; then
      echo "$way: the parent's package lacks its program"
      status=1
    fi
  else
    cmake --install "$build" --prefix "$work/$way-prefix" >/dev/null
    installed=$(cd "$work/$way-prefix" && find . -type f | sort | tr '\n' ' ')
    if [ "$installed" != "./bin/parent " ]; then
      echo "$way: the parent's install holds more than its own program: $installed"
      status=1
    fi
  fi
  [ "$status" = 0 ] && echo "$way: ok"
done
exit "$status"
