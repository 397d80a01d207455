#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds a parent project that takes tav in by add_subdirectory and by
# FetchContent from this source tree: the parent's settings stay its own,
# tav's tests and examples are not built, tav::tav links and reports exactly,
# and the parent's install holds nothing of tav's.
set -eu
source_dir=$1
compiler=$2
generator=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

for way in subdirectory fetch; do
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
  cmake --install "$build" --prefix "$work/$way-prefix" >/dev/null
  installed=$(cd "$work/$way-prefix" && find . -type f | sort | tr '\n' ' ')
  if [ "$installed" != "./bin/parent " ]; then
    echo "$way: the parent's install holds more than its own program: $installed"
    status=1
  fi
  [ "$status" = 0 ] && echo "$way: ok"
done
exit "$status"
