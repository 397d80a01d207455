/* SPDX-License-Identifier: MIT */
/* What the conformance drivers share: the outcome of a case, and the cases
   that need of the host only its own text for a number and a way to
   capture descriptor 2. A driver defines, before it includes this,

     static const char *host_text(int number, char *buffer, size_t size);
     static size_t captured(void (*report)(void), char *out, size_t size);
     static int scratch_descriptor(void);
     static size_t scratch_text(char *out, size_t size);

   the host's own text for a number, everything `report` writes to
   descriptor 2 (less than a pipe holds), as it reaches the descriptor, a
   new descriptor open for writing on a file of its own, and what was
   written to that file (once the descriptor is closed). */
#ifndef TAV_TESTS_CONFORMANCE_CASES_H
#define TAV_TESTS_CONFORMANCE_CASES_H

#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <tav/err.h>
#include <tav/signal.h>
#include <tav/stdio.h>
#include <tav/string.h>

#include "host_macros.h"

enum { kPass = 0, kFail = 1, kSkip = 77 };

static char why[2048];

static int fail(const char *format, const char *a, const char *b) {
  snprintf(why, sizeof why, format, a, b);
  return kFail;
}

/* Not every driver has a case that skips, or one of many lines. */
__attribute__((unused)) static int skip(const char *reason) {
  snprintf(why, sizeof why, "%s", reason);
  return kSkip;
}

static void report_open(void) {
  errno = ENOENT;
  _TAV_perror("open");
}
static void report_no_prefix(void) {
  errno = EACCES;
  _TAV_perror(NULL);
  errno = EACCES;
  _TAV_perror("");
}

static int exact_bytes(void) {
  char out[512], expected[1024], text[256];
  captured(report_open, out, sizeof out);
  snprintf(expected, sizeof expected, "open:%s\n",
           host_text(ENOENT, text, sizeof text));
  if (strcmp(out, expected) != 0) {
    return fail("with a prefix: '%s', not '%s'", out, expected);
  }
  captured(report_no_prefix, out, sizeof out);
  host_text(EACCES, text, sizeof text);
  snprintf(expected, sizeof expected, "%s\n%s\n", text, text);
  if (strcmp(out, expected) != 0) {
    return fail("without one: '%s', not '%s'", out, expected);
  }
  return kPass;
}

/* The host's text for every number it knows; for one it does not, the
   host's where that has the number in it, "Unknown error N" where the host
   has one text for all. */
static int numbers(void) {
  char any_unknown[256], text[256], expected[256];
  int number;
  host_text(INT_MAX, any_unknown, sizeof any_unknown);
  for (number = -2; number <= 300; ++number) {
    host_text(number, text, sizeof text);
    if (number != 0 && strcmp(text, any_unknown) == 0) {
      snprintf(expected, sizeof expected, "Unknown error %d", number);
    } else {
      snprintf(expected, sizeof expected, "%s", text);
    }
    if (strcmp(_TAV_strerror(number), expected) != 0) {
      return fail("'%s', not '%s'", _TAV_strerror(number), expected);
    }
  }
  {
    static const int unknown[] = {INT_MIN, -1, 123456, INT_MAX};
    size_t i;
    for (i = 0; i < sizeof unknown / sizeof unknown[0]; ++i) {
      snprintf(expected, sizeof expected, "Unknown error %d", unknown[i]);
      if (strcmp(_TAV_strerror(unknown[i]), expected) != 0) {
        return fail("'%s', not '%s'", _TAV_strerror(unknown[i]), expected);
      }
    }
  }
  return kPass;
}

/* Conversions written through the library against the host's own
   snprintf of the same call: on hosts where the library formats them
   itself, its output must be the host's, quirks and all (a null pointer's
   %p and %s, a precision on "(null)"). The formats are not literals to the
   compiler, whose checks warn of the flags left to the host. */
enum { kIntegers, kPointers, kStars };
static const struct {
  int arguments;
  const char *format;
} kConversions[] = {
    {kIntegers, "[%d|%i|%u|%x|%X|%o]"},
    {kIntegers, "[%#o|%#.0o|%#x|%#.0x|%.0d|%5.0d]"},
    {kIntegers, "[%+ d|% d|%+d|% .0d|%+u|%-5d]"},
    {kIntegers, "[%-010x|%010d|%08.3d|%#010x|%0-5d]"},
    {kIntegers, "[%hhd|%hhu|%hd|%hu|%hhx|%c]"},
    {kIntegers, "[%'d|%'i|%'u|%'x|%'#X|%'.8o]"},
    {kPointers, "[%p|%20p|%-20p|%.3s|%.10s|%s]"},
    {kStars, "[%*d|%*d|%.*d|%*.*x]"},
};

