#!/bin/sh
# Renders every manual page and fails on any warning.
set -eu
man_dir=$1
status=0
for page in "$man_dir"/man3/*.3; do
  warnings=$(groff -man -ww -z -I "$man_dir" "$page" 2>&1)
  if [ -n "$warnings" ]; then
    echo "$page:"
    echo "$warnings"
    status=1
  fi
done
[ "$status" = 0 ] && echo "manual pages render clean"
exit "$status"
