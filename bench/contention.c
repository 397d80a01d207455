/* SPDX-License-Identifier: MIT */
/* Threads reporting to descriptor 2 on /dev/null at once, against one
   thread's raw write(2) rate: reports to one stream never overlap, so one
   thread's write rate bounds theirs. The processors of a virtual machine
   can differ in what a write costs by a fifth, and a thread alone stays
   on the one it started on, so the bound is the mean of several threads'
   rates, one after another, before and after each run of reports.

     tav_contention [ROUNDS]
       for 4 and 8 threads, the ratio of their rate to that bound and the
       user processor time per report, as medians and ranges over the rounds
     tav_contention --threads [ROUNDS]
       for 1 to 32 threads, the medians of the bound, tav's report and the
       host's fprintf to stderr of the same line, in millions of lines a
       second: "threads bound tav host" (bench/threads_figure.sh draws it) */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <tav/stdio.h>

enum { kMostRounds = 31, kMostThreads = 32 };
/* How long threads run before their calls are counted: a thread's first
   milliseconds on a processor that was idle run slower, and a short span
   would count them. */
static const long kWarmUpNanoseconds = 10000000;
enum Writer { kRawWrite, kTav, kHost };

static atomic_int go;
static atomic_int counting;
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
    done += atomic_load_explicit(&counting, memory_order_relaxed);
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

/* Calls per second of `threads` threads of one writer for `span` seconds,
   after their warm-up. */
static double rate(int threads, enum Writer which, double span) {
  pthread_t pool[kMostThreads];
  const struct timespec wait = {0, (long)(span * 1e9)};
  const struct timespec warm_up = {0, kWarmUpNanoseconds};
  double start;
  double end;
  atomic_store(&go, 0);
  atomic_store(&counting, 0);
  atomic_store(&stop, 0);
  atomic_store(&total, 0);
  writer = which;
  for (int i = 0; i < threads; ++i) {
    pthread_create(&pool[i], NULL, work, NULL);
  }
  atomic_store(&go, 1);
  nanosleep(&warm_up, NULL);
  start = seconds(CLOCK_MONOTONIC);
  atomic_store(&counting, 1);
  nanosleep(&wait, NULL);
  atomic_store(&stop, 1);
  end = seconds(CLOCK_MONOTONIC);
  for (int i = 0; i < threads; ++i) {
    pthread_join(pool[i], NULL);
  }
  return (double)atomic_load(&total) / (end - start);
}

/* One thread's raw write rate: the mean of eight threads' in turn, each
   for an eighth of `span`. */
static double write_bound(double span) {
  enum { kThreads = 8 };
  double sum = 0;
  for (int i = 0; i < kThreads; ++i) {
    sum += rate(1, kRawWrite, span / kThreads);
  }
  return sum / kThreads;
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

static void against_the_bound(int rounds) {
  for (int threads = 4; threads <= 8; threads += 4) {
    double ratios[kMostRounds];
    double user[kMostRounds];
    for (int round = 0; round < rounds; ++round) {
      const double bound_before = write_bound(0.2);
      const double before = user_seconds();
      const double reports = rate(threads, kTav, 0.3);
      const double after = user_seconds();
      ratios[round] = reports / ((bound_before + write_bound(0.2)) / 2);
      /* The warm-up's reports took user time too. */
      user[round] = (after - before) /
                    (reports * (0.3 + (double)kWarmUpNanoseconds * 1e-9)) * 1e9;
    }
    printf("%d threads:", threads);
    print_spread("of the bound", ratios, rounds, "%.2f");
    print_spread("user ns a report", user, rounds, "%.0f");
    printf("\n");
  }
}

static double median(double *values, int count) {
  qsort(values, (size_t)count, sizeof *values, ascending);
  return values[count / 2];
}

static void by_threads(int rounds) {
  static const int kThreads[] = {1, 2, 4, 8, 12, 16, 32};
  printf("# threads bound tav host (millions of lines a second)\n");
  for (size_t t = 0; t < sizeof kThreads / sizeof kThreads[0]; ++t) {
    double bound[kMostRounds];
    double tav[kMostRounds];
    double host[kMostRounds];
    /* The three in turn in every round, so that the machine's drift
       reaches each alike. */
    for (int round = 0; round < rounds; ++round) {
      bound[round] = write_bound(0.2);
      tav[round] = rate(kThreads[t], kTav, 0.2);
      host[round] = rate(kThreads[t], kHost, 0.2);
    }
    printf("%d %.3f %.3f %.3f\n", kThreads[t], median(bound, rounds) / 1e6,
           median(tav, rounds) / 1e6, median(host, rounds) / 1e6);
  }
}

int main(int argc, char **argv) {
  const int curve = argc > 1 && strcmp(argv[1], "--threads") == 0;
  int rounds = argc > 1 + curve ? atoi(argv[1 + curve]) : 5;
  const int null = open("/dev/null", O_WRONLY);
  if (null < 0 || dup2(null, STDERR_FILENO) < 0) {
    return 1;
  }
  if (rounds < 1 || rounds > kMostRounds) {
    rounds = 5;
  }
  if (curve) {
    by_threads(rounds);
  } else {
    against_the_bound(rounds);
  }
  return 0;
}