/* The case at hand, for write_conversions. */
static size_t conversion_case;

/* Every case's arguments, to the library or to the host's snprintf. */
#define TAV_CONVERSION_ARGUMENTS(call, ...)                                    \
  switch (kConversions[conversion_case].arguments) {                           \
  case kPointers:                                                              \
    call(__VA_ARGS__, (void *)NULL, (void *)NULL, (void *)&conversion_case,    \
         (char *)NULL, (char *)NULL, (char *)NULL);                            \
    break;                                                                     \
  case kStars:                                                                 \
    call(__VA_ARGS__, 6, 1, -6, 2, -3, 4, 8, 5, 0xaU);                         \
    break;                                                                     \
  default:                                                                     \
    call(__VA_ARGS__, INT_MIN, INT_MAX, UINT_MAX, 300, -1, 0x1ff);             \
    break;                                                                     \
  }

static void write_conversions(void) {
  const char *format = kConversions[conversion_case].format;
  TAV_CONVERSION_ARGUMENTS((void)_TAV_fprintf, &_TAV_stderr_, format)
}

static int conversions(void) {
  char out[512], expected[512];
  for (conversion_case = 0;
       conversion_case < sizeof kConversions / sizeof kConversions[0];
       ++conversion_case) {
    const char *format = kConversions[conversion_case].format;
    captured(write_conversions, out, sizeof out);
    TAV_CONVERSION_ARGUMENTS(snprintf, expected, sizeof expected, format)
    if (strcmp(out, expected) != 0) {
      return fail("'%s', not the host's '%s'", out, expected);
    }
  }
  return kPass;
}

/* %m in every form, against the same form of %s with the library's text:
   one text for one number, however the directive is written, also beside
   a conversion the host may format (%lc) and for a number no host knows. The
   flags %s takes as %m does, and '0', which pads a text with blanks. */
static const struct {
  const char *percent_m;
  const char *percent_s;
} kPercentMForms[] = {
    {"[%m]", "[%s]"},
    {"[%5m|%-40m|%.3m]", "[%5s|%-40s|%.3s]"},
    {"[%+40m|% 40m|%-+40m]", "[%40s|%40s|%-40s]"},
    {"[%*m|%-*m|%.*m]", "[%*s|%-*s|%.*s]"},
    {"[%lc|%10m|%-10m|%.4m|%%]", "[%lc|%10s|%-10s|%.4s|%%]"},
};

/* The case at hand, for write_percent_m. */
static size_t percent_m_case;
static int percent_m_number;

static void write_percent_m(void) {
  const char *format = kPercentMForms[percent_m_case].percent_m;
  errno = percent_m_number;
  if (strstr(format, "%lc") != NULL) {
    (void)_TAV_fprintf(&_TAV_stderr_, format, (wint_t)'w');
  } else {
    /* Enough for every '*': each %s takes a width or precision, then the
       text. */
    (void)_TAV_fprintf(&_TAV_stderr_, format, 30, -30, 4);
  }
}

static int percent_m_forms(void) {
  static const int numbers[] = {ENOENT, EACCES, 4242};
  char out[512], expected[512];
  size_t n;
  for (n = 0; n < sizeof numbers / sizeof numbers[0]; ++n) {
    const char *text = _TAV_strerror(numbers[n]);
    percent_m_number = numbers[n];
    for (percent_m_case = 0;
         percent_m_case < sizeof kPercentMForms / sizeof kPercentMForms[0];
         ++percent_m_case) {
      const char *as_s = kPercentMForms[percent_m_case].percent_s;
      captured(write_percent_m, out, sizeof out);
      if (strstr(as_s, "%lc") != NULL) {
        snprintf(expected, sizeof expected, as_s, (wint_t)'w', text, text,
                 text);
      } else if (strchr(as_s, '*') != NULL) {
        snprintf(expected, sizeof expected, as_s, 30, text, -30, text, 4, text);
      } else {
        snprintf(expected, sizeof expected, as_s, text, text, text);
      }
      if (strcmp(out, expected) != 0) {
        return fail("'%s', not '%s'", out, expected);
      }
    }
  }
  return kPass;
}

