/* SPDX-License-Identifier: MIT */
/* Floating point through the library against the host's snprintf, byte
   for byte, in each rounding mode the host has: a table of hard cases, a
   sweep of ties at every precision up to 30, and a sweep of random values
   of every kind (random bits, subnormals, whole numbers and short
   decimals) in random formats. Included by conformance_cases.h. */
#ifndef TAV_TESTS_FLOATING_CASES_H
#define TAV_TESTS_FLOATING_CASES_H

#include <fenv.h>
#include <float.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <tav/stdio.h>

/* The rounding modes the host has, nearest first. */
static const int kRoundingModes[] = {
    FE_TONEAREST,
#if defined(FE_UPWARD) && defined(FE_DOWNWARD) && defined(FE_TOWARDZERO)
    FE_UPWARD,
    FE_DOWNWARD,
    FE_TOWARDZERO,
#endif
};
static const char *const kRoundingNames[] = {"to nearest", "upward", "downward",
                                             "toward zero"};

/* The exact expansion of a subnormal needs 1074 digits after the point. */
enum { kFloatingRoom = 1600 };

static double from_bits(uint64_t bits) {
  double value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

/* One call through the library and through the host, in the mode: the
   same bytes, and no floating-point exception flag raised that the host's
   call does not raise; where they differ, why says so. The format takes a
   width, a precision and the value, each a '*' where the format has one. */
static int floating_matches(const char *format, int width, int precision,
                            double value, size_t mode) {
  static char expected[kFloatingRoom], got[kFloatingRoom];
  int host, own, host_flags, own_flags;
  fesetround(kRoundingModes[mode]);
  feclearexcept(FE_ALL_EXCEPT);
  if (strchr(format, '*') == NULL) {
    host = snprintf(expected, sizeof expected, format, value);
    host_flags = fetestexcept(FE_ALL_EXCEPT);
    feclearexcept(FE_ALL_EXCEPT);
    own = _TAV_snprintf(got, sizeof got, format, value);
  } else if (strstr(format, "*.*") != NULL) {
    host = snprintf(expected, sizeof expected, format, width, precision, value);
    host_flags = fetestexcept(FE_ALL_EXCEPT);
    feclearexcept(FE_ALL_EXCEPT);
    own = _TAV_snprintf(got, sizeof got, format, width, precision, value);
  } else {
    host = snprintf(expected, sizeof expected, format, precision, value);
    host_flags = fetestexcept(FE_ALL_EXCEPT);
    feclearexcept(FE_ALL_EXCEPT);
    own = _TAV_snprintf(got, sizeof got, format, precision, value);
  }
  own_flags = fetestexcept(FE_ALL_EXCEPT);
  fesetround(FE_TONEAREST);
  if (host != own || strcmp(expected, got) != 0 ||
      (own_flags & ~host_flags) != 0) {
    char what[256];
    snprintf(what, sizeof what, "%s of %a, width %d, precision %d, %s", format,
             value, width, precision, kRoundingNames[mode]);
    if ((own_flags & ~host_flags) != 0) {
      snprintf(why, sizeof why,
               "%s: raised the floating-point flags %#x, the host's %#x", what,
               (unsigned)own_flags, (unsigned)host_flags);
    } else {
      snprintf(why, sizeof why, "%s: '%.300s', not the host's '%.300s'", what,
               got, expected);
    }
    return kFail;
  }
  return kPass;
}

static const struct {
  const char *format;
  double value;
} kHardCases[] = {
    /* Ties, and what only looks like one. */
    {"%.0f", 0.5},
    {"%.0f", 1.5},
    {"%.0f", 2.5},
    {"%.0f", -0.5},
    {"%.2f", 0.125},
    {"%.2f", 0.375},
    {"%.2f", 2.675},
    {"%.1f", 0.25},
    {"%.0e", 9.5},
    {"%.0e", 8.5},
    {"%.3e", 1.0005},
    {"%.2f", 1.005},
    /* Exponents the table's products meet at their ends. */
    {"%.17g", 1e23},
    {"%.0f", 1e23},
    {"%.22e", 1e23},
    {"%.25e", 9007199254740993.0},
    {"%.17g", 5e-324},
    {"%.1074f", 5e-324},
    {"%.1100e", 5e-324},
    {"%.767e", 0x0.fffffffffffffp-1022},
    {"%.1100f", 0x0.fffffffffffffp-1022},
    {"%.0f", DBL_MAX},
    {"%.17g", DBL_MAX},
    {"%.400e", DBL_MAX},
    {"%.17g", DBL_MIN},
    {"%.40f", 0.1},
    {"%.300f", 1e-300},
    {"%f", 1e-300},
    {"%.0f", 0.49999999999999994},
    {"%.16e", 0.3},
    {"%.17g", 1.0 / 3},
    {"%.1f", 0.05},
    {"%.5f", 1e-6},
    {"%.6f", 5e-7},
    {"%.6f", 4.9999999999999996e-7},
    /* %a: subnormals, rounding into the first digit, '#'. */
    {"%a", 5e-324},
    {"%a", 0x0.fffffffffffffp-1022},
    {"%a", DBL_MIN},
    {"%.0a", 0x0.8p-1022},
    {"%.3a", 0x0.5555555555555p-1022},
    {"%.0a", 1.5},
    {"%.0a", 2.5},
    {"%.1a", 0x1.f8p+0},
    {"%.3a", DBL_MAX},
    {"%#.0a", 1.0},
    {"%A", -255.5},
    {"%.20a", 1.0},
    {"%a", 0.0},
    {"%a", -0.0},
    /* %e and %#e of zero, and of a carry to the next power. */
    {"%.0e", 0.0},
    {"%#.0e", 0.0},
    {"%#.0e", 1.0},
    {"%#.0e", 9.5},
    {"%e", 9.9999999e-5},
    {"%.2e", 999.5},
    /* %g where it changes form, with and without '#'. */
    {"%g", 1e-4},
    {"%g", 9.99999e-5},
    {"%g", 9.999995e-5},
    {"%g", 1e-5},
    {"%g", 123456.0},
    {"%g", 999999.5},
    {"%g", 1234567.0},
    {"%#g", 999999.6},
    {"%#.2g", 99.6},
    {"%#.3g", 999.96},
    {"%#.2g", 9.96},
    {"%#.3g", 0.00009996},
    {"%#.0g", 1.0},
    {"%.0g", 0.5},
    {"%g", 0.0},
    {"%#g", 0.0},
    {"%G", 1e-10},
    {"%#.17G", 100.0},
    /* Signs, infinities and NaNs with every flag that can touch them. */
    {"%f", -0.0},
    {"%+.0f", -0.0},
    {"% e", 0.0},
    {"%+g", 1.0},
    {"%010f", -INFINITY},
    {"%-10F|", INFINITY},
    {"%+e", NAN},
    {"% G", -NAN},
    {"%#a", NAN},
    {"%010.3f", -1.5},
    {"%-+#30.10e|", 3.25},
    {"%+030.5a", -1.0},
    {"% 012g", 1e-3},
    {"%0-12.3f|", 2.0},
    {"%lf", 0.1},
    {"%5000.3f", 1.0},
    {"%.5000f", 1.0},
    {"%-4000e|", 2.0},
};

/* The table in every mode. */
static int floating_hard(void) {
  size_t i, mode;
  for (mode = 0; mode < sizeof kRoundingModes / sizeof kRoundingModes[0];
       ++mode) {
    for (i = 0; i < sizeof kHardCases / sizeof kHardCases[0]; ++i) {
      if (floating_matches(kHardCases[i].format, 0, 0, kHardCases[i].value,
                           mode) != kPass) {
        return kFail;
      }
    }
  }
  return kPass;
}

/* Ties at every precision to 30: k/2^n has n digits after the point, the
   last a 5, so cutting one before it, as %f or as %e, is a tie. */
static int floating_ties(void) {
  static const char *const kForms[] = {"%.*f", "%.*e", "%.*g", "%#.*g"};
  int n, k, cut;
  size_t form, mode;
  for (n = 1; n <= 31; ++n) {
    for (k = 1; k < 8; k += 2) {
      const double value = ldexp((double)k, -n) + (k > 3 ? 7.0 : 0.0);
      for (cut = 0; cut <= 30; ++cut) {
        for (form = 0; form < 4; ++form) {
          for (mode = 0;
               mode < sizeof kRoundingModes / sizeof kRoundingModes[0];
               ++mode) {
            if (floating_matches(kForms[form], 0, cut, value, mode) != kPass ||
                floating_matches(kForms[form], 0, cut, -value, mode) != kPass) {
              return kFail;
            }
          }
        }
      }
    }
  }
  return kPass;
}

static uint64_t sweep_state = 0x9e3779b97f4a7c15ULL;

static uint64_t next_random(void) {
  sweep_state ^= sweep_state << 13;
  sweep_state ^= sweep_state >> 7;
  sweep_state ^= sweep_state << 17;
  return sweep_state;
}

/* A value of one of the kinds: random bits (NaNs and infinities among
   them), a subnormal, an exponent's edge, a whole number of eighths, a
   short decimal. */
static double random_value(void) {
  const uint64_t bits = next_random();
  switch (next_random() % 6) {
  case 0:
    return from_bits(bits & 0x800fffffffffffffULL);
  case 1:
    return from_bits((bits & 0xfff0000000000000ULL) | (next_random() & 0xff));
  case 2:
    return (double)(int64_t)(next_random() % 2000000) / 8.0;
  case 3:
    return (double)(next_random() % 100000) * 1e-3;
  default:
    return from_bits(bits);
  }
}

/* Random formats of every conversion and flag, widths to 40 and
   precisions to 1100, some given as '*', in every mode. */
static int floating_sweep(void) {
  static const char kConversionLetters[] = "fFeEgGaA";
  static const char *const kFlags[] = {"",   "-",   "+",  " ",   "#", "0",
                                       "+#", "-0#", " 0", "+-#", "'", "'0#"};
  long i;
  for (i = 0; i < 40000; ++i) {
    char format[32];
    const double value = random_value();
    const uint64_t shape = next_random();
    const int width = (int)(shape % 41);
    int precision = (int)(shape >> 8) % 20;
    int size;
    if ((shape >> 16) % 8 == 0) {
      precision = (int)((shape >> 20) % 1101);
    }
    size = snprintf(format, sizeof format, "%%%s",
                    kFlags[(shape >> 32) % (sizeof kFlags / sizeof kFlags[0])]);
    switch ((shape >> 40) % 4) {
    case 0:
      size +=
          snprintf(format + size, sizeof format - (size_t)size, "%d", width);
      break;
    case 1:
      size += snprintf(format + size, sizeof format - (size_t)size, "%d.%d",
                       width, precision);
      break;
    case 2:
      size += snprintf(format + size, sizeof format - (size_t)size, ".*");
      if ((shape >> 44) % 4 == 0) {
        precision = -(precision + 1); /* none */
      }
      break;
    default:
      break;
    }
    format[size] = kConversionLetters[(shape >> 48) % 8];
    format[size + 1] = '\0';
    if (floating_matches(format, width, precision, value,
                         (shape >> 56) % (sizeof kRoundingModes /
                                          sizeof kRoundingModes[0])) != kPass) {
      return kFail;
    }
  }
  return kPass;
}

#endif /* TAV_TESTS_FLOATING_CASES_H */
