#!/bin/sh
# SPDX-License-Identifier: MIT
# The crash-handler example as its comment shows it: the signal's line and
# the program's own, then death by the signal itself.
#   crash_handler_test.sh CRASH_HANDLER
set -eu
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check() { # ARGUMENT SIGNAL FIRST_LINE_START
  status=0
  # A subshell, so that the shell's own report of the death stays out.
  (ulimit -c 0; exec "$program" $1) 2>"$work/err" || status=$?
  [ "$status" = $((128 + $2)) ] || { echo "status $status, not $((128 + $2))"; exit 1; }
  first=$(sed -n 1p "$work/err")
  second=$(sed -n 2p "$work/err")
  case $first in
  "$3"*) ;;
  *) echo "first line: $first"; exit 1 ;;
  esac
  case $second in
  "crash_handler: SIG"*" after 3 records, in process "[0-9]*) ;;
  *) echo "second line: $second"; exit 1 ;;
  esac
  [ "$(wc -l <"$work/err")" -eq 2 ] || { echo "not two lines: $(cat "$work/err")"; exit 1; }
}
check "" 11 "crash_handler: Segmentation fault, SEGV_MAPERR (address not mapped to object), address 0x"
check abort 6 "crash_handler: Aborted, SI_TKILL (sent by tkill or tgkill), pid "
echo "crash_handler: its lines, and death by the signal"
