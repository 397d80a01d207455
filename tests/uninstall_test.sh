#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the build with DESTDIR, whole and by components, and undoes each
# install with tav_uninstall.cmake: nothing of tav's is left, the folders
# the install made are gone, the folders and files that were there before
# are not, and an install of the same prefix elsewhere (standing for the
# live system) is untouched, also when the uninstall is run without the
# DESTDIR of its install.
set -eu
build_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
  echo "$*"
  status=1
}
prefix=/opt/tav-test
uninstall=$build_dir/tav_uninstall.cmake
listing() { (cd "$1" && find . | sort); }

# The live system: an install of the same prefix, and what was there before.
live=$work/live
DESTDIR=$live cmake --install "$build_dir" --prefix "$prefix" >/dev/null
live_before=$(listing "$live")

for way in whole components reversed; do
  stage=$work/stage-$way
  mkdir -p "$stage$prefix/share/man" "$stage$prefix/lib"
  echo theirs >"$stage$prefix/lib/theirs"
  before=$(listing "$stage")
  case $way in
  whole)
    DESTDIR=$stage cmake --install "$build_dir" --prefix "$prefix" >/dev/null
    ;;
  *)
    for component in Runtime Development; do
      DESTDIR=$stage cmake --install "$build_dir" --prefix "$prefix" \
        --component "$component" >/dev/null
    done
    ;;
  esac
  [ -e "$stage$prefix/include/tav/stdio.h" ] || fail "$way: not installed"

  # Without its DESTDIR, an uninstall finds no install of its own to undo.
  if cmake -DPREFIX="$prefix" -P "$uninstall" >"$work/log" 2>&1; then
    fail "$way: an uninstall without DESTDIR went ahead: $(cat "$work/log")"
  fi

  case $way in
  whole) order=all ;;
  components) order="Runtime Development" ;;
  reversed) order="Development Runtime" ;;
  esac
  for component in $order; do
    DESTDIR=$stage cmake -DPREFIX="$prefix" -DCOMPONENT="$component" \
      -P "$uninstall" >"$work/log" 2>&1 ||
      fail "$way: uninstall of $component failed: $(cat "$work/log")"
  done
  after=$(listing "$stage")
  [ "$after" = "$before" ] ||
    fail "$way: the uninstall left the tree otherwise than it was:
$(printf '%s\n' "$after" >"$work/after" && printf '%s\n' "$before" |
      diff - "$work/after")"
done

[ "$(listing "$live")" = "$live_before" ] ||
  fail "an uninstall changed another install of the same prefix"
[ "$status" = 0 ] && echo "uninstall: whole, by components in either order, live install untouched"
exit "$status"