/* %#m: the error's name, or the number in decimal where it has none, in
   the forms of %s; also beside a conversion the host may format (%lc). */
static const struct {
  const char *percent_m;
  const char *percent_s;
} kAlternateMForms[] = {
    {"[%#m|%-#10m|%#.3m|%#10m]", "[%s|%-10s|%.3s|%10s]"},
    {"[%lc|%#m|%m]", "[%lc|%s|%s]"},
};

static int alternate_m_forms(void) {
  static const int numbers[] = {ENOENT, EAGAIN, EACCES, 4242, -5};
  char out[512], expected[512], decimal[16];
  size_t n, f;
  for (n = 0; n < sizeof numbers / sizeof numbers[0]; ++n) {
    const char *name = _TAV_strerrorname(numbers[n]);
    const char *text = _TAV_strerror(numbers[n]);
    if (name == NULL) {
      snprintf(decimal, sizeof decimal, "%d", numbers[n]);
      name = decimal;
    }
    for (f = 0; f < sizeof kAlternateMForms / sizeof kAlternateMForms[0]; ++f) {
      const char *as_s = kAlternateMForms[f].percent_s;
      if (strstr(as_s, "%lc") != NULL) {
        errno = numbers[n];
        (void)_TAV_snprintf(out, sizeof out, kAlternateMForms[f].percent_m,
                            (wint_t)'w');
        snprintf(expected, sizeof expected, as_s, (wint_t)'w', name, text);
      } else {
        /* An argument, though none is taken: the format is no literal. */
        errno = numbers[n];
        (void)_TAV_snprintf(out, sizeof out, kAlternateMForms[f].percent_m, 0);
        snprintf(expected, sizeof expected, as_s, name, name, name, name);
      }
      if (strcmp(out, expected) != 0) {
        return fail("'%s', not '%s'", out, expected);
      }
    }
  }
  return kPass;
}

/* Where two macros name one number, the name given: the first of each
   pair, where the host defines both. */
static const char *const kPreferredNames[][2] = {
    {"EAGAIN", "EWOULDBLOCK"}, {"EDEADLK", "EDEADLOCK"},
    {"EOPNOTSUPP", "ENOTSUP"}, {"ENOENT", "ENOFILE"},
    {"SIGABRT", "SIGIOT"},     {"SIGABRT", "SIGABRT_COMPAT"},
    {"SIGCHLD", "SIGCLD"},     {"SIGIO", "SIGPOLL"},
    {"SIGSYS", "SIGUNUSED"},
};

static const struct host_name *host_macro(const struct host_name *list,
                                          const char *name) {
  for (; list->name != NULL; ++list) {
    if (strcmp(list->name, name) == 0) {
      return list;
    }
  }
  return NULL;
}

/* Every macro of the host's header (as its preprocessor lists them) named
   by the library: by its own name, or, where macros share its number, by
   one of them, the preferred one of a pair; no name for a number no macro
   has, below `past` (real-time signals apart). */
static int names_match(const struct host_name *list, const char *(*lookup)(int),
                       int past, int (*named_apart)(int)) {
  const struct host_name *macro;
  size_t p;
  int number;
  for (macro = list; macro->name != NULL; ++macro) {
    const char *given = lookup((int)macro->value);
    const struct host_name *same;
    if (given == NULL) {
      return fail("no name for %s%s", macro->name, "");
    }
    same = host_macro(list, given);
    if (same == NULL || same->value != macro->value) {
      return fail("%s named %s", macro->name, given);
    }
  }
  for (p = 0; p < sizeof kPreferredNames / sizeof kPreferredNames[0]; ++p) {
    const struct host_name *first = host_macro(list, kPreferredNames[p][0]);
    const struct host_name *second = host_macro(list, kPreferredNames[p][1]);
    if (first != NULL && second != NULL && first->value == second->value &&
        strcmp(lookup((int)second->value), first->name) != 0) {
      return fail("%s named %s", second->name, lookup((int)second->value));
    }
  }
  for (number = -2; number < past; ++number) {
    int known = named_apart(number);
    for (macro = list; !known && macro->name != NULL; ++macro) {
      known = macro->value == number;
    }
    if (!known && lookup(number) != NULL) {
      char text[16];
      snprintf(text, sizeof text, "%d", number);
      return fail("%s named %s", text, lookup(number));
    }
  }
  return kPass;
}

