/* SPDX-License-Identifier: MIT */
/* What a report promises on any C library, checked in C alone, with no C++
   runtime: one case per promise, each in a child process of its own with a
   watchdog, so that a hang fails its case and the next still runs.

     tav_conformance [LIBRARY]

   LIBRARY is the shared object to load with dlopen in the last case (a copy
   of it, so that it is loaded afresh); without it that case is skipped. */
#define _GNU_SOURCE

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <tav/err.h>
#include <tav/signal.h>
#include <tav/stdio.h>
#include <tav/string.h>

enum { kWatchdogSeconds = 30 };

static const char *library;

/* The host's own text for a number, through the POSIX strerror_r. */
static const char *host_text(int number, char *buffer, size_t size) {
  buffer[0] = '\0';
#if defined(__GLIBC__)
  extern int __xpg_strerror_r(int, char *, size_t);
  (void)__xpg_strerror_r(number, buffer, size);
#else
  (void)strerror_r(number, buffer, size);
#endif
  return buffer;
}

/* Everything written to descriptor 2 while `report` runs (less than a
   pipe holds), through a pipe: no stdio and no heap, which a child made
   without fork's handlers may not have. */
static size_t captured(void (*report)(void), char *out, size_t size) {
  int ends[2], saved = dup(2);
  size_t length = 0;
  ssize_t got;
  if (saved < 0 || pipe(ends) != 0) {
    out[0] = '\0';
    return 0;
  }
  dup2(ends[1], 2);
  close(ends[1]);
  report();
  dup2(saved, 2);
  close(saved);
  while (length < size - 1 &&
         (got = read(ends[0], out + length, size - 1 - length)) > 0) {
    length += (size_t)got;
  }
  close(ends[0]);
  out[length] = '\0';
  return length;
}

static FILE *scratch;
static int scratch_descriptor(void) {
  scratch = tmpfile();
  return scratch != NULL ? dup(fileno(scratch)) : -1;
}
static size_t scratch_text(char *out, size_t size) {
  size_t length = 0;
  if (scratch != NULL) {
    rewind(scratch);
    length = fread(out, 1, size - 1, scratch);
    fclose(scratch);
  }
  out[length] = '\0';
  return length;
}

#include "conformance_cases.h"
#include "long_double_cases.h"
#include "numbered_cases.h"
#include "wide_cases.h"

/* Descriptor 2 on a pipe that nobody reads, full: the next write blocks. */
static int stderr_on_full_pipe(void) {
  int ends[2];
  if (pipe(ends) != 0) {
    return -1;
  }
  fcntl(ends[1], F_SETFL, O_NONBLOCK);
  {
    char block[4096];
    memset(block, 'x', sizeof block);
    while (write(ends[1], block, sizeof block) > 0) {
    }
  }
  fcntl(ends[1], F_SETFL, 0);
  dup2(ends[1], 2);
  close(ends[1]);
  return ends[0];
}

static void *report_blocked(void *unused) {
  (void)unused;
  errno = EIO;
  _TAV_perror("holder");
  return NULL;
}

/* A thread blocked in a report, holding the stream. */
static int start_blocked_holder(pthread_t *holder) {
  if (pthread_create(holder, NULL, report_blocked, NULL) != 0) {
    return -1;
  }
  usleep(100 * 1000);
  return 0;
}

/* Reports from 8 threads at once into a file: every call's line arrives
   whole. */
static void *report_many(void *number) {
  int i;
  for (i = 0; i < kReportsEach; ++i) {
    errno = *(const int *)number;
    _TAV_perror(NULL);
  }
  return NULL;
}

static int threads_at_once(void) {
  pthread_t threads[kThreads];
  char *all = malloc(kThreadsOutputSize);
  FILE *file = tmpfile();
  int saved = dup(2), t;
  size_t length;
  if (all == NULL || file == NULL) {
    return fail("no room%s%s", "", "");
  }
  dup2(fileno(file), 2);
  for (t = 0; t < kThreads; ++t) {
    pthread_create(&threads[t], NULL, report_many, (void *)&kThreadNumbers[t]);
  }
  for (t = 0; t < kThreads; ++t) {
    pthread_join(threads[t], NULL);
  }
  dup2(saved, 2);
  rewind(file);
  length = fread(all, 1, kThreadsOutputSize - 1, file);
  all[length] = '\0';
  return every_line_whole(all);
}

/* Whether a page the kernel should clear in a child is cleared: qemu-user
   takes MADV_WIPEONFORK and ignores it, and then only fork's handler tells
   a child that it is one. */
