/* SPDX-License-Identifier: MIT */
/* What a report promises on Windows, checked in C alone: one case per
   promise, each in a process of its own with a watchdog, so that a hang
   fails its case and the next still runs.

     tav_conformance [LIBRARY]

   LIBRARY is the DLL to load with LoadLibrary in the last case (a copy of
   it, so that it is loaded afresh); without it that case is skipped. A
   process that runs one case is started as tav_conformance --case N
   [LIBRARY]. */
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <limits.h>
#include <process.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <tav/stdio.h>
#include <tav/string.h>

enum { kWatchdogMilliseconds = 30000 };

static const char *library;
/* The driver's own program, which runs each case in a process of its own. */
static const char *self_path;

/* The C runtime's own text for a number. */
static const char *host_text(int number, char *buffer, size_t size) {
  buffer[0] = '\0';
  (void)strerror_s(buffer, size, number);
  return buffer;
}

/* A temporary file, gone when closed, open in the given mode (_O_TEXT or
   _O_BINARY). */
static int open_temporary(int mode) {
  char folder[MAX_PATH], path[MAX_PATH];
  if (GetTempPathA(sizeof folder, folder) == 0 ||
      GetTempFileNameA(folder, "tav", 0, path) == 0) {
    return -1;
  }
  return _open(path, _O_RDWR | _O_CREAT | _O_TRUNC | _O_TEMPORARY | mode, 0600);
}

/* Every byte in the file, read as it lies on the disk. */
static size_t file_bytes(int descriptor, char *out, size_t size) {
  size_t length = 0;
  int got;
  _setmode(descriptor, _O_BINARY);
  _lseek(descriptor, 0, SEEK_SET);
  while (length < size - 1 &&
         (got = _read(descriptor, out + length,
                      (unsigned)(size - 1 - length))) > 0) {
    length += (size_t)got;
  }
  out[length] = '\0';
  return length;
}

/* Everything `report` writes to descriptor 2, with descriptor 2 on a file
   open in the given mode. */
static size_t captured_in_mode(void (*report)(void), int mode, char *out,
                               size_t size) {
  int file = open_temporary(mode), saved = _dup(2);
  size_t length;
  if (file < 0 || saved < 0) {
    out[0] = '\0';
    return 0;
  }
  _dup2(file, 2);
  report();
  _dup2(saved, 2);
  _close(saved);
  length = file_bytes(file, out, size);
  _close(file);
  return length;
}

/* In binary mode, the bytes as the report wrote them. */
static size_t captured(void (*report)(void), char *out, size_t size) {
  return captured_in_mode(report, _O_BINARY, out, size);
}

static FILE *scratch;
static int scratch_descriptor(void) {
  scratch = tmpfile();
  return scratch != NULL ? _dup(_fileno(scratch)) : -1;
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

/* The same line written by the C runtime's own _write, in the same mode. */
static char runtime_line[512];
static void write_runtime_line(void) {
  (void)_write(2, runtime_line, (unsigned)strlen(runtime_line));
}

/* A report's newline reaches the descriptor as the C runtime's own write
   gives it in the descriptor's mode: "\r\n" in text mode, "\n" in binary
   mode. */
static int line_endings(void) {
  static const struct {
    int mode;
    const char *name;
    const char *ending;
  } kModes[] = {{_O_TEXT, "text mode", "\r\n"},
                {_O_BINARY, "binary mode", "\n"}};
  char text[256], ours[512], theirs[512], expected[512];
  size_t i;
  snprintf(runtime_line, sizeof runtime_line, "open:%s\n",
           host_text(ENOENT, text, sizeof text));
  for (i = 0; i < sizeof kModes / sizeof kModes[0]; ++i) {
    captured_in_mode(report_open, kModes[i].mode, ours, sizeof ours);
    captured_in_mode(write_runtime_line, kModes[i].mode, theirs, sizeof theirs);
    snprintf(expected, sizeof expected, "open:%s%s", text, kModes[i].ending);
    if (strcmp(ours, theirs) != 0 || strcmp(ours, expected) != 0) {
      return fail("in %s: '%s'", kModes[i].name, ours);
    }
  }
  return kPass;
}

/* Reports from 8 threads at once into a file: every call's line arrives
   whole. */
static unsigned __stdcall report_many(void *number) {
  int i;
  for (i = 0; i < kReportsEach; ++i) {
    errno = *(const int *)number;
    _TAV_perror(NULL);
  }
  return 0;
}

static int threads_at_once(void) {
  HANDLE threads[kThreads];
  char *all = malloc(kThreadsOutputSize);
  int file = open_temporary(_O_BINARY), saved = _dup(2), t;
  if (all == NULL || file < 0) {
    return fail("no room%s%s", "", "");
  }
  _dup2(file, 2);
  for (t = 0; t < kThreads; ++t) {
    threads[t] = (HANDLE)_beginthreadex(NULL, 0, report_many,
                                        (void *)&kThreadNumbers[t], 0, NULL);
  }
  WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE);
  _dup2(saved, 2);
  file_bytes(file, all, kThreadsOutputSize);
  return every_line_whole(all);
}