static int none_apart(int number) {
  (void)number;
  return 0;
}

static int error_names(void) {
  return names_match(host_error_names, _TAV_strerrorname, 5000, none_apart);
}

static int real_time(int number) {
#if defined(SIGRTMIN)
  return number >= SIGRTMIN && number <= SIGRTMAX;
#else
  (void)number;
  return 0;
#endif
}

/* The real-time signals' names, by their place from SIGRTMIN. */
static int signal_names(void) {
  const int outcome =
      names_match(host_signal_names, _TAV_signame, 200, real_time);
#if defined(SIGRTMIN)
  int number;
  char expected[32];
  if (outcome != kPass) {
    return outcome;
  }
  for (number = SIGRTMIN; number <= SIGRTMAX; ++number) {
    if (number == SIGRTMIN) {
      snprintf(expected, sizeof expected, "SIGRTMIN");
    } else if (number == SIGRTMAX) {
      snprintf(expected, sizeof expected, "SIGRTMAX");
    } else {
      snprintf(expected, sizeof expected, "SIGRTMIN+%d", number - SIGRTMIN);
    }
    if (_TAV_signame(number) == NULL ||
        strcmp(_TAV_signame(number), expected) != 0) {
      return fail("'%s', not '%s'",
                  _TAV_signame(number) ? _TAV_signame(number) : "(null)",
                  expected);
    }
  }
#endif
  return outcome;
}

/* The signal report's line: POSIX's "prefix: description", the
   description alone without a prefix, each in one write (a pipe keeps
   the writes apart only as bytes, so the count is the write hook's, in
   the suites). */
static void report_signals(void) {
  _TAV_psignal(SIGSEGV, "crash");
  _TAV_psignal(SIGINT, "");
  _TAV_psignal(SIGTERM, NULL);
  _TAV_psignal(4242, "worker 7");
}

static int signal_lines(void) {
  char out[512], expected[512];
  captured(report_signals, out, sizeof out);
  snprintf(expected, sizeof expected, "crash: %s\n%s\n%s\n%s\n",
           _TAV_strsignal(SIGSEGV), _TAV_strsignal(SIGINT),
           _TAV_strsignal(SIGTERM), "worker 7: Unknown signal 4242");
  if (strcmp(out, expected) != 0) {
    return fail("'%s', not '%s'", out, expected);
  }
  return kPass;
}

/* Where the C library has no strsignal of its own to call (Windows,
   WASI), the library's own words for each signal the host defines. */
__attribute__((unused)) static int own_signal_descriptions(void) {
  static const struct {
    int signal;
    const char *text;
  } texts[] = {{SIGINT, "Interrupt"},
               {SIGILL, "Illegal instruction"},
               {SIGABRT, "Aborted"},
               {SIGFPE, "Floating point exception"},
               {SIGSEGV, "Segmentation fault"},
               {SIGTERM, "Terminated"}};
  size_t i;
  for (i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
    if (strcmp(_TAV_strsignal(texts[i].signal), texts[i].text) != 0) {
      return fail("'%s', not '%s'", _TAV_strsignal(texts[i].signal),
                  texts[i].text);
    }
  }
  if (strcmp(_TAV_strsignal(4242), "Unknown signal 4242") != 0) {
    return fail("'%s', not '%s'", _TAV_strsignal(4242), "Unknown signal 4242");
  }
  return kPass;
}

/* A call into buffers of every size around its output's length, against
   the host's snprintf of the same call into the same sizes: the result,
   the bytes, the NUL, and nothing past the size. */
enum { kGuard = 0x5a, kGuardSize = 16 };

static int buffer_matches(const char *format, size_t size, int result,
                          const char *buffer, const char *expected) {
  size_t i;
  char sizes[32];
  snprintf(sizes, sizeof sizes, "%u", (unsigned)size);
  if (result != (int)strlen(expected)) {
    return fail("%s into %s bytes: not the host's result", format, sizes);
  }
  if (size > 0 && strncmp(buffer, expected, size - 1) != 0) {
    return fail("%s into %s bytes: not the host's bytes", format, sizes);
  }
  if (size > 0 &&
      buffer[size - 1 < strlen(expected) ? size - 1 : strlen(expected)] !=
          '\0') {
    return fail("%s into %s bytes: no NUL after the bytes", format, sizes);
  }
  for (i = size; i < size + kGuardSize; ++i) {
    if (buffer[i] != (char)kGuard) {
      return fail("%s into %s bytes: written past the size", format, sizes);
    }
  }
  return kPass;
}

