/* SPDX-License-Identifier: MIT */
/* %lc, %ls, %C and %S against the host's snprintf of the same call, in the
   thread's C, POSIX and C.UTF-8 locales: the result, errno, and every byte
   of the buffer at every size around the output's length, for the edges of
   each codeset's range and random texts in random formats; and a call that
   fails on a stream and in the error-message family's line. Included by
   conformance.c, which defines captured(), after conformance_cases.h (for
   next_random()). */
#ifndef TAV_TESTS_WIDE_CASES_H
#define TAV_TESTS_WIDE_CASES_H

#include <errno.h>
#include <locale.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <tav/err.h>
#include <tav/stdio.h>

/* The edges of the codesets' ranges: ASCII, each length of UTF-8 (to the
   six bytes of 0x7fffffff), the surrogates, the C locale's bytes that musl
   reads as 0xdf80 to 0xdfff, the tags glibc's C locale writes as nothing,
   and values no codeset has. */
static const uint32_t kWideEdges[] = {
    0x41,       0x7f,       0x80,       0xe9,      0xff,      0x7ff,
    0x800,      0xd7ff,     0xd800,     0xdbff,    0xdc00,    0xdf7f,
    0xdf80,     0xdfaa,     0xdfff,     0xe000,    0xfffd,    0xffff,
    0x10000,    0xdffff,    0xe0000,    0xe0041,   0xe007f,   0xe0080,
    0x10ffff,   0x110000,   0x1fffff,   0x200000,  0x3ffffff, 0x4000000,
    0x7fffffff, 0x80000000, 0xfffffffe, 0xffffffff};

enum { kWideRoom = 96, kWideGuard = 0x5a };

/* The formats are made at run time, and %C and %S are POSIX's. */
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wunknown-warning-option"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-truncation"

/* A null text and the character 0, which the compiler does not see as
   such: it would count some calls' output itself, not as the host does. */
static wchar_t *volatile wide_null;
static volatile wint_t wide_zero;

/* One call, as the library and the host make it, in a buffer of each size
   from 0 to past the output's length: fails with the case's name. */
#define TAV_WIDE_CALL(what, ...)                                               \
  do {                                                                         \
    char host[kWideRoom], ours[kWideRoom];                                     \
    int host_result, host_errno, our_result, our_errno;                        \
    size_t size, last;                                                         \
    errno = 0;                                                                 \
    host_result = snprintf(NULL, 0, __VA_ARGS__);                              \
    last = host_result < 0 ? 8 : (size_t)host_result + 2;                      \
    for (size = 0; size <= last && size < kWideRoom; ++size) {                 \
      memset(host, kWideGuard, sizeof host);                                   \
      memset(ours, kWideGuard, sizeof ours);                                   \
      errno = 0;                                                               \
      host_result = snprintf(size > 0 ? host : NULL, size, __VA_ARGS__);       \
      host_errno = host_result < 0 ? errno : 0;                                \
      errno = 0;                                                               \
      our_result = _TAV_snprintf(size > 0 ? ours : NULL, size, __VA_ARGS__);   \
      our_errno = our_result < 0 ? errno : 0;                                  \
      if (our_result != host_result || our_errno != host_errno ||              \
          memcmp(host, ours, sizeof host) != 0) {                              \
        char detail[160];                                                      \
        snprintf(detail, sizeof detail,                                        \
                 "size %u: %d (errno %d) where the host gives %d (errno %d)",  \
                 (unsigned)size, our_result, our_errno, host_result,           \
                 host_errno);                                                  \
        return fail("%s: %s", what, detail);                                   \
      }                                                                        \
    }                                                                          \
  } while (0)

static char wide_what[160];