static int pages_are_wiped(void) {
#if defined(MADV_WIPEONFORK) && defined(SYS_getpid)
  volatile char *page = mmap(NULL, 4096, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  pid_t child;
  int status = 0;
  if (page == MAP_FAILED || madvise((void *)page, 4096, MADV_WIPEONFORK) != 0) {
    return 1; /* the library then asks for the process id */
  }
  page[0] = 1;
  child = fork();
  if (child == 0) {
    _exit(page[0] == 0 ? 0 : 1);
  }
  waitpid(child, &status, 0);
  munmap((void *)page, 4096);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#else
  return 1;
#endif
}

/* The child's report, to a file of its own: exit status 0 when it came out
   right. */
static int child_reports(void) {
  char out[512], expected[1024], text[256];
  captured(report_open, out, sizeof out);
  snprintf(expected, sizeof expected, "open:%s\n",
           host_text(ENOENT, text, sizeof text));
  return strcmp(out, expected) == 0 ? 0 : 1;
}

/* Returns rather than calls _exit: on clone's stack, AddressSanitizer
   warns on a call that does not return, to descriptor 2, the full pipe. */
static int child_body(void *unused) {
  (void)unused;
  return child_reports();
}

extern pid_t _Fork(void) __attribute__((weak));

static int child_of(const char *kind) {
  pthread_t holder;
  pid_t child = -1;
  int status = 0;
#if defined(__SANITIZE_THREAD__)
  (void)pages_are_wiped;
  return skip("ThreadSanitizer does not run a child forked from a process "
              "with other threads");
#endif
  if (strcmp(kind, "fork") != 0 && !pages_are_wiped()) {
    return skip("this system takes MADV_WIPEONFORK and ignores it "
                "(qemu-user): only a child of fork knows at once that it is "
                "one");
  }
  if (stderr_on_full_pipe() < 0 || start_blocked_holder(&holder) != 0) {
    return fail("no blocked holder%s%s", "", "");
  }
  if (strcmp(kind, "fork") == 0) {
    child = fork();
  } else if (strcmp(kind, "_Fork") == 0) {
    if (_Fork == NULL) {
      return skip("this C library has no _Fork");
    }
    child = _Fork();
  } else if (strcmp(kind, "clone") == 0) {
    static char stack[256 * 1024] __attribute__((aligned(16)));
    child = clone(child_body, stack + sizeof stack, SIGCHLD, NULL);
    if (child < 0) {
      return fail("clone failed%s%s", "", "");
    }
  } else {
#if defined(SYS_fork)
    child = (pid_t)syscall(SYS_fork);
#else
    return skip("this architecture has no fork system call");
#endif
  }
  if (child == 0) {
    _exit(child_reports());
  }
  if (child < 0 || waitpid(child, &status, 0) != child) {
    return fail("no child made%s%s", "", "");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return fail("the child of %s did not report%s", kind, "");
  }
  return kPass;
}

static int child_of_fork(void) { return child_of("fork"); }
static int child_of_underscore_fork(void) { return child_of("_Fork"); }
static int child_of_clone(void) { return child_of("clone"); }
static int child_of_fork_system_call(void) { return child_of("syscall"); }

/* A child of vfork runs on the memory of the thread that made it, and
   takes the stream under that thread's number; killed while blocked in its
   report, it leaves the stream held. The thread then ends, and the next
   report must not wait for ever. */
static volatile pid_t vfork_child;

__attribute__((noinline)) static pid_t vfork_child_in_report(void) {
  const pid_t child = vfork();
  if (child == 0) {
    vfork_child = getpid();
    errno = EACCES;
    _TAV_perror("child");
    _exit(0);
  }
  return child;
}

/* What the thread that made the child does once it has reaped it: ends,
   waits in poll for good, or runs a loop of its own for good. */
enum { kEnds, kPolls, kSpins };
static int then_what;
static volatile sig_atomic_t reaped;

static void *make_vfork_child(void *unused) {
  int status = 0;
  (void)unused;
  /* Where vfork copies the memory (qemu-user makes it a fork), the child is
     known here at once. */
  vfork_child = vfork_child_in_report();
  (void)waitpid(vfork_child, &status, 0);
  reaped = 1;
  if (then_what == kPolls) {
    for (;;) {
      (void)poll(NULL, 0, -1);
    }
  }
  while (then_what == kSpins) {
  }
  return NULL;
}

/* Every processor this process may run on kept busy by a process of its
   own that runs a loop, so that the thread gets only a share of one, as on
   a loaded machine; the loops end with the case's process group. */
static void keep_processors_busy(void) {
  cpu_set_t allowed;
  int count = 2, i;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    count = CPU_COUNT(&allowed);
  }
  for (i = 0; i < count; ++i) {
    if (fork() == 0) {
      for (;;) {
      }
    }
  }
}

static int vfork_child_killed_then(int then) {
  pthread_t maker;
  FILE *file = tmpfile();
  int unread;
  char drain[65536];
  char out[256] = "";
  size_t length;
  struct timespec before, after;
#if defined(__SANITIZE_THREAD__)
  return skip("ThreadSanitizer does not run a child forked from a process "
              "with other threads");
#endif
  if (file == NULL) {
    return fail("no temporary file%s%s", "", "");
  }
  then_what = then;
  keep_processors_busy();
  dup2(fileno(file), 2);
  errno = ENOENT; /* the process's own first report */
  _TAV_perror("first");
  unread = stderr_on_full_pipe();
  if (unread < 0 || pthread_create(&maker, NULL, make_vfork_child, NULL) != 0) {
    return fail("no child made%s%s", "", "");
  }
  while (vfork_child == 0) {
    sched_yield();
  }
  usleep(100 * 1000); /* blocked in its write */
  kill(vfork_child, SIGKILL);
  while (!reaped) {
    sched_yield();
  }
  if (then == kEnds) {
    pthread_join(maker, NULL);
  }
  fcntl(unread, F_SETFL, O_NONBLOCK);
  while (read(unread, drain, sizeof drain) > 0) {
  }
  dup2(fileno(file), 2);
  clock_gettime(CLOCK_MONOTONIC, &before);
  errno = ENOENT;
  _TAV_perror("after");
  clock_gettime(CLOCK_MONOTONIC, &after);
  rewind(file);
  length = fread(out, 1, sizeof out - 1, file);
  out[length] = '\0';
  if (strstr(out, "after:") == NULL) {
    return fail("the report after the kill is missing: '%s'%s", out, "");
  }
  /* Two of a waiter's longest sleeps (about a second each), and what a
     loaded machine takes to give a thread in a loop a quarter second of
     processor time. */
  if (after.tv_sec - before.tv_sec > 12) {
    return fail("the report after the kill came out late%s%s", "", "");
  }
  return kPass;
}

static int vfork_child_killed(void) { return vfork_child_killed_then(kEnds); }
static int vfork_child_killed_parent_polls(void) {
  return vfork_child_killed_then(kPolls);
}
static int vfork_child_killed_parent_spins(void) {
  return vfork_child_killed_then(kSpins);
}

/* A holder cancelled while blocked finishes its report, and the stream is
   free for the next. */
static int cancelled_holder(void) {
  pthread_t holder;
  int unread = stderr_on_full_pipe();
  char drain[65536];
  FILE *file;
  if (unread < 0 || start_blocked_holder(&holder) != 0) {
    return fail("no blocked holder%s%s", "", "");
  }
  pthread_cancel(holder);
  fcntl(unread, F_SETFL, O_NONBLOCK);
  while (read(unread, drain, sizeof drain) > 0) {
  }
  pthread_join(holder, NULL);
  file = tmpfile();
  dup2(fileno(file), 2);
  errno = ENOENT;
  _TAV_perror("after");
  return kPass;
}

/* A handler that reports while its own thread is in a report. */
static volatile sig_atomic_t handled;
static void report_in_handler(int signal_number) {
  int saved = errno;
  (void)signal_number;
  errno = EPERM;
  _TAV_perror("handler");
  handled = 1;
  errno = saved;
}