/* Eight threads, each writing lines of its own to stderr through the C
   runtime and reports between them: each thread's lines come out whole and
   in the order it wrote them, the runtime's buffer going out before each
   report. */
enum { kOwnLines = 100 };
static unsigned __stdcall own_lines_and_reports(void *number) {
  const int t = *(const int *)number;
  int i;
  for (i = 0; i < kOwnLines; ++i) {
    fprintf(stderr, "own %d %d\n", t, i);
    (void)_TAV_fprintf(&_TAV_stderr_, "tav %d %d\n", t, i);
  }
  return 0;
}

static int own_output_in_order(void) {
  static const int numbers[kThreads] = {0, 1, 2, 3, 4, 5, 6, 7};
  HANDLE threads[kThreads];
  int next[kThreads] = {0}, file = open_temporary(_O_BINARY), saved = _dup(2);
  char *all = malloc(kThreads * kOwnLines * 64), *line, *end;
  int t;
  if (all == NULL || file < 0) {
    return fail("no room%s%s", "", "");
  }
  _dup2(file, 2);
  for (t = 0; t < kThreads; ++t) {
    threads[t] = (HANDLE)_beginthreadex(NULL, 0, own_lines_and_reports,
                                        (void *)&numbers[t], 0, NULL);
  }
  WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE);
  fflush(stderr);
  _dup2(saved, 2);
  file_bytes(file, all, (size_t)kThreads * kOwnLines * 64);
  /* Each thread's lines alternate, "own T I" then "tav T I". */
  for (line = all; *line != '\0'; line = end + 1) {
    char kind[4];
    int thread, index;
    end = strchr(line, '\n');
    if (end == NULL) {
      return fail("a torn last line: '%s'%s", line, "");
    }
    *end = '\0';
    if (sscanf(line, "%3s %d %d", kind, &thread, &index) != 3 || thread < 0 ||
        thread >= kThreads ||
        index * 2 + (strcmp(kind, "tav") == 0) != next[thread]) {
      return fail("out of order or torn: '%s'%s", line, "");
    }
    ++next[thread];
  }
  for (t = 0; t < kThreads; ++t) {
    if (next[t] != 2 * kOwnLines) {
      return fail("lines lost%s%s", "", "");
    }
  }
  return kPass;
}

/* A pipe on descriptor 2 that holds 4 KiB, and a reader that starts once
   `start` is set and then takes 4 KiB a millisecond. */
enum { kLongPrefix = 1 << 20 };
static char long_prefix[kLongPrefix + 1];
static volatile LONG reader_may_start;
static char drained[2 * kLongPrefix];
static size_t drained_length;

static unsigned __stdcall drain_slowly(void *end) {
  int from = *(int *)end, got;
  while (!reader_may_start) {
    Sleep(1);
  }
  while ((got = _read(from, drained + drained_length, 4096)) > 0) {
    drained_length += (size_t)got;
    Sleep(1);
  }
  _close(from);
  return 0;
}

static HANDLE start_slow_pipe(int *saved, int *end) {
  int ends[2];
  HANDLE reader;
  *saved = _dup(2);
  if (_pipe(ends, 4096, _O_BINARY) != 0) {
    return NULL;
  }
  _dup2(ends[1], 2);
  _close(ends[1]);
  *end = ends[0];
  reader = (HANDLE)_beginthreadex(NULL, 0, drain_slowly, end, 0, NULL);
  return reader;
}

