#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks the lock's model with spin, exhaustively: builds the verifier for
# the given defines, runs it, and compares what it found with what was
# expected: "holds" (no error), or "rejected" (a counterexample, which is
# printed). A claim over cycles ("-DFOREVER", "-DFORK_IN_WAIT",
# "-DVFORK_KILLED") is searched for acceptance
# cycles under weak fairness; the rest for assertion violations and
# invalid end states.
#
#   check.sh holds|rejected MODEL [SPIN_DEFINE...]
set -eu
expected=$1
model=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$model" model.pml

defines="$*"
cycles=no
for define in "$@"; do
  case $define in -DFOREVER | -DFORK_IN_WAIT | -DVFORK_KILLED) cycles=yes ;; esac
done
spin "$@" -a model.pml >spin.log || { cat spin.log; exit 1; }
if [ "$cycles" = yes ]; then
  cc -O2 -DNFAIR=3 -o pan pan.c
  set -- -a -f
else
  cc -O2 -DSAFETY -o pan pan.c
  set --
fi
./pan -n -m1000000 "$@" >pan.log 2>&1 || true
errors=$(sed -n 's/.*errors: \([0-9]*\).*/\1/p' pan.log)
grep -E 'states, stored|elapsed time' pan.log || true
if grep -q 'max search depth too small\|out of memory' pan.log; then
  echo "the search was cut short:"
  cat pan.log
  exit 1
fi
case "$expected:$errors" in
holds:0)
  echo "holds: no interleaving breaks it"
  ;;
rejected:[1-9]*)
  sed -n 's/^pan:1: //p' pan.log
  echo "rejected, as it must be; the counterexample's last steps:"
  spin $defines -t -p model.pml 2>/dev/null | grep -v '^[[:space:]]*$' | tail -n 25 || true
  ;;
*)
  cat pan.log
  [ -f model.pml.trail ] && spin $defines -t -p model.pml | tail -n 80
  echo "expected the model to be $expected, and spin found ${errors:-nothing}"
  exit 1
  ;;
esac
