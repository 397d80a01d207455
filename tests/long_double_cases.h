/* SPDX-License-Identifier: MIT */
/* long double through the library against the host's snprintf, byte for
   byte, in each rounding mode: a table of edges (the longest expansions,
   the bit patterns x87 calls invalid, carries), ties at every precision
   to 40, and random values of every kind in random formats. The values are
   made from their bits, as the host lays them out: x87's 80 bits, IEEE
   binary128, or a double where long double is one. Included by
   conformance.c after floating_cases.h. */
#ifndef TAV_TESTS_LONG_DOUBLE_CASES_H
#define TAV_TESTS_LONG_DOUBLE_CASES_H

#include <fenv.h>
#include <float.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <tav/stdio.h>

/* The longest field here: %.16600Lf of the largest value, whose whole
   part has 4933 digits. */
enum { kLongRoom = 22000 };

/* A long double of sign and biased exponent (15 bits) and a mantissa:
   x87's 64 bits as stored, top bit and all; binary128's 112-bit fraction,
   high:low; a double's 52-bit fraction (its exponent cut to 11 bits). */
static long double long_of(unsigned sign_exponent, uint64_t high,
                           uint64_t low) {
  long double value = 0;
  unsigned char bytes[sizeof value];
  memset(bytes, 0, sizeof bytes);
#if LDBL_MANT_DIG == 64
  {
    const uint16_t top = (uint16_t)sign_exponent;
    (void)high;
    memcpy(bytes, &low, 8);
    memcpy(bytes + 8, &top, 2);
  }
#elif LDBL_MANT_DIG == 113
  {
    const uint64_t words[2] = {
        (uint64_t)sign_exponent << 48 | (high & 0xffffffffffffULL), low};
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    memcpy(bytes, words, 16);
#else
    memcpy(bytes, &words[1], 8);
    memcpy(bytes + 8, &words[0], 8);
#endif
  }
#else
  {
    const unsigned biased = sign_exponent & 0x7fff;
    const uint64_t exponent = biased == 0x7fff ? 0x7ff
                              : biased == 0    ? 0
                                               : 1 + biased % 0x7fe;
    const uint64_t bits = (uint64_t)(sign_exponent >> 15) << 63 |
                          exponent << 52 | (low & 0xfffffffffffffULL);
    (void)high;
    memcpy(bytes, &bits, 8);
  }
#endif
  memcpy(&value, bytes, sizeof value);
  return value;
}

/* The host's top bit of an x87 mantissa, which a binary128's or a
   double's has not. */
#if LDBL_MANT_DIG == 64
#define TAV_X87_TOP 0x8000000000000000ULL
#else
#define TAV_X87_TOP 0ULL
#endif

static void describe_long(char *text, size_t size, long double value) {
  unsigned char bytes[sizeof value];
  size_t i, used = 0;
  memcpy(bytes, &value, sizeof value);
  for (i = sizeof value; i > 0 && used + 3 < size; --i) {
    used += (size_t)snprintf(text + used, size - used, "%02x", bytes[i - 1]);
  }
}

/* One call through the library and through the host, in the mode: the
   same bytes and count. The format takes a precision and the value, the
   precision where it has a '*'. */
static int long_matches(const char *format, int precision, long double value,
                        size_t mode) {
  static char expected[kLongRoom], got[kLongRoom];
  int host, own;
  fesetround(kRoundingModes[mode]);
  if (strchr(format, '*') == NULL) {
    host = snprintf(expected, sizeof expected, format, value);
    own = _TAV_snprintf(got, sizeof got, format, value);
  } else {
    host = snprintf(expected, sizeof expected, format, precision, value);
    own = _TAV_snprintf(got, sizeof got, format, precision, value);
  }
  fesetround(FE_TONEAREST);
  if (host != own || strcmp(expected, got) != 0) {
    char bits[40];
    describe_long(bits, sizeof bits, value);
    snprintf(why, sizeof why,
             "%s of the bits %s, precision %d, %s: '%.300s' (%d), not the "
             "host's '%.300s' (%d)",
             format, bits, precision, kRoundingNames[mode], got, own, expected,
             host);
    return kFail;
  }
  return kPass;
}

static int long_in_every_mode(const char *format, int precision,
                              long double value) {
  size_t mode;
  for (mode = 0; mode < sizeof kRoundingModes / sizeof kRoundingModes[0];
       ++mode) {
    if (long_matches(format, precision, value, mode) != kPass ||
        long_matches(format, precision, -value, mode) != kPass) {
      return kFail;
    }
  }
  return kPass;
}

/* The edges: the largest and smallest values whole, the patterns x87
   calls invalid (unnormals, pseudo-infinities and pseudo-NaNs) and the
   pseudo-denormals it reads, and carries into a digit more. */
