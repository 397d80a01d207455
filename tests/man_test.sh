#!/bin/sh
# SPDX-License-Identifier: MIT
# Renders every manual page as groff, man(1) and mandoc(1) show it, at 60
# and at 80 columns, from another folder than the page's, and fails on any
# warning or lint finding, on a line of a table wider than the page, on a
# page that does not render there, or on a page without the usual sections.
set -eu
man_dir=$(cd "$1" && pwd)
status=0
fail() {
  echo "$page: $*"
  status=1
}
scratch=$(mktemp)
trap 'rm -f "$scratch"' EXIT
# Lines of a table, the box drawing included, longer than the width.
wide_table_lines() { # width
  LC_ALL=C.UTF-8 sed 's/[│┌┐└┘├┤┬┴┼─]/+/g' |
    awk -v width="$1" '/[|+]/ && length($0) > width'
}
has_man=$(command -v man || true)
has_mandoc=$(command -v mandoc || true)
for page in "$man_dir"/man3/*.3 "$man_dir"/man7/*.7; do
  case $page in
  *.3) sections="NAME SYNOPSIS DESCRIPTION ERRORS ATTRIBUTES VERSIONS NOTES EXAMPLES" ;;
  *) sections="NAME DESCRIPTION EXAMPLES" ;;
  esac
  warnings=$(groff -t -man -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "groff warns: $warnings"
  for width in 60 80; do
    if [ -n "$has_man" ]; then
      text=$(cd / && MANWIDTH=$width man --warnings=w -l "$page" 2>"$scratch" | col -bx) ||
        fail "man -l fails"
      [ -s "$scratch" ] && fail "man at $width columns warns: $(cat "$scratch")"
      wide=$(printf '%s\n' "$text" | wide_table_lines "$width")
      [ -z "$wide" ] || fail "man at $width columns: a table wider than the page: $wide"
      for section in $sections "SEE ALSO"; do
        printf '%s\n' "$text" | grep -qx "$section" || fail "no $section section"
      done
    fi
    if [ -n "$has_mandoc" ]; then
      wide=$(mandoc -Tutf8 -Owidth="$width" "$page" | col -bx | wide_table_lines "$width")
      [ -z "$wide" ] || fail "mandoc at $width columns: a table wider than the page: $wide"
    fi
  done
  if [ -n "$has_mandoc" ]; then
    lint=$(mandoc -Tlint -Wwarning "$page" 2>&1) || fail "mandoc -Tlint: $lint"
  fi
done
[ -n "$has_man" ] || echo "man(1) is not installed: pages not rendered by it"
[ -n "$has_mandoc" ] || echo "mandoc(1) is not installed: pages not linted"
[ "$status" = 0 ] && echo "manual pages render clean"
exit "$status"