static int wide_edges(const char *locale) {
  size_t i;
  for (i = 0; i < sizeof kWideEdges / sizeof kWideEdges[0]; ++i) {
    const wint_t c = (wint_t)kWideEdges[i];
    const wchar_t text[] = {L'a', (wchar_t)kWideEdges[i], L'b', 0};
    int precision;
    snprintf(wide_what, sizeof wide_what, "%s, U+%lX", locale,
             (unsigned long)kWideEdges[i]);
    TAV_WIDE_CALL(wide_what, "[%lc|%5lc|%-5lc]", c, c, c);
    TAV_WIDE_CALL(wide_what, "[%*lc|%C]", -4, c, c);
    TAV_WIDE_CALL(wide_what, "x%lsy", text);
    TAV_WIDE_CALL(wide_what, "[%9ls|%-9ls|%S]", text, text, text);
    for (precision = 0; precision <= 9; ++precision) {
      TAV_WIDE_CALL(wide_what, "[%.*ls|%7.*ls|%-*.*ls]", precision, text,
                    precision, text, -8, precision, text);
    }
  }
  snprintf(wide_what, sizeof wide_what, "%s, the character 0", locale);
  TAV_WIDE_CALL(wide_what, "[%lc|%4lc|%-4lc]", wide_zero, wide_zero, wide_zero);
  snprintf(wide_what, sizeof wide_what, "%s, empty and null texts", locale);
  TAV_WIDE_CALL(wide_what, "[%ls|%4ls|%.0ls]", L"", L"", L"abc");
#if defined(__GLIBC__)
  /* musl's formatter ends the program on a null %ls. */
  TAV_WIDE_CALL(wide_what, "[%ls|%9ls|%.3ls|%-7.6ls]", wide_null, wide_null,
                wide_null, wide_null);
#endif
  return kPass;
}

/* A character mostly near the edges above, or anywhere in 32 bits. */
static wchar_t random_wide(void) {
  const uint64_t r = next_random();
  const uint32_t edge =
      kWideEdges[(r >> 8) % (sizeof kWideEdges / sizeof kWideEdges[0])];
  switch (r % 4) {
  case 0:
    return (wchar_t)(r >> 32);
  case 1:
    return (wchar_t)(0x20 + (r >> 32) % 0x5f);
  default:
    return (wchar_t)(edge + (uint32_t)((r >> 16) % 5) - 2);
  }
}

/* Random texts of up to 7 characters in random formats: flags '-' or
   none, widths to 12, precisions to 14, each maybe from an argument. */
static int wide_random(const char *locale, long count) {
  long i;
  for (i = 0; i < count; ++i) {
    const uint64_t shape = next_random();
    wchar_t text[8];
    const size_t length = (size_t)(shape % 8);
    const int width = (int)((shape >> 4) % 13);
    const int precision = (int)((shape >> 8) % 15);
    char format[24];
    size_t k;
    int n;
    for (k = 0; k < length; ++k) {
      text[k] = random_wide();
      if (text[k] == 0) {
        text[k] = L'z';
      }
    }
    text[length] = 0;
    n = snprintf(format, sizeof format, "<%s", (shape >> 12) % 2 ? "-" : "");
    if ((shape >> 13) % 2) {
      n += snprintf(format + n, sizeof format - (size_t)n, "*");
    } else if (width > 0) {
      n += snprintf(format + n, sizeof format - (size_t)n, "%d", width);
    }
    if ((shape >> 14) % 4 == 0 && (shape >> 20) % 2 == 0) {
      n += snprintf(format + n, sizeof format - (size_t)n, ".*");
    } else if ((shape >> 14) % 4 == 1) {
      n += snprintf(format + n, sizeof format - (size_t)n, ".%d", precision);
    }
    snprintf(format + n, sizeof format - (size_t)n, "%s>",
             (shape >> 16) % 4 == 0   ? "lc"
             : (shape >> 16) % 4 == 1 ? "S"
                                      : "ls");
    snprintf(wide_what, sizeof wide_what, "%s, %s of U+%lX...", locale, format,
             (unsigned long)(uint32_t)text[0]);
    if ((shape >> 16) % 4 == 0) {
      /* A precision on %lc is undefined: none here. */
      if (strchr(format, '.') != NULL) {
        continue;
      }
      if ((shape >> 13) % 2) {
        TAV_WIDE_CALL(wide_what, format, width - 6, (wint_t)text[0]);
      } else {
        TAV_WIDE_CALL(wide_what, format, (wint_t)text[0]);
      }
    } else if ((shape >> 13) % 2 && strstr(format, ".*") != NULL) {
      TAV_WIDE_CALL(wide_what, format, width - 6, precision - 3, text);
    } else if ((shape >> 13) % 2) {
      TAV_WIDE_CALL(wide_what, format, width - 6, text);
    } else if (strstr(format, ".*") != NULL) {
      TAV_WIDE_CALL(wide_what, format, precision - 3, text);
    } else {
      TAV_WIDE_CALL(wide_what, format, text);
    }
  }
  return kPass;
}