enum { kLongPrefix = 256 * 1024 };
static char long_prefix[kLongPrefix + 1];

static void *report_long(void *unused) {
  (void)unused;
  errno = ENOENT;
  _TAV_perror(long_prefix);
  return NULL;
}

static int handler_in_own_report(void) {
  pthread_t reporter;
  int ends[2];
  char *all = malloc(2 * kLongPrefix);
  size_t length = 0;
  ssize_t got;
  char text[256], line[512], expected_tail[512];
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = report_in_handler;
  sigaction(SIGUSR1, &action, NULL);
  memset(long_prefix, 'p', kLongPrefix);
  if (all == NULL || pipe(ends) != 0) {
    return fail("no pipe%s%s", "", "");
  }
  dup2(ends[1], 2);
  close(ends[1]);
  pthread_create(&reporter, NULL, report_long, NULL);
  usleep(100 * 1000); /* blocked on the full pipe, inside its report */
  pthread_kill(reporter, SIGUSR1);
  /* Both reports, read as they come: the handler's blocks on the full pipe
     too. */
  snprintf(expected_tail, sizeof expected_tail, ":%s\n",
           host_text(ENOENT, text, sizeof text));
  snprintf(line, sizeof line, "handler:%s\n",
           host_text(EPERM, text, sizeof text));
  while (length < kLongPrefix + strlen(expected_tail) + strlen(line) &&
         (got = read(ends[0], all + length, 2 * kLongPrefix - length - 1)) >
             0) {
    length += (size_t)got;
  }
  pthread_join(reporter, NULL);
  all[length] = '\0';
  if (!handled) {
    return fail("the handler did not run%s%s", "", "");
  }
  {
    char *at = strstr(all, line);
    size_t rest;
    if (at == NULL) {
      return fail("the handler's line is not whole%s%s", "", "");
    }
    rest = strlen(at + strlen(line));
    memmove(at, at + strlen(line), rest + 1);
  }
  if (strspn(all, "p") != kLongPrefix ||
      strcmp(all + kLongPrefix, expected_tail) != 0) {
    return fail("the interrupted report changed: ...'%s'%s", all + kLongPrefix,
                "");
  }
  return kPass;
}

/* The stack the library's calls need in a signal handler beyond the
   kernel's frame for the signal, as the manuals state it, per processor. */
#if defined(__s390x__)
enum {
  kHandlerStack = 7 * 1024,
  kFloatingHandlerStack = 8 * 1024,
  kLongHandlerStack = 10 * 1024
};
#else
enum {
  kHandlerStack = 6 * 1024,
  kFloatingHandlerStack = 7 * 1024,
  kLongHandlerStack = 9 * 1024
};
#endif
#ifndef AT_MINSIGSTKSZ
#define AT_MINSIGSTKSZ 51
#endif

/* The kernel's frame for a signal, as the system gives it. */
static size_t kernel_signal_frame(void) {
  long size = 0;
#if defined(_SC_MINSIGSTKSZ)
  size = sysconf(_SC_MINSIGSTKSZ);
#endif
  if (size <= 0) {
    size = (long)getauxval(AT_MINSIGSTKSZ);
  }
  return size > 0 ? (size_t)size : (size_t)MINSIGSTKSZ;
}

static int deepest_result;
static int deepest_cut_result;
static int deepest_expected;
/* A wide text that streams, beside a grouped integer and a wide
   character; then numbered arguments, one of them streaming. */
static const char *deepest_wide_format = "%5000ls|%'20lld|%lc\n";
static int deepest_wide_result;
static int deepest_wide_expected;
static const char *deepest_numbered_format = "%2$5000s|%1$*3$d\n";
static int deepest_numbered_result;
static int deepest_numbered_expected;
/* Not a literal: the compiler's checks warn of %m, which ISO C lacks. */
static const char *deepest_format = "%5000d %*.*llx %s %-30m\n";
static const char *deepest_as_s = "%5000d %*.*llx %s %-30s\n";

/* The deepest calls there are, on the thread's first call: a field that
   outgrows the buffer, so that the output streams, then a %m of a number
   no host knows, whose text is made, in a directive of its own; the same
   into a buffer that cuts it; a report with a prefix; the manual's
   formatted line. */
static void deepest_calls(int signal_number) {
  int saved = errno;
  char cut[64];
  (void)signal_number;
  errno = 4242;
  deepest_result =
      _TAV_fprintf(&_TAV_stderr_, deepest_format, 7, 30, 20, 0x1234ULL, "text");
  errno = 4242;
  deepest_cut_result = _TAV_snprintf(cut, sizeof cut, deepest_format, 7, 30, 20,
                                     0x1234ULL, "text");
  deepest_wide_result = _TAV_fprintf(&_TAV_stderr_, deepest_wide_format,
                                     L"wide", -1234567LL, (wint_t)'w');
  deepest_numbered_result =
      _TAV_fprintf(&_TAV_stderr_, deepest_numbered_format, 42, "text", 9);
  errno = 4242;
  _TAV_warn("%5000d %s", 7, "streamed");
  errno = 4242;
  _TAV_perror("alternate stack");
  (void)_TAV_fprintf(&_TAV_stderr_, "child %d exited with status %d\n", 7, 1);
  errno = saved;
}

/* The deepest calls of floating point: a field that streams, of digits
   from the whole expansion of a subnormal, to the stream and into a
   buffer that cuts it, the same field numbered, and a line of quick
   digits. Then, on a stack of their own, long double's longest
   expansions (the largest value's whole part, the smallest subnormal's
   digits after the point) in the same calls. */
static const char *floating_format = "%5000.1100f|%.767e|%a\n";
static const char *floating_numbered_format = "%2$5000.1100f|%1$.767e\n";
static const char *long_format = "%.16600Lf|%.16600Le|%5000.12000Lg|%La\n";
static const char *long_numbered_format = "%2$.16600Lf|%1$.12000Le\n";
static int floating_result;
static int floating_cut_result;
static int floating_numbered_result;
static int long_result;
static int long_cut_result;
static int long_numbered_result;
static int floating_expected;
static int floating_numbered_expected;
static int long_expected;
static int long_numbered_expected;