/* _TAV_vsnprintf, as a program's own wrapper calls it. */
static int list_snprintf(char *buffer, size_t size, const char *format, ...) {
  va_list args;
  int result;
  va_start(args, format);
  result = _TAV_vsnprintf(buffer, size, format, args);
  va_end(args);
  return result;
}

static int buffers(void) {
  char expected[512], buffer[512 + kGuardSize];
  for (conversion_case = 0;
       conversion_case < sizeof kConversions / sizeof kConversions[0];
       ++conversion_case) {
    const char *format = kConversions[conversion_case].format;
    size_t length, sizes[5], n;
    int result = 0;
    TAV_CONVERSION_ARGUMENTS(snprintf, expected, sizeof expected, format)
    length = strlen(expected);
    sizes[0] = 0;
    sizes[1] = 1;
    sizes[2] = length - 1;
    sizes[3] = length;
    sizes[4] = length + 1;
    for (n = 0; n < 5; ++n) {
      memset(buffer, kGuard, sizeof buffer);
      if (n % 2 == 0) {
        TAV_CONVERSION_ARGUMENTS(result = _TAV_snprintf,
                                 sizes[n] > 0 ? buffer : NULL, sizes[n], format)
      } else {
        TAV_CONVERSION_ARGUMENTS(result = list_snprintf,
                                 sizes[n] > 0 ? buffer : NULL, sizes[n], format)
      }
      if (buffer_matches(format, sizes[n], result, buffer, expected) != kPass) {
        return kFail;
      }
    }
  }
  return kPass;
}

/* A stream of the library's own on a descriptor of a file: a mode that
   only reads and a descriptor that is not open refused, lines of the
   library's own conversions and of the host's formatter written, and the
   descriptor closed. */
static int own_stream(void) {
  char out[256];
  _TAV_FILE *stream;
  const int descriptor = scratch_descriptor();
  errno = 0;
  if (_TAV_fdopen(descriptor, "r") != NULL || errno != EINVAL) {
    return fail("mode \"r\" is taken%s%s", "", "");
  }
  errno = 0;
  if (_TAV_fdopen(-1, "w") != NULL || errno != EBADF) {
    return fail("descriptor -1 is taken%s%s", "", "");
  }
  stream = _TAV_fdopen(descriptor, "w");
  if (stream == NULL) {
    return fail("_TAV_fdopen: %s%s", strerror(errno), "");
  }
  if (_TAV_fprintf(stream, "%s:%d\n", "line", 1) != 7 ||
      _TAV_fprintf(stream, "%.1f|%s\n", 0.5, "host") != 9) {
    return fail("a line to the stream failed: %s%s", strerror(errno), "");
  }
  if (_TAV_fclose(stream) != 0) {
    return fail("_TAV_fclose: %s%s", strerror(errno), "");
  }
  scratch_text(out, sizeof out);
  if (strcmp(out, "line:1\n0.5|host\n") != 0) {
    return fail("the file holds '%s'%s", out, "");
  }
  return kPass;
}

/* The error-message family's lines, against the documented format built
   with snprintf and the host's own texts; the va_list forms through a
   program's own wrapper. */
static void warn_through_lists(const char *format, ...) {
  va_list args;
  va_start(args, format);
  _TAV_vwarnx(format, args);
  va_end(args);
  va_start(args, format);
  errno = ENOENT;
  _TAV_vwarn(format, args);
  va_end(args);
  va_start(args, format);
  _TAV_vwarnc(EACCES, format, args);
  va_end(args);
}

static void write_family(void) {
  _TAV_setprogname("prog");
  errno = ENOENT;
  _TAV_warn("open %s", "a.txt");
  _TAV_warnx("%d files", 3);
  errno = EACCES;
  _TAV_warn(NULL);
  _TAV_error(0, ENOENT, "%s", "read");
  _TAV_error(0, 0, "%.1f", 0.5);
  warn_through_lists("list %d", 7);
  _TAV_warnc(EACCES, "code %d", 13);
  _TAV_error_at_line(0, ENOENT, "f.c", 3, "%s", "at");
  _TAV_setprogname(NULL);
}

