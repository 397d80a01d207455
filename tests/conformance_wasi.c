/* SPDX-License-Identifier: MIT */
/* What a report promises on WebAssembly with WASI, checked in C alone: the
   cases that a host of one thread, with no signals and no fork, has. Each
   runs in turn in the one process. Descriptor 2 is sent to a file of the
   folder the runner preopens as /tmp (WASI gives a program no other), by
   renumbering the file onto it: WASI has no dup2.

     tav_conformance */
/* The signals' numbers, which wasi-libc gives only to its emulation's
   users: nothing of the emulation is linked. */
#define _WASI_EMULATED_SIGNAL 1

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <wasi/api.h>

#include <tav/stdio.h>
#include <tav/string.h>

/* The host's own text for a number. */
static const char *host_text(int number, char *buffer, size_t size) {
  buffer[0] = '\0';
  (void)strerror_r(number, buffer, size);
  return buffer;
}

/* Everything `report` writes to descriptor 2, up to size - 1 bytes. */
/* What the file at `path` holds, as much as fits, NUL-terminated. */
static size_t file_text(const char *path, char *out, size_t size) {
  size_t length = 0;
  ssize_t got;
  const int file = open(path, O_RDONLY);
  while (file >= 0 && length < size - 1 &&
         (got = read(file, out + length, size - 1 - length)) > 0) {
    length += (size_t)got;
  }
  if (file >= 0) {
    close(file);
  }
  out[length] = '\0';
  return length;
}

static size_t captured(void (*report)(void), char *out, size_t size) {
  static int files;
  char path[64];
  int file;
  out[0] = '\0';
  snprintf(path, sizeof path, "/tmp/stderr-%d", files++);
  file = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (file < 0 || __wasi_fd_renumber((__wasi_fd_t)file, 2) != 0) {
    return 0;
  }
  report();
  return file_text(path, out, size);
}

static int scratch_descriptor(void) {
  return open("/tmp/scratch", O_WRONLY | O_CREAT | O_TRUNC, 0600);
}
static size_t scratch_text(char *out, size_t size) {
  return file_text("/tmp/scratch", out, size);
}

#include "conformance_cases.h"

/* The writer's count, and errno left as it was by a call that succeeds. */
static int written_count;
static void write_counted(void) {
  errno = ENOENT;
  written_count = _TAV_fprintf(&_TAV_stderr_, "%s=%d\n", "answer", 42);
}
static int count_and_errno(void) {
  char out[64];
  captured(write_counted, out, sizeof out);
  if (strcmp(out, "answer=42\n") != 0) {
    return fail("wrote '%s'%s", out, "");
  }
  if (written_count != 10 || errno != ENOENT) {
    return fail("the count or errno is wrong%s%s", "", "");
  }
  return kPass;
}

/* A report whose prefix is longer than the writer's buffer, whole. */
enum { kLongPrefix = 100000 };
static char long_prefix[kLongPrefix + 1];
static void report_long(void) {
  errno = EACCES;
  _TAV_perror(long_prefix);
}
static int long_report(void) {
  static char out[kLongPrefix + 512];
  char text[256], expected[512];
  memset(long_prefix, 'p', kLongPrefix);
  captured(report_long, out, sizeof out);
  snprintf(expected, sizeof expected, ":%s\n",
           host_text(EACCES, text, sizeof text));
  if (strspn(out, "p") != kLongPrefix ||
      strcmp(out + kLongPrefix, expected) != 0) {
    return fail("the end of the report is '%.64s'%s", out + kLongPrefix, "");
  }
  return kPass;
}

static const struct Case kCases[] = {
    {"%#m in every form: the error's name", alternate_m_forms},
    {"every error macro of the host's header named", error_names},
    {"every signal macro of the host's header named", signal_names},
    {"the signal report's lines", signal_lines},
    {"the library's own signal descriptions", own_signal_descriptions},
    {"exact bytes with and without a prefix", exact_bytes},
    {"every number against the host's own text, unknown ones", numbers},
    {"conversions byte for byte as the host formats them", conversions},
    {"%m in every form: the library's text", percent_m_forms},
    {"into buffers of every size around the length", buffers},
    {"a stream of the library's own on a file", own_stream},
    {"floating point: hard cases, in every rounding mode", floating_hard},
    {"floating point: ties at every precision to 30", floating_ties},
    {"floating point: random values and formats", floating_sweep},
    {"the error-message family's lines", family_lines},
    {"the writer's count, and errno left alone", count_and_errno},
    {"a report longer than the writer's buffer", long_report},
};

int main(void) {
  size_t i;
  int failed = 0;
  for (i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
    const int result = kCases[i].run();
    if (result == kPass) {
      printf("ok: %s\n", kCases[i].name);
    } else {
      ++failed;
      printf("FAILED: %s: %s\n", kCases[i].name, why);
    }
    why[0] = '\0';
  }
  printf("%d of %u cases failed\n", failed,
         (unsigned)(sizeof kCases / sizeof kCases[0]));
  return failed == 0 ? 0 : 1;
}
