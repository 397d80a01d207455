#!/bin/sh
# SPDX-License-Identifier: MIT
# The line-counting example as its comment shows it: a count on stdout for
# a file it reads, a _TAV_warn line for one it cannot open and status 1, a
# _TAV_err line for a read that fails and status 2.
#   example_test.sh LINE_COUNT
set -eu
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'a\nb\n' >"$work/two"
status=0
"$program" "$work/two" "$work/missing" >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 1 ] || { echo "status $status, not 1"; exit 1; }
[ "$(cat "$work/out")" = "2 $work/two" ] || { echo "stdout: $(cat "$work/out")"; exit 1; }
case $(cat "$work/err") in
"line_count: $work/missing: "?*) ;;
*) echo "stderr: $(cat "$work/err")"; exit 1 ;;
esac
status=0
"$program" "$work" >/dev/null 2>"$work/err" || status=$?
[ "$status" = 2 ] || { echo "status $status for a folder, not 2"; exit 1; }
case $(cat "$work/err") in
"line_count: read $work: "?*) ;;
*) echo "stderr: $(cat "$work/err")"; exit 1 ;;
esac
echo "line_count: its lines and statuses"
