/* SPDX-License-Identifier: MIT */
/* The report rate as threads are added, to descriptor 2 on /dev/null: tav's
   report without a prefix, the host's fprintf to stderr of the same line,
   and the bound, one thread's raw write(2) rate (reports to one stream never
   overlap, so no number of threads can beat it). Prints one line per thread
   count, the medians over the rounds in millions of lines a second:

     threads bound tav host

     tav_threads [ROUNDS] */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <tav/stdio.h>

enum { kMostRounds = 31, kMostThreads = 32 };
enum Writer { kRawWrite, kTav, kHost };

static atomic_int go;
static atomic_int stop;
static atomic_long total;
static enum Writer writer;
static const char kLine[] = "No such file or directory\n";

static void *work(void *unused) {
  long done = 0;
  (void)unused;
  while (!atomic_load(&go)) {
  }
  while (!atomic_load_explicit(&stop, memory_order_relaxed)) {
    switch (writer) {
    case kRawWrite:
      if (write(STDERR_FILENO, kLine, sizeof kLine - 1) < 0) {
        abort();
      }
      break;
    case kTav:
      errno = ENOENT;
      _TAV_perror(NULL);
      break;
    case kHost:
      fprintf(stderr, "%s\n", strerror(ENOENT));
      break;
    }
    ++done;
  }
  atomic_fetch_add(&total, done);
  return NULL;
}

static double seconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

/* Lines per second of `threads` threads of one writer for 0.2 s. */
static double rate(int threads, enum Writer which) {
  pthread_t pool[kMostThreads];
  const struct timespec span = {0, 200000000};
  double start;
  atomic_store(&go, 0);
  atomic_store(&stop, 0);
  atomic_store(&total, 0);
  writer = which;
  for (int i = 0; i < threads; ++i) {
    pthread_create(&pool[i], NULL, work, NULL);
  }
  start = seconds();
  atomic_store(&go, 1);
  nanosleep(&span, NULL);
  atomic_store(&stop, 1);
  for (int i = 0; i < threads; ++i) {
    pthread_join(pool[i], NULL);
  }
  return (double)atomic_load(&total) / (seconds() - start);
}

static int ascending(const void *a, const void *b) {
  const double x = *(const double *)a;
  const double y = *(const double *)b;
  return (x > y) - (x < y);
}

static double median(double *values, int count) {
  qsort(values, (size_t)count, sizeof *values, ascending);
  return values[count / 2];
}

int main(int argc, char **argv) {
  static const int kThreads[] = {1, 2, 4, 8, 12, 16, 32};
  int rounds = argc > 1 ? atoi(argv[1]) : 5;
  const int null = open("/dev/null", O_WRONLY);
  if (null < 0 || dup2(null, STDERR_FILENO) < 0) {
    return 1;
  }
  if (rounds < 1 || rounds > kMostRounds) {
    rounds = 5;
  }
  printf("# threads bound tav host (millions of lines a second)\n");
  for (size_t t = 0; t < sizeof kThreads / sizeof kThreads[0]; ++t) {
    double bound[kMostRounds];
    double tav[kMostRounds];
    double host[kMostRounds];
    /* The three in turn in every round, so that the machine's drift
       reaches each alike. */
    for (int round = 0; round < rounds; ++round) {
      bound[round] = rate(1, kRawWrite);
      tav[round] = rate(kThreads[t], kTav);
      host[round] = rate(kThreads[t], kHost);
    }
    printf("%d %.3f %.3f %.3f\n", kThreads[t], median(bound, rounds) / 1e6,
           median(tav, rounds) / 1e6, median(host, rounds) / 1e6);
  }
  return 0;
}
