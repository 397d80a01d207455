#!/bin/sh
# SPDX-License-Identifier: MIT
# The report's own work, apart from its callees, must not grow with the
# prefix: callgrind's count of the instructions _TAV_perror itself runs is
# the same for a 1-byte and a 100,000-byte prefix, and a few dozen at most.
set -eu
program=$1
most=60
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

own_cost() { # prefix length
  valgrind --tool=callgrind --callgrind-out-file="$work/out.$1" \
    "$program" "$1" 2>"$work/log.$1" || { cat "$work/log.$1"; exit 1; }
  callgrind_annotate --inclusive=no --threshold=100 "$work/out.$1" |
    awk '/:_TAV_perror \[/ { gsub(",", "", $1); print $1 }'
}

short=$(own_cost 1)
long=$(own_cost 100000)
echo "_TAV_perror's own instructions: ${short:-none} (1-byte prefix), ${long:-none} (100,000-byte prefix)"
[ -n "$short" ] && [ "$short" = "$long" ] && [ "$short" -le "$most" ]