static void deepest_floating_calls(int signal_number) {
  char cut[64];
  (void)signal_number;
  floating_result = _TAV_fprintf(&_TAV_stderr_, floating_format,
                                 0x0.fffffffffffffp-1022, 5e-324, -0x1p-1074);
  floating_cut_result =
      _TAV_snprintf(cut, sizeof cut, floating_format, 0x0.fffffffffffffp-1022,
                    5e-324, -0x1p-1074);
  floating_numbered_result = _TAV_fprintf(
      &_TAV_stderr_, floating_numbered_format, 5e-324, 0x0.fffffffffffffp-1022);
  (void)_TAV_fprintf(&_TAV_stderr_, "rate %.17g, %g s\n", 1.0 / 3, 2.5e-7);
}

static void deepest_long_calls(int signal_number) {
  char cut[64];
  (void)signal_number;
  long_result = _TAV_fprintf(&_TAV_stderr_, long_format, LDBL_MAX,
                             LDBL_TRUE_MIN, LDBL_TRUE_MIN, -LDBL_MAX);
  long_cut_result = _TAV_snprintf(cut, sizeof cut, long_format, LDBL_MAX,
                                  LDBL_TRUE_MIN, LDBL_TRUE_MIN, -LDBL_MAX);
  long_numbered_result = _TAV_fprintf(&_TAV_stderr_, long_numbered_format,
                                      LDBL_TRUE_MIN, LDBL_MAX);
}

/* The handler and the stack, beyond the kernel's frame, a thread runs it
   on. */
static void (*stack_handler)(int);
static size_t stack_beyond_frame;

static void *on_exact_stack(void *stack) {
  stack_t alternate;
  struct sigaction action;
  memset(&alternate, 0, sizeof alternate);
  alternate.ss_sp = stack;
  alternate.ss_size = kernel_signal_frame() + stack_beyond_frame;
  memset(&action, 0, sizeof action);
  action.sa_handler = stack_handler;
  action.sa_flags = SA_ONSTACK;
  if (sigaltstack(&alternate, NULL) != 0 ||
      sigaction(SIGUSR1, &action, NULL) != 0) {
    return NULL;
  }
  raise(SIGUSR1);
  return stack;
}

/* A sanitizer's frames are larger than a plain build's, and its own
   handlers of signals run on the stack too. */
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAV_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TAV_SANITIZED 1
#endif
#endif

/* Room for an alternate signal stack of exactly the kernel's frame and the
   given size, right above a page that faults when touched: the stack grows
   down towards it. Null where there is none. */
static unsigned char *guarded_stack(size_t beyond_frame) {
  const size_t page = (size_t)sysconf(_SC_PAGESIZE);
  const size_t size = kernel_signal_frame() + beyond_frame;
  const size_t rounded = (size + page - 1) / page * page;
  unsigned char *mapping = mmap(NULL, page + rounded, PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED || mprotect(mapping, page, PROT_NONE) != 0) {
    return NULL;
  }
  return mapping + page;
}

/* Runs the handler on an alternate signal stack of exactly the kernel's
   frame and the given size, with a page below it that faults when
   touched. */
static int run_on_exact_stack(void (*handler)(int), size_t beyond_frame) {
  unsigned char *stack = guarded_stack(beyond_frame);
  pthread_t thread;
  void *ran = NULL;
  int null = open("/dev/null", O_WRONLY);
#if defined(TAV_SANITIZED)
  return skip("a sanitizer's frames are larger than a plain build's");
#endif
  if (stack == NULL || null < 0) {
    return fail("no memory for the stack%s%s", "", "");
  }
  stack_handler = handler;
  stack_beyond_frame = beyond_frame;
  dup2(null, 2);
  if (pthread_create(&thread, NULL, on_exact_stack, stack) != 0) {
    return fail("no thread%s%s", "", "");
  }
  pthread_join(thread, &ran);
  if (ran == NULL) {
    return fail("no alternate stack%s%s", "", "");
  }
  return kPass;
}

/* The counts a handler's calls gave, against the host's. */
static int counts_match(const char *what, int result, int expected) {
  char counts[64];
  if (result == expected) {
    return kPass;
  }
  snprintf(counts, sizeof counts, "%d, not %d", result, expected);
  return fail("%s gave %s", what, counts);
}

/* The library's conversions but floating point on the manuals' stack. */
static int signal_stack(void) {
  deepest_expected = snprintf(NULL, 0, deepest_as_s, 7, 30, 20, 0x1234ULL,
                              "text", _TAV_strerror(4242));
  deepest_wide_expected =
      snprintf(NULL, 0, deepest_wide_format, L"wide", -1234567LL, (wint_t)'w');
  deepest_numbered_expected =
      snprintf(NULL, 0, deepest_numbered_format, 42, "text", 9);
  const int outcome = run_on_exact_stack(deepest_calls, kHandlerStack);
  if (outcome != kPass) {
    return outcome;
  }
  if (counts_match("the streamed call", deepest_result, deepest_expected) !=
          kPass ||
      counts_match("the call into a buffer", deepest_cut_result,
                   deepest_expected) != kPass ||
      counts_match("the wide call", deepest_wide_result,
                   deepest_wide_expected) != kPass ||
      counts_match("the numbered call", deepest_numbered_result,
                   deepest_numbered_expected) != kPass) {
    return kFail;
  }
  return kPass;
}

/* Floating point on the manuals' stack for it. */
static int floating_signal_stack(void) {
  floating_expected = snprintf(NULL, 0, floating_format,
                               0x0.fffffffffffffp-1022, 5e-324, -0x1p-1074);
  floating_numbered_expected = snprintf(NULL, 0, floating_numbered_format,
                                        5e-324, 0x0.fffffffffffffp-1022);
  const int outcome =
      run_on_exact_stack(deepest_floating_calls, kFloatingHandlerStack);
  if (outcome != kPass) {
    return outcome;
  }
  if (counts_match("the streamed call", floating_result, floating_expected) !=
          kPass ||
      counts_match("the call into a buffer", floating_cut_result,
                   floating_expected) != kPass ||
      counts_match("the numbered call", floating_numbered_result,
                   floating_numbered_expected) != kPass) {
    return kFail;
  }
  return kPass;
}

