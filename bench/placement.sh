#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Contention at five code placements, side by side for each tree given:
# builds tav from each tree once per placement (the default, -O2,
# -falign-functions=16, -falign-loops=32, and -falign-functions=64
# -falign-loops=64) and this tree's bench/contention.c against it, then
# runs them in turn, round after round, and prints each one's medians and
# ranges. A figure that holds at one placement only is a figure of that
# placement.
#
#   bench/placement.sh OUT ROUNDS TREE...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$1
rounds=$2
shift 2
placements=("default:-O3" "O2:-O2" "functions16:-O3 -falign-functions=16"
  "loops32:-O3 -falign-loops=32"
  "aligned64:-O3 -falign-functions=64 -falign-loops=64")
# Processors 0 and 1 are left to the system where there are enough.
last=$(($(nproc) - 1))
cpus=${TAV_BENCH_CPUS:-$([ "$last" -ge 4 ] && echo "2-$last" || echo "0-$last")}

names=()
for tree in "$@"; do
  for placement in "${placements[@]}"; do
    name=$(basename "$tree")-${placement%%:*}
    build=$out/$name
    cmake -S "$tree" -B "$build" -DCMAKE_BUILD_TYPE=Release \
      "-DCMAKE_CXX_FLAGS_RELEASE=${placement#*:} -DNDEBUG" \
      -DTAV_BUILD_TESTS=OFF -DTAV_BUILD_EXAMPLES=OFF -DTAV_INSTALL=OFF >/dev/null
    cmake --build "$build" --target tav >/dev/null
    cc -O2 -o "$build/tav_contention" "$here/contention.c" -I"$tree/include" \
      -I"$build/include" -L"$build" -Wl,-rpath,"$build" -ltav -pthread
    names+=("$name")
  done
done

results=$(mktemp)
trap 'rm -f "$results"' EXIT
for ((round = 1; round <= rounds; ++round)); do
  for name in "${names[@]}"; do
    # "4 threads: of the bound R (..) user ns a report U (..)"
    taskset -c "$cpus" "$out/$name/tav_contention" 1 |
      awk -v name="$name" '{ print name, $1, $6, $12 }' | tee -a "$results"
  done
done

spread() { # values on standard input: median (min-max)
  sort -n | awk '{ v[NR] = $1 }
    END { printf "%s (%s-%s)", v[int((NR + 1) / 2)], v[1], v[NR] }'
}
echo "medians and ranges of $rounds rounds, cores $cpus:"
for name in "${names[@]}"; do
  for threads in 4 8; do
    pick() { awk -v n="$name" -v t="$threads" -v c="$1" \
      '$1 == n && $2 == t { print $c }' "$results"; }
    printf '  %-24s %s threads: %s of the bound, user ns a report %s\n' \
      "$name" "$threads" "$(pick 3 | spread)" "$(pick 4 | spread)"
  done
done