static void finish_slow_pipe(HANDLE reader, int saved) {
  InterlockedExchange(&reader_may_start, 1);
  _dup2(saved, 2); /* the last writing end goes: the reader sees the end */
  _close(saved);
  WaitForSingleObject(reader, INFINITE);
  drained[drained_length] = '\0';
}

/* A megabyte prefix through a pipe that a reader drains slowly: the
   report arrives whole. */
static int slow_reader(void) {
  int saved, end;
  HANDLE reader;
  char text[256], expected_tail[512];
  memset(long_prefix, 'p', kLongPrefix);
  reader = start_slow_pipe(&saved, &end);
  if (reader == NULL) {
    return fail("no pipe%s%s", "", "");
  }
  InterlockedExchange(&reader_may_start, 1);
  errno = ENOENT;
  _TAV_perror(long_prefix);
  finish_slow_pipe(reader, saved);
  snprintf(expected_tail, sizeof expected_tail, ":%s\n",
           host_text(ENOENT, text, sizeof text));
  if (drained_length != kLongPrefix + strlen(expected_tail) ||
      strspn(drained, "p") != kLongPrefix ||
      strcmp(drained + kLongPrefix, expected_tail) != 0) {
    return fail("bytes were lost or changed: ...'%.64s'%s",
                drained + (drained_length > 64 ? drained_length - 64 : 0), "");
  }
  return kPass;
}

/* While a thread holds the stream, blocked on a full pipe, others wait
   for it asleep; once the pipe drains, each gets the stream in turn and
   every line arrives whole, after the holder's prefix (its text is a call
   of its own, which they may come before). */
enum { kWaiters = 4 };
static unsigned __stdcall report_long(void *unused) {
  (void)unused;
  errno = ENOENT;
  _TAV_perror(long_prefix);
  return 0;
}
/* No prefix: a report with one is two calls, and another thread's line may
   stand between them. */
static unsigned __stdcall report_waiting(void *unused) {
  (void)unused;
  errno = EACCES;
  _TAV_perror(NULL);
  return 0;
}

static int waiters_sleep_and_wake(void) {
  int saved, end, t;
  HANDLE reader, holder, waiters[kWaiters];
  char text[256], holder_tail[512], waiter_line[512];
  const char *at;
  memset(long_prefix, 'h', kLongPrefix);
  reader = start_slow_pipe(&saved, &end);
  if (reader == NULL) {
    return fail("no pipe%s%s", "", "");
  }
  holder = (HANDLE)_beginthreadex(NULL, 0, report_long, NULL, 0, NULL);
  Sleep(100); /* blocked on the full pipe, holding the stream */
  for (t = 0; t < kWaiters; ++t) {
    waiters[t] = (HANDLE)_beginthreadex(NULL, 0, report_waiting, NULL, 0, NULL);
  }
  Sleep(200); /* past their looking, asleep */
  InterlockedExchange(&reader_may_start, 1);
  WaitForSingleObject(holder, INFINITE);
  if (WaitForMultipleObjects(kWaiters, waiters, TRUE, 10000) == WAIT_TIMEOUT) {
    return fail("a waiter was never woken%s%s", "", "");
  }
  finish_slow_pipe(reader, saved);
  snprintf(holder_tail, sizeof holder_tail, "%s\n",
           host_text(ENOENT, text, sizeof text));
  snprintf(waiter_line, sizeof waiter_line, "%s\n",
           host_text(EACCES, text, sizeof text));
  /* The holder's prefix and colon whole, then its text, with the waiters'
     lines after it or between the two calls. */
  if (strspn(drained, "h") != kLongPrefix || drained[kLongPrefix] != ':') {
    return fail("the holder's prefix was split%s%s", "", "");
  }
  at = drained + kLongPrefix + 1;
  for (t = 0; strncmp(at, waiter_line, strlen(waiter_line)) == 0; ++t) {
    at += strlen(waiter_line);
  }
  if (t > kWaiters || strncmp(at, holder_tail, strlen(holder_tail)) != 0) {
    return fail("the holder's text was split: '%s'%s", at, "");
  }
  at += strlen(holder_tail);
  for (; t < kWaiters; ++t, at += strlen(waiter_line)) {
    if (strncmp(at, waiter_line, strlen(waiter_line)) != 0) {
      return fail("a waiter's line: '%s'%s", at, "");
    }
  }
  if (*at != '\0') {
    return fail("more than was reported: '%s'%s", at, "");
  }
  return kPass;
}