/* long double on the manuals' stack for it. */
static int long_signal_stack(void) {
  long_expected = snprintf(NULL, 0, long_format, LDBL_MAX, LDBL_TRUE_MIN,
                           LDBL_TRUE_MIN, -LDBL_MAX);
  long_numbered_expected =
      snprintf(NULL, 0, long_numbered_format, LDBL_TRUE_MIN, LDBL_MAX);
  const int outcome = run_on_exact_stack(deepest_long_calls, kLongHandlerStack);
  if (outcome != kPass) {
    return outcome;
  }
  if (counts_match("the long double call", long_result, long_expected) !=
          kPass ||
      counts_match("the long double call into a buffer", long_cut_result,
                   long_expected) != kPass ||
      counts_match("the numbered long double call", long_numbered_result,
                   long_numbered_expected) != kPass) {
    return kFail;
  }
  return kPass;
}

/* The host's own description for every signal number around the real-time
   range, through its strsignal; "Unknown signal N" where the host has one
   text for every number it does not know. */
static int signal_descriptions(void) {
  static const int far[] = {INT_MIN, -1, 1000, INT_MAX};
  char any_unknown[256], expected[256];
  int number;
  size_t i;
  snprintf(any_unknown, sizeof any_unknown, "%s", strsignal(INT_MAX - 7));
  for (number = -2; number <= SIGRTMAX + 8; ++number) {
    const char *host = strsignal(number);
    if (strcmp(host, any_unknown) == 0 && strstr(host, "7") == NULL) {
      snprintf(expected, sizeof expected, "Unknown signal %d", number);
    } else {
      snprintf(expected, sizeof expected, "%s", host);
    }
    if (strcmp(_TAV_strsignal(number), expected) != 0) {
      return fail("'%s', not '%s'", _TAV_strsignal(number), expected);
    }
  }
  for (i = 0; i < sizeof far / sizeof far[0]; ++i) {
    snprintf(expected, sizeof expected, "Unknown signal %d", far[i]);
    if (strcmp(_TAV_strsignal(far[i]), expected) != 0) {
      return fail("'%s', not '%s'", _TAV_strsignal(far[i]), expected);
    }
  }
  return kPass;
}

/* The signal a kind of code is for: the letters before its '_'. */
static int signal_of_kind(const char *kind) {
  static const struct {
    const char *kind;
    int signal;
  } kinds[] = {{"ILL", SIGILL},   {"FPE", SIGFPE},   {"SEGV", SIGSEGV},
               {"BUS", SIGBUS},   {"TRAP", SIGTRAP}, {"CLD", SIGCHLD},
               {"POLL", SIGPOLL}, {"SYS", SIGSYS},   {"SI", SIGUSR1}};
  size_t i;
  for (i = 0; i < sizeof kinds / sizeof kinds[0]; ++i) {
    if (strcmp(kinds[i].kind, kind) == 0) {
      return kinds[i].signal;
    }
  }
  return 0;
}

static siginfo_t report_information;
static void report_siginfo(void) { _TAV_psiginfo(&report_information, "code"); }

/* Every code the host's header defines, reported by its name and meaning
   after the description, never as a bare number. */
static int signal_codes(void) {
  const struct host_code *code;
  char out[1024], expected[512];
  for (code = host_signal_codes; code->name != NULL; ++code) {
    const int signal = signal_of_kind(code->kind);
    if (signal == 0) {
      return fail("no signal for the code %s%s", code->name, "");
    }
    memset(&report_information, 0, sizeof report_information);
    report_information.si_signo = signal;
    report_information.si_code = (int)code->value;
    captured(report_siginfo, out, sizeof out);
    snprintf(expected, sizeof expected, "code: %s, %s (",
             _TAV_strsignal(signal), code->name);
    if (strncmp(out, expected, strlen(expected)) != 0 ||
        out[strlen(out) - 1] != '\n' ||
        strchr(out, '\n') + 1 != out + strlen(out)) {
      return fail("'%s', not '%s...'", out, expected);
    }
  }
  return kPass;
}

/* A real signal, reported from its handler on an alternate stack of the
   kernel's frame and what the manuals state, with a page below it that
   faults when touched; the handler then ends the process. */
enum { kRealSignals = 7 };
static const char *real_prefix = "caught";
static void report_and_end(int signal, siginfo_t *info, void *context) {
  /* The address as the handler has it, told on descriptor 1, for the test
     to find in the report (not async-signal-safe: the process ends). */
  char line[64];
  const int length = snprintf(line, sizeof line, "\nsi_addr=%lx\n",
                              (unsigned long)(uintptr_t)info->si_addr);
  (void)signal;
  (void)context;
  (void)!write(1, line, (size_t)length);
  _TAV_psiginfo(info, real_prefix);
  _exit(0);
}

static volatile int divisor;
static int *volatile bad_pointer = (int *)(uintptr_t)0x10;

/* What each kind of signal is made by, in a process of its own. */
static void make_signal(int which, const char *file) {
  switch (which) {
  case 0: /* a bad pointer */
    *bad_pointer = 1;
    break;
  case 1: { /* a mapping past the end of its file */
    const long page = sysconf(_SC_PAGESIZE);
    const int descriptor = open(file, O_RDWR | O_CREAT | O_TRUNC, 0600);
    volatile char *mapping;
    if (descriptor < 0 || ftruncate(descriptor, page) != 0) {
      _exit(3);
    }
    mapping = mmap(NULL, (size_t)page * 2, PROT_READ | PROT_WRITE, MAP_SHARED,
                   descriptor, 0);
    if (mapping == MAP_FAILED || ftruncate(descriptor, 0) != 0) {
      _exit(3);
    }
    fprintf(stdout, "%p\n", (void *)mapping);
    fflush(stdout);
    (void)mapping[0];
    break;
  }
  case 2: /* an integer division by zero */
    divisor = 0;
    divisor = 7 / divisor;
    _exit(kSkip); /* the processor does not trap it */
  case 3: {       /* a child that exits */
    sigset_t child_blocked, before;
    pid_t grandchild;
    /* Its signal waits until the child has told the grandchild's number. */
    sigemptyset(&child_blocked);
    sigaddset(&child_blocked, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child_blocked, &before);
    grandchild = fork();
    if (grandchild == 0) {
      _exit(3);
    }
    fprintf(stdout, "%ld\n", (long)grandchild);
    fflush(stdout);
    for (;;) {
      sigsuspend(&before);
    }
  }
  case 4:
    kill(getpid(), SIGTERM);
    break;
  case 5: {
    union sigval value;
    value.sival_int = 42;
    sigqueue(getpid(), SIGRTMIN + 3, value);
    break;
  }
  default:
    abort();
  }
  _exit(4);
}

