#!/bin/sh
# SPDX-License-Identifier: MIT
# tav_conversions run in several processes, one after another: where the
# loader puts each library moves a conversion's time by a tenth or more
# from one process to the next, so each cell of the table is the median of
# the processes' medians, with their range.
#
#   bench/conversions.sh PROGRAM PROCESSES ROUNDS [NAME=LIBTAV.so ...]
set -eu
program=$1
processes=$2
rounds=$3
shift 3
out=$(mktemp)
trap 'rm -f "$out"' EXIT
i=0
while [ "$i" -lt "$processes" ]; do
  "$program" "$rounds" "$@" >>"$out"
  i=$((i + 1))
done
awk -F'|' '
  function median(list, n,    i, j, t, v) {
    split(list, v, " ")
    for (i = 1; i <= n; i++)
      for (j = i + 1; j <= n; j++)
        if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    low = v[1]; high = v[n]
    return v[int((n + 1) / 2)]
  }
  /^\| format/ && !header { header = $0; next }
  /^\|---/ && !rule { rule = $0; next }
  /^\| `/ {
    row = $2
    if (!(row in seen)) { seen[row] = 1; order[++rows] = row }
    for (c = 3; c < NF; c++) {
      split($c, cell, " ")
      if (cell[1] ~ /^[0-9.]+$/) { values[row, c] = values[row, c] " " cell[1]; count[row, c]++ }
      else if (cell[1] != "") { text[row, c] = cell[1] }
    }
    if (NF - 1 > cells) cells = NF - 1
  }
  END {
    print header; print rule
    for (r = 1; r <= rows; r++) {
      row = order[r]; line = "|" row "|"
      for (c = 3; c <= cells; c++) {
        if (count[row, c] > 0) {
          m = median(values[row, c], count[row, c])
          line = line sprintf(c == 3 ? " %.1f (%.1f-%.1f) |" : " %.2f (%.2f-%.2f) |", m, low, high)
        } else {
          line = line " " text[row, c] " |"
        }
      }
      print line
    }
  }' "$out"
