#!/bin/sh
# SPDX-License-Identifier: MIT
# Renders every manual page as groff and as man(1) show it, from another
# folder than the page's, and fails on any warning, on a page that does not
# render there, or on a page without the usual sections.
set -eu
man_dir=$(cd "$1" && pwd)
status=0
fail() {
  echo "$page: $*"
  status=1
}
for page in "$man_dir"/man3/*.3; do
  warnings=$(groff -t -man -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "groff warns: $warnings"
  if command -v man >/dev/null 2>&1; then
    text=$(cd / && MANWIDTH=80 man --warnings=w -l "$page" 2>"${TMPDIR:-/tmp}/man.$$" | col -b) ||
      fail "man -l fails"
    [ -s "${TMPDIR:-/tmp}/man.$$" ] && fail "man warns: $(cat "${TMPDIR:-/tmp}/man.$$")"
    rm -f "${TMPDIR:-/tmp}/man.$$"
    for section in NAME SYNOPSIS DESCRIPTION ATTRIBUTES VERSIONS NOTES \
      EXAMPLES "SEE ALSO"; do
      printf '%s\n' "$text" | grep -qx "$section" || fail "no $section section"
    done
  fi
done
command -v man >/dev/null 2>&1 || echo "man(1) is not installed: pages rendered with groff only"
[ "$status" = 0 ] && echo "manual pages render clean"
exit "$status"