static const int kRealSignalNumbers[kRealSignals] = {
    SIGSEGV, SIGBUS, SIGFPE, SIGCHLD, SIGTERM, 0 /* SIGRTMIN + 3 */, SIGABRT};

/* Runs one in a child, with descriptor 2 on one pipe and 1 on another:
   gives its status, its report and what it told of itself. */
static int run_real_signal(int which, pid_t *made, char *report,
                           size_t report_size, char *told, size_t told_size) {
  int errors[2], tells[2], status = 0;
  size_t length = 0;
  ssize_t got;
  pid_t child;
  char file[64];
  snprintf(file, sizeof file, "/tmp/tav-conformance-bus-%ld", (long)getpid());
  if (pipe(errors) != 0 || pipe(tells) != 0) {
    return -1;
  }
  child = fork();
  if (child == 0) {
    unsigned char *stack = guarded_stack(kHandlerStack);
    stack_t alternate;
    struct sigaction action;
    const int signal = kRealSignalNumbers[which] != 0
                           ? kRealSignalNumbers[which]
                           : SIGRTMIN + 3;
    if (stack == NULL) {
      _exit(3);
    }
    memset(&alternate, 0, sizeof alternate);
    alternate.ss_sp = stack;
    alternate.ss_size = kernel_signal_frame() + kHandlerStack;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = report_and_end;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    if (sigaltstack(&alternate, NULL) != 0 ||
        sigaction(signal, &action, NULL) != 0) {
      _exit(3);
    }
    dup2(errors[1], 2);
    dup2(tells[1], 1);
    close(errors[0]);
    close(tells[0]);
    make_signal(which, file);
  }
  *made = child;
  close(errors[1]);
  close(tells[1]);
  while (length < report_size - 1 &&
         (got = read(errors[0], report + length, report_size - 1 - length)) >
             0) {
    length += (size_t)got;
  }
  report[length] = '\0';
  length = 0;
  while (length < told_size - 1 &&
         (got = read(tells[0], told + length, told_size - 1 - length)) > 0) {
    length += (size_t)got;
  }
  told[length] = '\0';
  waitpid(child, &status, 0);
  unlink(file);
  close(errors[0]);
  close(tells[0]);
  return status;
}

/* The address a fault's report gives, after its form, and whether the
   line ends there. */
static int reported_address(const char *report, const char *form,
                            unsigned long *address) {
  char *end;
  if (strncmp(report, form, strlen(form)) != 0) {
    return 0;
  }
  *address = strtoul(report + strlen(form), &end, 16);
  return end != report + strlen(form) && strcmp(end, "\n") == 0;
}

static int real_signals(void) {
  static const char *const expected_forms[kRealSignals] = {
      "%s: %s, SEGV_MAPERR (address not mapped to object), address 0x",
      "%s: %s, BUS_ADRERR (nonexistent physical address), address 0x",
      "%s: %s, FPE_INTDIV (integer divide by zero), address 0x",
      "%s: %s, CLD_EXITED (child has exited), pid %s, status 3\n",
      "%s: %s, SI_USER (sent by kill or raise), pid %s, uid %s\n",
      "%s: %s, SI_QUEUE (sent by sigqueue), pid %s, uid %s\n",
      "%s: %s, SI_TKILL (sent by tkill or tgkill), pid %s, uid %s\n",
  };
  const unsigned long page = (unsigned long)sysconf(_SC_PAGESIZE);
  int which;
#if defined(TAV_SANITIZED)
  return skip("a sanitizer's frames are larger than a plain build's");
#endif
  for (which = 0; which < kRealSignals; ++which) {
    char report[1024], told[128], expected[1024], pid[32], uid[32];
    const int signal = kRealSignalNumbers[which] != 0
                           ? kRealSignalNumbers[which]
                           : SIGRTMIN + 3;
    unsigned long address = 0, low = 0, high = ~0UL;
    pid_t child = 0;
    const int status = run_real_signal(which, &child, report, sizeof report,
                                       told, sizeof told);
    if (which == 2 && WIFEXITED(status) && WEXITSTATUS(status) == kSkip) {
      continue; /* no trap on this processor: arm, riscv */
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      snprintf(expected, sizeof expected, "%s: status 0x%x", strsignal(signal),
               (unsigned)status);
      return fail("%s, with '%s'", expected, report);
    }
    snprintf(uid, sizeof uid, "%lu", (unsigned long)getuid());
    pid[0] = '\0';
    if (which == 3) {
      snprintf(pid, sizeof pid, "%ld", strtol(told, NULL, 10));
    } else if (which >= 4) {
      /* The sender is the child itself. */
      snprintf(pid, sizeof pid, "%ld", (long)child);
    }
    snprintf(expected, sizeof expected, expected_forms[which], real_prefix,
             _TAV_strsignal(signal), pid, uid);
    if (which == 0) {
      /* The address, or (s390x's kernel) its page's. */
      low = 0x10 & ~(page - 1);
      high = 0x10;
    }
    if (which == 2 && strstr(report, ", SI_TKILL (") != NULL) {
      /* No trap on this processor: the C library's division raises it
         (arm's EABI). */
      snprintf(pid, sizeof pid, "%ld", (long)child);
      snprintf(expected, sizeof expected, expected_forms[6], real_prefix,
               _TAV_strsignal(signal), pid, uid);
      if (strcmp(report, expected) != 0) {
        return fail("'%s', not '%s'", report, expected);
      }
      continue;
    }
    /* A fault's address: the one the handler had, in the range. */
    if (which <= 2
            ? !reported_address(report, expected, &address) || address < low ||
                  address > high || strstr(told, "si_addr=") == NULL ||
                  strtoul(strstr(told, "si_addr=") + 8, NULL, 16) != address
            : strcmp(report, expected) != 0) {
      return fail("'%s', not '%s'", report, expected);
    }
  }
  return kPass;
}

/* The err forms and _TAV_error with a status end the process with it, the
   line written first; the name is the host's short invocation name, and
   _TAV_error's the whole one. */