static int family_lines(void) {
  char out[768], expected[768], not_found[256], denied[256];
  host_text(ENOENT, not_found, sizeof not_found);
  host_text(EACCES, denied, sizeof denied);
  captured(write_family, out, sizeof out);
  snprintf(expected, sizeof expected,
           "prog: open a.txt: %s\nprog: 3 files\nprog: %s\n"
           "prog: read: %s\nprog: 0.5\nprog: list 7\nprog: list 7: %s\n"
           "prog: list 7: %s\nprog: code 13: %s\nprog:f.c:3: at: %s\n",
           not_found, denied, not_found, not_found, denied, denied, not_found);
  if (strcmp(out, expected) != 0) {
    return fail("'%s', not '%s'", out, expected);
  }
  if (_TAV_getprogname() == NULL || _TAV_getprogname()[0] == '\0') {
    return fail("no name of the program's own%s%s", "", "");
  }
  return kPass;
}

/* The calls of the family that end the process, by the status each ends
   it with: err 3, errx 4, error 5, verr 6, verrx 7, errc 8 and verrc 9
   (the va_list forms through a program's own wrapper), each of "gone"
   with errno, or the code, ENOENT. A driver that can start a process of
   its own checks them (WASI cannot). */
__attribute__((unused)) static const int kFamilyStatuses[] = {3, 4, 5, 6,
                                                              7, 8, 9};

static void err_through_list(int status, const char *format, ...) {
  va_list args;
  va_start(args, format);
  if (status == 6) {
    _TAV_verr(status, format, args);
  } else if (status == 9) {
    _TAV_verrc(status, ENOENT, format, args);
  }
  _TAV_verrx(status, format, args);
}

__attribute__((unused)) static void exit_by_family(int status) {
  errno = ENOENT;
  if (status == 3) {
    _TAV_err(3, "%s", "gone");
  } else if (status == 4) {
    _TAV_errx(4, "%s", "gone");
  } else if (status == 8) {
    _TAV_errc(8, ENOENT, "%s", "gone");
  } else if (status >= 6) {
    err_through_list(status, "%s", "gone");
  }
  _TAV_error(5, ENOENT, "%s", "gone");
}

/* The line such a call writes, by the documented format: the x forms'
   without the text, and _TAV_error's with GNU's name for the program. */
__attribute__((unused)) static void
family_exit_line(char *line, size_t size, const char *name,
                 const char *gnu_name, int status, const char *text) {
  if (status == 4 || status == 7) {
    snprintf(line, size, "%s: gone\n", name);
  } else {
    snprintf(line, size, "%s: gone: %s\n", status == 5 ? gnu_name : name, text);
  }
}

/* Reports from threads at once, each its own number without a prefix (one
   call each), so that every line can be told apart. */
enum { kThreads = 8, kReportsEach = 2000 };
static const int kThreadNumbers[kThreads] = {EPERM, ENOENT, ESRCH, EINTR,
                                             EIO,   ENXIO,  E2BIG, EBADF};

/* Every line of `all` is one thread's text, whole, and each thread's text
   is there kReportsEach times. */
__attribute__((unused)) static int every_line_whole(char *all) {
  char texts[kThreads][256];
  int counts[kThreads] = {0}, t;
  char *line, *end;
  for (t = 0; t < kThreads; ++t) {
    host_text(kThreadNumbers[t], texts[t], sizeof texts[t]);
  }
  for (line = all; *line != '\0'; line = end + 1) {
    end = strchr(line, '\n');
    if (end == NULL) {
      return fail("a torn last line: '%s'%s", line, "");
    }
    *end = '\0';
    for (t = 0; t < kThreads && strcmp(line, texts[t]) != 0; ++t) {
    }
    if (t == kThreads) {
      return fail("a torn line: '%s'%s", line, "");
    }
    ++counts[t];
  }
  for (t = 0; t < kThreads; ++t) {
    if (counts[t] != kReportsEach) {
      return fail("lines lost of '%s'%s", texts[t], "");
    }
  }
  return kPass;
}

/* Room for all the threads' lines, and a NUL. */
enum { kThreadsOutputSize = kThreads * kReportsEach * 64 };

struct Case {
  const char *name;
  int (*run)(void);
};

#include "floating_cases.h"

#endif /* TAV_TESTS_CONFORMANCE_CASES_H */
