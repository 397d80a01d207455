#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs two builds of tav_bench alternately, so that the machine's noisy
# moments fall on both alike, and prints each one's ratios per run and their
# medians and ranges (with the translated locale's, for a build that has
# that row).
#
#   bench/compare.sh OLD_TAV_BENCH NEW_TAV_BENCH [RUNS]
set -euo pipefail
old=$1
new=$2
runs=${3:-7}
results=$(mktemp)
trap 'rm -f "$results"' EXIT

ratios() { # program: prints "with without translated" ("-" for a build
  # without the translated row)
  "$1" --benchmark_repetitions=9 2>/dev/null |
    awk 'BEGIN { t = "-" }
         /with a prefix:/ { w = $5 } /without a prefix:/ { o = $5 }
         /rate in the C locale:/ { t = $(NF - 2) }
         END { print w, o, t }'
}

for ((run = 1; run <= runs; ++run)); do
  for side in old new; do
    program=$old
    [ "$side" = new ] && program=$new
    read -r with without translated < <(ratios "$program")
    echo "$side $with $without $translated" | tee -a "$results"
  done
done

summary() { # side, column
  awk -v side="$1" -v column="$2" '$1 == side { print $column }' "$results" |
    sort -n | awk '{ v[NR] = $1 } END {
      printf "median %.3f, range %.3f-%.3f", v[int((NR + 1) / 2)], v[1], v[NR] }'
}
for side in old new; do
  line="$side: with a prefix $(summary "$side" 2); without $(summary "$side" 3)"
  if awk -v side="$side" '$1 == side && $4 != "-" { found = 1 }
                          END { exit !found }' "$results"; then
    line="$line; translated, to the C locale's rate: $(summary "$side" 4)"
  fi
  echo "$line"
done
