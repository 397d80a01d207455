/* SPDX-License-Identifier: MIT */
/* Numbered arguments ("%2$s %1$s", "%1$*2$d") against the host's snprintf
   of the same call at every size around the output's length
   (TAV_WIDE_CALL, wide_cases.h): formats of every type in every order,
   widths and precisions from arguments, one argument used twice, %m and
   %% among them, and random formats of five arguments in random orders;
   those the host's formatter takes (a number skipped, past the host's
   bound, mixed with plain conversions) too. On a stream and in the
   error-message family's line, as the host writes the message. Included
   by conformance.c, which defines captured(), after conformance_cases.h
   (for next_random()). */
#ifndef TAV_TESTS_NUMBERED_CASES_H
#define TAV_TESTS_NUMBERED_CASES_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <tav/err.h>
#include <tav/stdio.h>

/* Its call at every size, and its pragmas for formats ISO C lacks. */
#include "wide_cases.h"

static int numbered_formats(void) {
  int object;
  TAV_WIDE_CALL("in reverse", "%2$s %1$s", "world", "hello");
  TAV_WIDE_CALL("used twice", "%1$d|%1$5d|%1$-5x|", 42);
  TAV_WIDE_CALL("stars", "%1$*2$d|%1$.*3$d|%1$-*2$.*3$d|", 42, 8, 4);
  TAV_WIDE_CALL("negative stars", "%1$*2$.*3$f|%1$*3$e|", 2.5, -9, -2);
  TAV_WIDE_CALL("a star before its value", "%2$*1$s|", 7, "ab");
  TAV_WIDE_CALL("every length", "%1$hhd %2$hd %3$ld %4$lld %5$jd %6$zu %7$td",
                300, 70000, -7L, -8LL, (intmax_t)-9, (size_t)10,
                (ptrdiff_t)-11);
  TAV_WIDE_CALL("characters, strings, pointers", "%3$p|%2$c|%1$.2s|%4$p",
                "text", 'c', (void *)&object, (void *)NULL);
  TAV_WIDE_CALL("wide", "%3$ls|%2$lc|%1$S", L"wide", (wint_t)'w', L"ab");
  TAV_WIDE_CALL("floating point", "%2$a|%1$+.3e|%3$#g|%1$F", 3.14159, 1.5,
                100.0);
  TAV_WIDE_CALL("flags", "%2$#x %1$'d %3$-+8d|%3$ 08d", 1234567, 255u, -42);
  TAV_WIDE_CALL("long double", "%2$La|%1$.3Le|%3$#Lg|%2$+.20Lf|%4$*5$.2f",
                3.14159L, 1.5L, 1e300L, 2.5, -9);
  TAV_WIDE_CALL("text around", "a%1$sb%2$sc%3$sd%%e", "1", "2", "3");
  TAV_WIDE_CALL("%m and %%", "%1$s: %m %%", "x");
  TAV_WIDE_CALL("nine", "%9$d%8$d%7$d%6$d%5$d%4$d%3$d%2$d%1$d", 1, 2, 3, 4, 5,
                6, 7, 8, 9);
  /* The host's formatter's, each as the host has it. */
  TAV_WIDE_CALL("skipped", "%3$s %1$s", "a", "b", "c");
  TAV_WIDE_CALL("ten", "%10$d%9$d%8$d%7$d%6$d%5$d%4$d%3$d%2$d%1$d", 1, 2, 3, 4,
                5, 6, 7, 8, 9, 10);
  TAV_WIDE_CALL("a number on %m", "%1$s %1$m", "x");
  return kPass;
}

/* A directive for argument `number` of the conversions `conversions`,
   maybe with flags, a width and a precision of their own or from argument
   5, an int; argument 6 is a long double. */
static size_t numbered_directive(char *to, int number,
                                 const char *conversions) {
  static const char *const kFlags[] = {"", "-", "+", " ", "#", "0", "-#"};
  const uint64_t r = next_random();
  const char conversion = conversions[(r >> 8) % strlen(conversions)];
  const char *flags = kFlags[r % 7];
  char width[16] = "";
  char precision[16] = "";
  if (strchr("csp", conversion) != NULL) {
    flags = (r >> 20) % 2 ? "-" : "";
  }
  if ((r >> 24) % 3 == 1) {
    snprintf(width, sizeof width, "%d", (int)((r >> 28) % 15));
  } else if ((r >> 24) % 3 == 2) {
    snprintf(width, sizeof width, "*5$");
  }
  if (strchr("cp", conversion) == NULL && (r >> 32) % 3 == 1) {
    snprintf(precision, sizeof precision, ".%d", (int)((r >> 36) % 12));
  } else if (strchr("cp", conversion) == NULL && (r >> 32) % 3 == 2) {
    snprintf(precision, sizeof precision, ".*5$");
  }
  return (size_t)sprintf(to, "%%%d$%s%s%s%s%c|", number, flags, width,
                         precision,
                         conversion == 'L' ? "ll"
                         : number == 6     ? "L"
                                           : "",
                         conversion == 'L' ? 'd' : conversion);
}

/* Random formats of the arguments (int, long long, double, string, an int
   for the stars, long double), each used once or more, in random orders. */
static int numbered_random(void) {
  static const char *const kConversions[] = {"diuxXoc", "L", "feEgGaA",
                                             "s",       "d", "feEgGaA"};
  long i;
  for (i = 0; i < 4000; ++i) {
    char format[256];
    size_t size = 0;
    int numbers[12], count = 0, used = 0, n;
    const int directives = 1 + (int)(next_random() % 6);
    for (n = 0; n < directives; ++n) {
      numbers[count] = 1 + (int)(next_random() % 6);
      used |= 1 << (numbers[count++] - 1);
    }
    for (n = 1; n <= 6; ++n) {
      if ((used & 1 << (n - 1)) == 0) {
        numbers[count++] = n;
      }
    }
    for (n = 0; n < count; ++n) {
      size += numbered_directive(format + size, numbers[n],
                                 kConversions[numbers[n] - 1]);
    }
    {
      /* Drawn once: the macro makes each call again. */
      const int first = (int)(next_random() % 2000) - 1000;
      const long long second = (long long)next_random();
      const int star = (int)(next_random() % 30) - 10;
      const long double sixth = (long double)(int64_t)next_random() / 1024;
      snprintf(wide_what, sizeof wide_what, "%s", format);
      TAV_WIDE_CALL(wide_what, format, first, second, 1234.5678, "string", star,
                    sixth);
    }
  }
  return kPass;
}

/* The same formats on a stream and in the family's line. */
static int numbered_result;

static void write_numbered(void) {
  numbered_result =
      _TAV_fprintf(&_TAV_stderr_, "%3$s|%1$*2$d|%2$d\n", 42, 6, "third");
}

static void warn_numbered(void) { _TAV_warnx("%2$s %1$s", "world", "hello"); }

static int numbered_lines(void) {
  char out[256], expected[256];
  const int length = snprintf(expected, sizeof expected, "%3$s|%1$*2$d|%2$d\n",
                              42, 6, "third");
  captured(write_numbered, out, sizeof out);
  if (numbered_result != length || strcmp(out, expected) != 0) {
    return fail("a numbered line on a stream: '%s', not '%s'", out, expected);
  }
  captured(warn_numbered, out, sizeof out);
  snprintf(expected, sizeof expected, "%s: hello world\n", _TAV_getprogname());
  if (strcmp(out, expected) != 0) {
    return fail("a numbered line of the family: '%s', not '%s'", out, expected);
  }
  return kPass;
}

#endif /* TAV_TESTS_NUMBERED_CASES_H */
