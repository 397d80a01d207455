/* SPDX-License-Identifier: MIT */
/* What a report costs beyond its write, for two or three builds of the
   library loaded into one process and run in turn, round after round: a
   finer measure than two programs' rates, whose noise is wider than a few
   nanoseconds. Each round times a run of libc write(2)s of the finished
   line, then a run of each build's _TAV_perror(NULL), to /dev/null.

     tav_report_cost ROUNDS LIBTAV.so LIBTAV.so [LIBTAV.so]
       for each build, the median and quartiles over the rounds of the
       nanoseconds a report takes beyond one write(2) of the same round

   (More than three builds do not fit the room the C library keeps for
   the thread-local data of libraries loaded at run time.) */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { kCalls = 100000, kMostRounds = 201, kMostBuilds = 3 };
typedef void (*Report)(const char *);

static const char kLine[] = "No such file or directory\n";

static double nanoseconds_a_call(Report report) {
  struct timespec start;
  struct timespec end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (int i = 0; i < kCalls; ++i) {
    if (report != NULL) {
      errno = ENOENT;
      report(NULL);
    } else if (write(STDERR_FILENO, kLine, sizeof kLine - 1) < 0) {
      abort();
    }
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  return ((double)(end.tv_sec - start.tv_sec) * 1e9 +
          (double)(end.tv_nsec - start.tv_nsec)) /
         kCalls;
}

static int ascending(const void *a, const void *b) {
  const double x = *(const double *)a;
  const double y = *(const double *)b;
  return (x > y) - (x < y);
}

int main(int argc, char **argv) {
  static double beyond[kMostBuilds][kMostRounds];
  static double writes[kMostRounds * kMostBuilds];
  Report reports[kMostBuilds];
  const int rounds = argc > 1 ? atoi(argv[1]) : 0;
  const int builds = argc - 2;
  const int null = open("/dev/null", O_WRONLY);
  if (rounds < 1 || rounds > kMostRounds || builds < 2 ||
      builds > kMostBuilds) {
    fprintf(stderr, "usage: tav_report_cost ROUNDS LIB LIB [LIB]\n");
    return 2;
  }
  for (int b = 0; b < builds; ++b) {
    void *library = dlopen(argv[b + 2], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
      fprintf(stderr, "%s\n", dlerror());
      return 1;
    }
    void *symbol = dlsym(library, "_TAV_perror");
    if (symbol == NULL) {
      fprintf(stderr, "%s: no _TAV_perror\n", argv[b + 2]);
      return 1;
    }
    /* ISO C has no cast from an object pointer to a function pointer. */
    memcpy(&reports[b], &symbol, sizeof reports[b]);
  }
  if (null < 0 || dup2(null, STDERR_FILENO) < 0) {
    return 1;
  }
  for (int round = 0; round < rounds; ++round) {
    for (int b = 0; b < builds; ++b) {
      const double write_cost = nanoseconds_a_call(NULL);
      beyond[b][round] = nanoseconds_a_call(reports[b]) - write_cost;
      writes[round * builds + b] = write_cost;
    }
  }
  const int timed = rounds * builds;
  qsort(writes, (size_t)timed, sizeof *writes, ascending);
  printf("write(2): %.1f ns (%.1f-%.1f)\n", writes[timed / 2], writes[0],
         writes[timed - 1]);
  for (int b = 0; b < builds; ++b) {
    qsort(beyond[b], (size_t)rounds, sizeof beyond[b][0], ascending);
    printf("%s: %.1f ns beyond it (quartiles %.1f-%.1f)\n", argv[b + 2],
           beyond[b][rounds / 2], beyond[b][rounds / 4],
           beyond[b][3 * rounds / 4]);
  }
  return 0;
}