/* A copy of the DLL loaded afresh with LoadLibrary reports, and goes. */
typedef void (*Perror)(const char *);
static Perror loaded_perror;
static void report_loaded(void) {
  errno = ENOENT;
  loaded_perror("loaded");
}

static int loaded_with_load_library(void) {
  char folder[MAX_PATH], copy[MAX_PATH], out[512], expected[1024], text[256];
  HMODULE module;
  if (library == NULL) {
    return skip("no DLL given: a static build");
  }
  if (GetTempPathA(sizeof folder, folder) == 0 ||
      GetTempFileNameA(folder, "tav", 0, copy) == 0 ||
      !CopyFileA(library, copy, FALSE)) {
    return fail("could not copy %s%s", library, "");
  }
  module = LoadLibraryA(copy);
  if (module == NULL) {
    DeleteFileA(copy);
    return fail("LoadLibrary failed on a copy of %s%s", library, "");
  }
  loaded_perror = (Perror)(void (*)(void))GetProcAddress(module, "_TAV_perror");
  if (loaded_perror == NULL) {
    return fail("no _TAV_perror in %s%s", library, "");
  }
  captured(report_loaded, out, sizeof out);
  FreeLibrary(module);
  DeleteFileA(copy);
  snprintf(expected, sizeof expected, "loaded:%s\n",
           host_text(ENOENT, text, sizeof text));
  if (strcmp(out, expected) != 0) {
    return fail("'%s', not '%s'", out, expected);
  }
  return kPass;
}

/* Defined after the cases: it runs the driver again. */
static int family_exits(void);

/* The program's name, into the file at path: windows_long_path_test.sh
   runs a copy of the driver so. */
static int write_name(const char *path) {
  FILE *file = fopen(path, "wb");
  if (file == NULL) {
    return kFail;
  }
  fputs(_TAV_getprogname(), file);
  fclose(file);
  return kPass;
}

static const struct Case kCases[] = {
    {"%#m in every form: the error's name", alternate_m_forms},
    {"every error macro of the host's header named", error_names},
    {"every signal macro of the host's header named", signal_names},
    {"the signal report's lines", signal_lines},
    {"the library's own signal descriptions", own_signal_descriptions},
    {"exact bytes with and without a prefix", exact_bytes},
    {"the newline as the C runtime writes it, in text and binary mode",
     line_endings},
    {"every number against the host's own text, unknown ones", numbers},
    {"conversions byte for byte as the host formats them", conversions},
    {"%m in every form: the library's text", percent_m_forms},
    {"into buffers of every size around the length", buffers},
    {"a stream of the library's own on a file", own_stream},
    {"floating point: hard cases, in every rounding mode", floating_hard},
    {"floating point: ties at every precision to 30", floating_ties},
    {"floating point: random values and formats", floating_sweep},
    {"the error-message family's lines", family_lines},
    {"the error-message family's exits", family_exits},
    {"8 threads' own stderr lines and reports, each thread's in order",
     own_output_in_order},
    {"8 threads at once, no call torn", threads_at_once},
    {"a megabyte report through a slow reader", slow_reader},
    {"waiters for a blocked holder sleep, and each is woken",
     waiters_sleep_and_wake},
    {"LoadLibrary, report, FreeLibrary", loaded_with_load_library},
};
enum { kCaseCount = sizeof kCases / sizeof kCases[0] };

/* Runs the driver again with the arguments, in a process of its own;
   gives its status, or -1 when it outlived the watchdog. */