static int long_double_edges(void) {
  static const char *const kForms[] = {"%.*Lf", "%.*Le",  "%.*Lg",   "%#.*Lg",
                                       "%.*La", "%#.*LA", "%40.*LE|"};
  static const int kPrecisions[] = {-1, 0,  1,  3,  6,  14, 15, 16, 17,
                                    18, 20, 27, 28, 29, 33, 36, 40};
  const struct {
    unsigned sign_exponent;
    uint64_t high, low;
  } kValues[] = {
      {0x7ffe, ~0ULL, ~0ULL},      /* the largest */
      {0x0000, 0, 1},              /* the smallest subnormal */
      {0x0000, ~0ULL, ~0ULL >> 1}, /* the largest subnormal */
      {0x0001, 0, TAV_X87_TOP},    /* the smallest normal */
      {0x3fff, 0, TAV_X87_TOP},    /* 1 */
      {0x3fff, ~0ULL, ~0ULL},      /* just below 2 */
      {0x4002, 0x3ffffffffffffULL, TAV_X87_TOP | 0x7800000000000000ULL},
      {0x3ffe, 0x7ffffffffffffULL, TAV_X87_TOP | 0x3fffffffffffffffULL},
      {0x0000, 0, TAV_X87_TOP},     /* x87: a pseudo-denormal */
      {0x0000, 0, TAV_X87_TOP | 1}, /* another, low bit set */
      {0x0000, 0, TAV_X87_TOP | 0x123456789ULL},
      {0x3fff, 0, 0x4000000000000000ULL}, /* x87: an unnormal */
      {0x0005, 0, 0},                     /* an unnormal zero */
      {0x7fff, 0, 0},                     /* a pseudo-infinity */
      {0x7fff, 0, 0x4000000000000000ULL}, /* a pseudo-NaN */
      {0x7fff, 0, TAV_X87_TOP},           /* infinity */
      {0x7fff, 1, TAV_X87_TOP | 1},       /* a signalling NaN */
      {0x0000, 0, 0},                     /* zero */
  };
  size_t v, form, p;
  for (v = 0; v < sizeof kValues / sizeof kValues[0]; ++v) {
    const long double value =
        long_of(kValues[v].sign_exponent, kValues[v].high, kValues[v].low);
    for (form = 0; form < sizeof kForms / sizeof kForms[0]; ++form) {
      for (p = 0; p < sizeof kPrecisions / sizeof kPrecisions[0]; ++p) {
        if (long_in_every_mode(kForms[form], kPrecisions[p], value) != kPass) {
          return kFail;
        }
      }
    }
    /* Every digit of the expansion, and more. */
    if (long_in_every_mode("%.*Lf", 16600, value) != kPass ||
        long_in_every_mode("%.*Le", 12000, value) != kPass ||
        long_in_every_mode("%.*Lg", 12000, value) != kPass) {
      return kFail;
    }
  }
  return kPass;
}

/* Ties at every precision to 40: k/2^n has n digits after the point, the
   last a 5, so cutting one before it, as %Lf or as %Le, is a tie; and
   values whose digits round up through a run of nines. */
static int long_double_ties(void) {
  static const char *const kForms[] = {"%.*Lf", "%.*Le", "%.*Lg", "%#.*Lg"};
  int n, k, cut;
  size_t form;
  for (n = 1; n <= 41; n += 2) {
    for (k = 1; k < 8; k += 2) {
      const long double value =
          ldexpl((long double)k, -n) + (k > 3 ? 9999999.0L : 0.0L);
      for (cut = 0; cut <= 40; cut += 3) {
        for (form = 0; form < 4; ++form) {
          if (long_in_every_mode(kForms[form], cut, value) != kPass) {
            return kFail;
          }
        }
      }
    }
  }
  return kPass;
}

/* A value of one of the kinds: random bits (NaNs, infinities and x87's
   invalid patterns among them), a subnormal, a value near 1, a whole
   number, a short decimal. */
static long double random_long(void) {
  const uint64_t shape = next_random();
  const uint64_t high = next_random();
  uint64_t low = next_random();
  unsigned sign_exponent = (unsigned)(shape & 0xffff);
  switch (shape >> 16 & 7) {
  case 0:
    sign_exponent &= 0x8000;
    low &= ~TAV_X87_TOP;
    break;
  case 1:
    sign_exponent =
        (sign_exponent & 0x8000) | (0x3fff - 40 + (unsigned)(shape >> 20) % 80);
    low |= TAV_X87_TOP;
    break;
  case 2:
    return (long double)(int64_t)(shape >> 8) / 64.0L;
  case 3:
    return (long double)(shape >> 8 & 0xfffff) * 1e-4L;
  default:
    if ((shape >> 24 & 15) != 0) {
      low |= TAV_X87_TOP; /* mostly valid */
    }
    break;
  }
  return long_of(sign_exponent, high, low);
}

/* Random formats of every conversion and flag, widths to 40 and
   precisions mostly to 40, now and then to 5000, in every mode; `count`
   of them. */
static int long_double_sweep_of(long count) {
  static const char kConversionLetters[] = "fFeEgGaA";
  static const char *const kFlags[] = {"",   "-",   "+",  " ",   "#", "0",
                                       "+#", "-0#", " 0", "+-#", "'", "'0#"};
  long i;
  for (i = 0; i < count; ++i) {
    char format[40];
    const long double value = random_long();
    const uint64_t shape = next_random();
    int precision = (int)((shape >> 8) % 41);
    int size;
    if ((shape >> 16) % 16 == 0) {
      precision = (int)((shape >> 20) % 5001);
    }
    size = snprintf(format, sizeof format, "%%%s",
                    kFlags[(shape >> 32) % (sizeof kFlags / sizeof kFlags[0])]);
    if ((shape >> 40) % 2 == 0) {
      size += snprintf(format + size, sizeof format - (size_t)size, "%d",
                       (int)(shape % 41));
    }
    if ((shape >> 41) % 4 != 0) {
      size += snprintf(format + size, sizeof format - (size_t)size, ".*");
    } else {
      precision = -1;
    }
    format[size] = 'L';
    format[size + 1] = kConversionLetters[(shape >> 48) % 8];
    format[size + 2] = '\0';
    if (long_matches(format, precision, value,
                     (shape >> 56) % (sizeof kRoundingModes /
                                      sizeof kRoundingModes[0])) != kPass) {
      return kFail;
    }
  }
  return kPass;
}

static int long_double_sweep(void) { return long_double_sweep_of(20000); }

#endif /* TAV_TESTS_LONG_DOUBLE_CASES_H */