/* Each of the locales the library converts itself, as the thread's own:
   C.UTF-8 is skipped, and said, where the host has none for this build. */
static int wide_characters(void) {
  static const char *const kLocales[] = {"C", "POSIX", "C.UTF-8"};
  size_t i;
  int result = kPass;
  for (i = 0; i < sizeof kLocales / sizeof kLocales[0] && result == kPass;
       ++i) {
    locale_t locale = newlocale(LC_CTYPE_MASK, kLocales[i], (locale_t)0);
    if (locale == (locale_t)0) {
      result = skip("C.UTF-8 does not load for this build: C and POSIX "
                    "were checked");
      break;
    }
    uselocale(locale);
    result = wide_edges(kLocales[i]);
    if (result == kPass) {
      result = wide_random(kLocales[i], 60000);
    }
    uselocale(LC_GLOBAL_LOCALE);
    freelocale(locale);
  }
  return result;
}

/* A conversion that fails on a stream: what came before it is written,
   as the host writes it into a buffer, nothing of its own, and the call
   fails with EILSEQ; before it, the output may have outgrown the stream's
   buffer. In the family's line the message ends there and the line goes
   on. */
static char wide_long_text[6000];
static int wide_stream_result, wide_stream_errno;
static const char *wide_stream_text;

static void write_failing_wide(void) {
  errno = 0;
  wide_stream_result =
      _TAV_fprintf(&_TAV_stderr_, "%s|%ls|%d", wide_stream_text, L"\xe9", 5);
  wide_stream_errno = errno;
}

static void warn_failing_wide(void) {
  errno = ENOENT;
  _TAV_warn("before %ls after", L"\xe9");
}

static int wide_failures(void) {
  static char out[8192], expected[8192];
  size_t n;
  memset(wide_long_text, 'w', sizeof wide_long_text - 1);
  for (n = 0; n < 2; ++n) {
    int length;
    wide_stream_text = n == 0 ? "short" : wide_long_text;
    length = snprintf(expected, sizeof expected, "%s|%ls|%d", wide_stream_text,
                      L"\xe9", 5);
    captured(write_failing_wide, out, sizeof out);
    if (length != -1 || wide_stream_result != -1 ||
        wide_stream_errno != EILSEQ) {
      return fail("a failing %%ls on a stream: not -1 with EILSEQ%s%s", "", "");
    }
    if (strcmp(out, expected) != 0) {
      return fail("a failing %%ls on a stream wrote '%.40s', not '%.40s'", out,
                  expected);
    }
  }
  captured(warn_failing_wide, out, sizeof out);
  snprintf(expected, sizeof expected, "%s: before : %s\n", _TAV_getprogname(),
           _TAV_strerror(ENOENT));
  if (strcmp(out, expected) != 0) {
    return fail("a failing %%ls in a line wrote '%s', not '%s'", out, expected);
  }
  return kPass;
}

#endif /* TAV_TESTS_WIDE_CASES_H */