static long run_self(const char *arguments) {
  char command[4 * MAX_PATH];
  STARTUPINFOA startup;
  PROCESS_INFORMATION process;
  DWORD status = 0;
  snprintf(command, sizeof command, "\"%s\" %s", self_path, arguments);
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  fflush(stdout);
  if (!CreateProcessA(NULL, command, NULL, NULL, TRUE, 0, NULL, NULL, &startup,
                      &process)) {
    return kFail;
  }
  if (WaitForSingleObject(process.hProcess, kWatchdogMilliseconds) ==
      WAIT_TIMEOUT) {
    TerminateProcess(process.hProcess, kFail);
    status = (DWORD)-1;
  } else {
    GetExitCodeProcess(process.hProcess, &status);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status == (DWORD)-1 ? -1 : (long)status;
}

/* Runs case `index` in a process of its own. */
static long run_in_child(int index) {
  char arguments[2 * MAX_PATH];
  snprintf(arguments, sizeof arguments, "--case %d \"%s\"", index,
           library != NULL ? library : "");
  return run_self(arguments);
}

/* The family's call that exits with the status, in a process of its own
   named prog, with descriptor 2 on the file at path. */
static int exit_in_child(const char *status, const char *path) {
  const int file = _open(path, _O_WRONLY | _O_TRUNC | _O_BINARY);
  if (file < 0) {
    return kFail;
  }
  _dup2(file, 2);
  _TAV_setprogname("prog");
  exit_by_family(atoi(status));
  return 99;
}

/* The err forms and _TAV_error with a status end the process with it, the
   line written first. */
static int family_exits(void) {
  char folder[MAX_PATH], path[MAX_PATH], arguments[2 * MAX_PATH];
  char expected[512], out[512], text[256];
  size_t i;
  host_text(ENOENT, text, sizeof text);
  if (GetTempPathA(sizeof folder, folder) == 0 ||
      GetTempFileNameA(folder, "tav", 0, path) == 0) {
    return fail("no file for the lines%s%s", "", "");
  }
  for (i = 0; i < sizeof kFamilyStatuses / sizeof kFamilyStatuses[0]; ++i) {
    int file;
    snprintf(arguments, sizeof arguments, "--exit %d \"%s\"",
             kFamilyStatuses[i], path);
    if (run_self(arguments) != kFamilyStatuses[i]) {
      DeleteFileA(path);
      return fail("a call did not exit with its status%s%s", "", "");
    }
    file = _open(path, _O_RDONLY | _O_BINARY);
    out[0] = '\0';
    if (file >= 0) {
      file_bytes(file, out, sizeof out);
      _close(file);
    }
    family_exit_line(expected, sizeof expected, "prog", "prog",
                     kFamilyStatuses[i], text);
    if (strcmp(out, expected) != 0) {
      DeleteFileA(path);
      return fail("'%s', not '%s'", out, expected);
    }
  }
  DeleteFileA(path);
  return kPass;
}

int main(int argc, char **argv) {
  int i, failed = 0;
  self_path = argv[0];
  if (argc > 3 && strcmp(argv[1], "--exit") == 0) {
    return exit_in_child(argv[2], argv[3]);
  }
  if (argc > 2 && strcmp(argv[1], "--name") == 0) {
    return write_name(argv[2]);
  }
  if (argc > 2 && strcmp(argv[1], "--case") == 0) {
    const int index = atoi(argv[2]);
    int result;
    library = argc > 3 && argv[3][0] != '\0' ? argv[3] : NULL;
    result = kCases[index].run();
    if (result != kPass) {
      printf("%s\n", why);
    }
    fflush(stdout);
    return result;
  }
  library = argc > 1 && argv[1][0] != '\0' ? argv[1] : NULL;
  for (i = 0; i < kCaseCount; ++i) {
    const long status = run_in_child(i);
    if (status == kPass) {
      printf("ok: %s\n", kCases[i].name);
    } else if (status == kSkip) {
      printf("skipped: %s (the reason above)\n", kCases[i].name);
    } else {
      ++failed;
      if (status < 0) {
        printf("FAILED: %s: hung for %d s\n", kCases[i].name,
               kWatchdogMilliseconds / 1000);
      } else {
        printf("FAILED: %s (the reason above)\n", kCases[i].name);
      }
    }
  }
  printf("%d of %d cases failed\n", failed, kCaseCount);
  return failed == 0 ? 0 : 1;
}
