#!/bin/sh
# SPDX-License-Identifier: MIT
# Makes the release tarball (the dist target) from a clone that sits below
# a folder named build and has an untracked file and an object file beside
# its sources: the tarball holds exactly the tracked files of the commit,
# with the commit's time filled in, and unpacked on its own it builds and
# passes its tests. cpack's tarball of the tree as it stands is not empty
# there either.
set -eu
source_dir=$1
compiler=$2
generator=$3
if ! git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "$source_dir is not a git checkout: the release tarball is not checked"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
  echo "$*"
  status=1
}

clone=$work/build/tav
git clone --quiet "$source_dir" "$clone"
echo scratch >"$clone/scratch.txt"
echo object >"$clone/src/stray.o"
build=$clone/build/release
cmake -S "$clone" -B "$build" -G "$generator" -DCMAKE_C_COMPILER="$compiler" \
  -DTAV_BUILD_TESTS=OFF -DTAV_BUILD_EXAMPLES=OFF >"$work/log" 2>&1 &&
  cmake --build "$build" --target dist >>"$work/log" 2>&1 &&
  (cd "$build" && cpack --config CPackSourceConfig.cmake >>"$work/log" 2>&1) ||
  { cat "$work/log"; exit 1; }

tarball=$(ls "$build"/tav-*.tar.gz | grep -v -- '-tree\.tar\.gz$')
name=$(basename "$tarball" .tar.gz)
tar -tzf "$tarball" | grep -v '/$' | sed "s|^$name/||" | sort >"$work/packed"
git -C "$clone" ls-files | sort >"$work/tracked"
diff "$work/tracked" "$work/packed" >"$work/diff" ||
  fail "the tarball differs from the tracked files: $(cat "$work/diff")"

source_tarball=$(ls "$build"/tav-*-tree.tar.gz 2>/dev/null || true)
if [ -n "$source_tarball" ]; then
  tar -tzf "$source_tarball" | grep -q '/src/perror/perror\.cpp$' ||
    fail "cpack's source tarball lacks the sources below a folder named build"
else
  fail "cpack made no source tarball"
fi

# As many at once as the machine has processors: the suite marks what
# must run alone.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)}
mkdir "$work/unpacked"
tar -xzf "$tarball" -C "$work/unpacked"
tree=$work/unpacked/$name
grep -qE '^[0-9]+$' "$tree/cmake/commit_time" ||
  fail "the tarball's commit time is not filled in: $(cat "$tree/cmake/commit_time")"
# Its own tests, but for those that build tav afresh from it once more.
if cmake -S "$tree" -B "$tree/build" -G "$generator" \
  -DCMAKE_C_COMPILER="$compiler" -DTAV_BUILD_TESTS=ON \
  -DTAV_REQUIRE_TESTS=ON >"$work/log" 2>&1 &&
  cmake --build "$tree/build" --parallel "$jobs" >>"$work/log" 2>&1 &&
  (cd "$tree/build" && ctest --no-tests=error -j "$jobs" -LE afresh \
    >>"$work/log" 2>&1); then
  echo "unpacked: $(grep 'tests passed' "$work/log")"
else
  fail "the unpacked tarball does not build and pass its tests: $(tail -n 40 "$work/log")"
fi

[ "$status" = 0 ] && echo "release tarball: $(basename "$tarball") holds the tracked files alone"
exit "$status"
