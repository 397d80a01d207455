/* SPDX-License-Identifier: MIT */
/* Threads reporting to descriptor 2 on /dev/null at once, against one
   thread's raw write(2) rate: reports to one stream never overlap, so one
   thread's write rate bounds theirs. Prints, for 4 and 8 threads, the ratio
   of their rate to that bound and the user processor time per report, as
   medians and ranges over the rounds.

     tav_contention [ROUNDS] */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <tav/stdio.h>

enum { kMostRounds = 31 };

static atomic_int go;
static atomic_int stop;
static atomic_long total;
static int reporting;
static const char kLine[] = "No such file or directory\n";

static void *work(void *unused) {
  long done = 0;
  (void)unused;
  while (!atomic_load(&go)) {
  }
  while (!atomic_load_explicit(&stop, memory_order_relaxed)) {
    if (reporting) {
      errno = ENOENT;
      _TAV_perror(NULL);
    } else if (write(STDERR_FILENO, kLine, sizeof kLine - 1) < 0) {
      abort();
    }
    ++done;
  }
  atomic_fetch_add(&total, done);
  return NULL;
}

static double seconds(clockid_t clock) {
  struct timespec now;
  clock_gettime(clock, &now);
  return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

static double user_seconds(void) {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec * 1e-6;
}

/* Calls per second of `threads` threads for `span` seconds. */
static double rate(int threads, int reports, double span) {
  pthread_t pool[8];
  const struct timespec wait = {0, (long)(span * 1e9)};
  double start;
  atomic_store(&go, 0);
  atomic_store(&stop, 0);
  atomic_store(&total, 0);
  reporting = reports;
  for (int i = 0; i < threads; ++i) {
    pthread_create(&pool[i], NULL, work, NULL);
  }
  start = seconds(CLOCK_MONOTONIC);
  atomic_store(&go, 1);
  nanosleep(&wait, NULL);
  atomic_store(&stop, 1);
  for (int i = 0; i < threads; ++i) {
    pthread_join(pool[i], NULL);
  }
  return (double)atomic_load(&total) / (seconds(CLOCK_MONOTONIC) - start);
}

static int ascending(const void *a, const void *b) {
  const double x = *(const double *)a;
  const double y = *(const double *)b;
  return (x > y) - (x < y);
}

static void print_spread(const char *what, double *values, int count,
                         const char *format) {
  qsort(values, (size_t)count, sizeof *values, ascending);
  printf(" %s ", what);
  printf(format, values[count / 2]);
  printf(" (");
  printf(format, values[0]);
  printf("-");
  printf(format, values[count - 1]);
  printf(")");
}

int main(int argc, char **argv) {
  int rounds = argc > 1 ? atoi(argv[1]) : 5;
  const int null = open("/dev/null", O_WRONLY);
  if (null < 0 || dup2(null, STDERR_FILENO) < 0) {
    return 1;
  }
  if (rounds < 1 || rounds > kMostRounds) {
    rounds = 5;
  }
  for (int threads = 4; threads <= 8; threads += 4) {
    double ratios[kMostRounds];
    double user[kMostRounds];
    for (int round = 0; round < rounds; ++round) {
      const double bound = rate(1, 0, 0.2);
      const double before = user_seconds();
      const double reports = rate(threads, 1, 0.3);
      ratios[round] = reports / bound;
      user[round] = (user_seconds() - before) / (reports * 0.3) * 1e9;
    }
    printf("%d threads:", threads);
    print_spread("of the bound", ratios, rounds, "%.2f");
    print_spread("user ns a report", user, rounds, "%.0f");
    printf("\n");
  }
  return 0;
}