static int family_exits(void) {
  char expected[512], text[256];
  size_t i;
  if (strcmp(_TAV_getprogname(), "tav_conformance") != 0) {
    return fail("the program's name is '%s'%s", _TAV_getprogname(), "");
  }
  host_text(ENOENT, text, sizeof text);
  for (i = 0; i < sizeof kFamilyStatuses / sizeof kFamilyStatuses[0]; ++i) {
    int ends[2], status = 0;
    char out[512];
    ssize_t got;
    pid_t child;
    if (pipe(ends) != 0) {
      return fail("no pipe%s%s", "", "");
    }
    child = fork();
    if (child == 0) {
      dup2(ends[1], 2);
      exit_by_family(kFamilyStatuses[i]);
      _exit(99);
    }
    close(ends[1]);
    got = read(ends[0], out, sizeof out - 1);
    out[got > 0 ? got : 0] = '\0';
    close(ends[0]);
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != kFamilyStatuses[i]) {
      return fail("a call did not exit with its status%s%s", "", "");
    }
    family_exit_line(expected, sizeof expected, "tav_conformance",
                     program_invocation_name, kFamilyStatuses[i], text);
    if (strcmp(out, expected) != 0) {
      return fail("'%s', not '%s'", out, expected);
    }
  }
  return kPass;
}

/* A report to a non-blocking pipe that fills arrives whole. */
static void *drain_slowly(void *end) {
  static char all[2 * kLongPrefix];
  size_t length = 0;
  ssize_t got;
  int fd = *(int *)end;
  while ((got = read(fd, all + length, 4096)) > 0) {
    length += (size_t)got;
    usleep(200);
  }
  return (void *)length;
}

static int non_blocking_pipe(void) {
  int ends[2];
  pthread_t reader;
  void *length;
  char text[256];
  memset(long_prefix, 'q', kLongPrefix);
  if (pipe(ends) != 0) {
    return fail("no pipe%s%s", "", "");
  }
  fcntl(ends[1], F_SETFL, O_NONBLOCK);
  dup2(ends[1], 2);
  close(ends[1]);
  pthread_create(&reader, NULL, drain_slowly, &ends[0]);
  errno = ENOENT;
  _TAV_perror(long_prefix);
  close(2);
  pthread_join(reader, &length);
  if ((size_t)length !=
      kLongPrefix + 2 + strlen(host_text(ENOENT, text, sizeof text))) {
    return fail("bytes were lost%s%s", "", "");
  }
  return kPass;
}

/* A copy of the library loaded afresh with dlopen reports, and goes. */
static int loaded_with_dlopen(void) {
  char copy[] = "/tmp/tav-conformance-XXXXXX";
  char out[512], expected[1024], text[256];
  int fd, source;
  ssize_t got;
  char block[65536];
  void *handle;
  void (*report)(const char *);
  FILE *file;
  if (library == NULL) {
    return skip("no shared library to load (a static build)");
  }
  fd = mkstemp(copy);
  source = open(library, O_RDONLY);
  if (fd < 0 || source < 0) {
    return fail("cannot copy %s%s", library, "");
  }
  while ((got = read(source, block, sizeof block)) > 0) {
    (void)!write(fd, block, (size_t)got);
  }
  close(source);
  close(fd);
  handle = dlopen(copy, RTLD_NOW | RTLD_LOCAL);
  unlink(copy);
  if (handle == NULL) {
    return fail("dlopen: %s%s", dlerror(), "");
  }
  *(void **)&report = dlsym(handle, "_TAV_perror");
  if (report == NULL) {
    return fail("no _TAV_perror in the loaded copy%s%s", "", "");
  }
  file = tmpfile();
  {
    int saved = dup(2);
    size_t length;
    dup2(fileno(file), 2);
    errno = ENOENT;
    report("loaded");
    dup2(saved, 2);
    rewind(file);
    length = fread(out, 1, sizeof out - 1, file);
    out[length] = '\0';
  }
  if (dlclose(handle) != 0) {
    return fail("dlclose: %s%s", dlerror(), "");
  }
  snprintf(expected, sizeof expected, "loaded:%s\n",
           host_text(ENOENT, text, sizeof text));
  if (strcmp(out, expected) != 0) {
    return fail("'%s', not '%s'", out, expected);
  }
  return kPass;
}

/* A call that the host's formatter fails gives the host's own result and
   errno, whatever errno held as it began (also that same error), and
   writes nothing; one it formats is written as it formats it. A wide
   character the C locale cannot encode fails everywhere, as the library's
   own conversion on glibc and musl; a length before another (%jlu) fails
   on musl and is text on glibc. */
static const char *formatter_format;
static int formatter_errno_before, formatter_result, formatter_errno;

static void write_for_formatter(void) {
  errno = formatter_errno_before;
  if (formatter_format[1] == 'l') {
    formatter_result = _TAV_fprintf(&_TAV_stderr_, formatter_format, L"\xe9");
  } else {
    formatter_result =
        _TAV_fprintf(&_TAV_stderr_, formatter_format, (unsigned long)5);
  }
  formatter_errno = errno;
}

static int formatter_errors(void) {
  static const char *formats[] = {"%ls", "%jlu"};
  static const int before[] = {0, EILSEQ, EINVAL, EOVERFLOW};
  char out[64], expected[64], result[64];
  size_t f, b;
  for (f = 0; f < sizeof formats / sizeof formats[0]; ++f) {
    for (b = 0; b < sizeof before / sizeof before[0]; ++b) {
      int length, error;
      errno = before[b];
      if (f == 0) {
        length = snprintf(expected, sizeof expected, formats[f], L"\xe9");
      } else {
        length = snprintf(expected, sizeof expected, formats[f], 5UL);
      }
      error = length < 0 ? errno : before[b];
      if (length < 0) {
        expected[0] = '\0';
      }
      formatter_format = formats[f];
      formatter_errno_before = before[b];
      captured(write_for_formatter, out, sizeof out);
      if (formatter_result != length || formatter_errno != error ||
          strcmp(out, expected) != 0) {
        snprintf(result, sizeof result, "%d, errno %d, from errno %d",
                 formatter_result, formatter_errno, before[b]);
        snprintf(expected + strlen(expected),
                 sizeof expected - strlen(expected), "' %d, errno %d", length,
                 error);
        return fail("%s: '%s", result, expected);
      }
    }
  }
  return kPass;
}

