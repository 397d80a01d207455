#!/bin/sh
# SPDX-License-Identifier: MIT
# The instructions of one call, under callgrind: reports with and without
# a prefix, a line of _TAV_warn, a line of _TAV_psignal, and a formatted line ("%s:%d: %s\n") through the library to the
# stream and into a buffer, and through the host's snprintf. Each figure is the difference between runs
# of 2000 and 1000 calls, divided by 1000, so that what a program does
# once (loading, the first call's set-up) falls out. Descriptor 2 is
# /dev/null; the system call itself is not counted.
#
#   bench/instructions.sh PROGRAM     (tav_instructions of a bench build)
set -eu
program=$1
count() { # kind calls
  out=$(mktemp)
  valgrind --tool=callgrind --callgrind-out-file="$out" "$program" "$1" "$2" \
    2>/dev/null >/dev/null
  sed -n 's/^summary: //p' "$out"
  rm -f "$out"
}
for kind in prefix bare warn psignal fprintf tav_snprintf snprintf; do
  once=$(count "$kind" 1000)
  twice=$(count "$kind" 2000)
  echo "$kind: $(((twice - once) / 1000)) instructions a call"
done 2>/dev/null
