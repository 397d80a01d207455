#!/bin/sh
# SPDX-License-Identifier: MIT
# Draws the report rate against threads (tav, the host's fprintf to stderr,
# and the bound of one thread's raw writes) from a run of
# tav_contention --threads, as an SVG with gnuplot (on Debian, apt-get
# install gnuplot-nox). Keeps the run's figures beside the image, and names
# the machine in the title.
#
#   bench/threads_figure.sh build/bench/bench/tav_contention docs/threads.svg [ROUNDS]
set -eu
program=$1
image=$2
rounds=${3:-7}
data=${image%.svg}.dat
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | sed -n 1p)
{
  echo "# $(date -u +%Y-%m-%d), $(nproc) processors: $cpu, $(uname -sr), $rounds rounds"
  "$program" --threads "$rounds"
} >"$data"
gnuplot <<PLOT
set terminal svg size 720,480 dynamic noenhanced font "sans,12" background "white"
set output "$image"
set title "Report rate by threads, descriptor 2 on /dev/null\n$(nproc) processors: $cpu, $(date -u +%Y-%m-%d)"
set xlabel "threads reporting at once"
set ylabel "millions of lines a second"
set logscale x 2
set xtics (1, 2, 4, 8, 16, 32)
set yrange [0:*]
set key outside below
set grid ytics
plot "$data" using 1:2 with lines dashtype 2 linewidth 2 title "bound: one thread's write(2)", \
     "" using 1:3 with linespoints linewidth 2 pointtype 7 title "tav: _TAV_perror(NULL)", \
     "" using 1:4 with linespoints linewidth 2 pointtype 5 title "host: fprintf(stderr, \"%s\\\\n\", strerror(ENOENT))"
PLOT
echo "$image, from $data"