/* A size past INT_MAX is a buffer larger than any output: the count of
   the library's own conversions and of those the host formats alike. */
static int size_past_int_max(void) {
  char out[16];
  const size_t size = (size_t)INT_MAX + 1;
  char got[64];
  const int own = _TAV_snprintf(out, size, "%d", 42);
  const int by_host = _TAV_snprintf(out, size, "%#d", 250);
  if (own != 2 || by_host != 3 || strcmp(out, "250") != 0) {
    snprintf(got, sizeof got, "%d and %d, errno %d", own, by_host, errno);
    return fail("a size past INT_MAX gave %s%s", got, "");
  }
  return kPass;
}

/* A caller that has enabled the inexact trap (glibc's feenableexcept)
   formats doubles in every mode, and no trap ends it: the library raises no
   flag of its own. */
static int floating_trapped(void) {
#if defined(__GLIBC__)
  char out[kFloatingRoom];
  size_t i, mode;
  if (feenableexcept(FE_INEXACT) == -1) {
    return skip("this processor does not trap floating-point exceptions");
  }
  for (mode = 0; mode < sizeof kRoundingModes / sizeof kRoundingModes[0];
       ++mode) {
    fesetround(kRoundingModes[mode]);
    for (i = 0; i < sizeof kHardCases / sizeof kHardCases[0]; ++i) {
      (void)_TAV_snprintf(out, sizeof out, kHardCases[i].format,
                          kHardCases[i].value);
    }
  }
  fesetround(FE_TONEAREST);
  fedisableexcept(FE_INEXACT);
  return kPass;
#else
  return skip("only glibc enables a floating-point trap");
#endif
}

static const struct Case kCases[] = {
    {"exact bytes with and without a prefix", exact_bytes},
    {"every number against the host's own text, unknown ones", numbers},
    {"conversions byte for byte as the host formats them", conversions},
    {"%m in every form: the library's text", percent_m_forms},
    {"into buffers of every size around the length", buffers},
    {"a stream of the library's own on a file", own_stream},
    {"floating point: hard cases, in every rounding mode", floating_hard},
    {"floating point: ties at every precision to 30", floating_ties},
    {"floating point: random values and formats", floating_sweep},
    {"floating point: with the inexact trap enabled", floating_trapped},
    {"long double: the edges of its range and its bit patterns",
     long_double_edges},
    {"long double: ties at every precision to 40", long_double_ties},
    {"long double: random values and formats", long_double_sweep},
    {"a size past INT_MAX, with a conversion the host formats",
     size_past_int_max},
    {"the error-message family's lines", family_lines},
    {"the error-message family's exits and the program's name", family_exits},
    {"the host formatter's errors passed on", formatter_errors},
    {"wide characters in the C, POSIX and C.UTF-8 locales", wide_characters},
    {"a wide character that fails, on a stream and in a line", wide_failures},
    {"numbered arguments against the host", numbered_formats},
    {"numbered arguments in random orders and formats", numbered_random},
    {"numbered arguments on a stream and in a line", numbered_lines},
    {"8 threads at once, no call torn", threads_at_once},
    {"a child of fork while another thread holds the stream", child_of_fork},
    {"a child of _Fork while another thread holds the stream",
     child_of_underscore_fork},
    {"a child of clone while another thread holds the stream", child_of_clone},
    {"a child of the fork system call while another thread holds the stream",
     child_of_fork_system_call},
    {"a child of vfork killed in its report", vfork_child_killed},
    {"a child of vfork killed in its report, its thread in poll",
     vfork_child_killed_parent_polls},
    {"a child of vfork killed in its report, its thread in a loop",
     vfork_child_killed_parent_spins},
    {"a blocked holder cancelled", cancelled_holder},
    {"a handler reporting inside its own thread's report",
     handler_in_own_report},
    {"a report to a non-blocking pipe", non_blocking_pipe},
    {"a handler's deepest calls on the stack the manuals state", signal_stack},
    {"a handler's floating point on the stack the manuals state",
     floating_signal_stack},
    {"a handler's long double on the stack the manuals state",
     long_signal_stack},
    {"%#m in every form: the error's name", alternate_m_forms},
    {"every error macro of the host's header named", error_names},
    {"every signal macro of the host's header named", signal_names},
    {"the signal report's lines", signal_lines},
    {"every signal number against the host's own description",
     signal_descriptions},
    {"every signal code of the host's header reported by name", signal_codes},
    {"real signals reported from their handlers on the stack the manuals "
     "state",
     real_signals},
    {"dlopen, report, dlclose", loaded_with_dlopen},
};

int main(int argc, char **argv) {
  size_t i;
  int failed = 0;
  library = argc > 1 && argv[1][0] != '\0' ? argv[1] : NULL;
  for (i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
    int ends[2], status = 0;
    char message[sizeof why] = "";
    pid_t child;
    ssize_t got;
    if (pipe(ends) != 0) {
      return 1;
    }
    fflush(stdout);
    child = fork();
    if (child == 0) {
      int result;
      /* A group of its own, so that children it leaves hung go with it. */
      setpgid(0, 0);
      close(ends[0]);
      alarm(kWatchdogSeconds);
      result = kCases[i].run();
      (void)!write(ends[1], why, strlen(why));
      _exit(result);
    }
    close(ends[1]);
    waitpid(child, &status, 0);
    kill(-child, SIGKILL);
    got = read(ends[0], message, sizeof message - 1);
    message[got > 0 ? got : 0] = '\0';
    close(ends[0]);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kPass) {
      printf("ok: %s\n", kCases[i].name);
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == kSkip) {
      printf("skipped: %s: %s\n", kCases[i].name, message);
    } else {
      ++failed;
      if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
        printf("FAILED: %s: hung for %d s\n", kCases[i].name, kWatchdogSeconds);
      } else if (WIFSIGNALED(status)) {
        printf("FAILED: %s: killed by signal %d\n", kCases[i].name,
               WTERMSIG(status));
      } else {
        printf("FAILED: %s: %s\n", kCases[i].name, message);
      }
    }
  }
  printf("%d of %u cases failed\n", failed,
         (unsigned)(sizeof kCases / sizeof kCases[0]));
  return failed == 0 ? 0 : 1;
}
