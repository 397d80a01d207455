// SPDX-License-Identifier: MIT
// The conversions that depend on the thread's locale, and numbered ones,
// into a buffer: builds of the library loaded side by side in one process
// with dlopen, beside the host's snprintf, each row timed in turn, round
// after round. The locales are made as the tests make theirs.
//
//   tav_locale_conversions ROUNDS NAME=LIBTAV.so [NAME=LIBTAV.so ...]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <locale.h>

#include "made_locales.h"

namespace {
using Snprintf = int (*)(char *, std::size_t, const char *, ...);

// Volatile, so that each call's result has to be stored and the calls cannot be optimized away.
volatile int sink;

// A row: its label, the locale it runs in, and its call through the given
// snprintf.
struct Row {
  const char *label;
  const char *locale;
  // A plain function pointer, so the lambdas below must capture nothing. Each row needs its own
  // because the argument types of a variadic call are fixed where it is written.
  int (*call)(Snprintf f, char *out, std::size_t size);
};

const Row kRows[] = {
    {"`%ls`, C.UTF-8", "C.UTF-8",
     [](Snprintf f, char *out, std::size_t size) {
       // 17 wide characters, of which 4 are accented and take two bytes each in UTF-8, so the
       // result is 21 bytes long.
       return f(out, size, "%ls", L"caf\u00e9 cr\u00e8me br\u00fbl\u00e9e");
     }},
    {"`%ls` of ASCII, C", "C",
     [](Snprintf f, char *out, std::size_t size) {
       return f(out, size, "%ls", L"plain ascii wide text");
     }},
    {"`%lc`, C.UTF-8", "C.UTF-8",
     [](Snprintf f, char *out, std::size_t size) {
       // U+20AC takes three bytes in UTF-8. The cast gives %lc the wint_t it reads.
       return f(out, size, "%lc", static_cast<wint_t>(0x20ac));
     }},
    {"`%'d`, de_DE.UTF-8", "de_DE.UTF-8",
     [](Snprintf f, char *out, std::size_t size) {
       // The quote flag asks for the locale's grouping of digits, and has no effect in the C
       // locale.
       return f(out, size, "%'d", 1234567);
     }},
    {"`%.2f`, de_DE.UTF-8", "de_DE.UTF-8",
     [](Snprintf f, char *out, std::size_t size) {
       return f(out, size, "%.2f", 1234.5);
     }},
    {"`%g`, de_DE.UTF-8", "de_DE.UTF-8",
     [](Snprintf f, char *out, std::size_t size) {
       return f(out, size, "%g", 0.1);
     }},
    {"`\"%2$s %1$s\"`", "C",
     [](Snprintf f, char *out, std::size_t size) {
       // Takes its arguments in reverse: the second comes first, which gives hello world.
       return f(out, size, "%2$s %1$s", "world", "hello");
     }},
    {"`\"%1$s:%2$d: %3$s\\n\"`", "C",
     [](Snprintf f, char *out, std::size_t size) {
       // The arguments are numbered but used in their own order, so this is the bench's usual
       // line, reached through numbered conversions.
       return f(out, size, "%1$s:%2$d: %3$s\n", "main.c", 42, "No such file");
     }},
};

// The monotonic clock is not moved by someone setting the time, so differences between two
// readings hold.
double nanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

double time_a_call(Snprintf f, const Row &row) {
  constexpr int kCalls = 200000;
  char out[128];
  const double start = nanoseconds();
  for (int i = 0; i < kCalls; ++i) {
    // The call through row.call is part of the figure, the same for every contestant.
    sink = sink + row.call(f, out, sizeof out);
  }
  return (nanoseconds() - start) / kCalls;
}

struct Spread {
  double median, low, high;
};

// Takes a copy to sort. The median is the middle value, or the upper of the two middle ones for an
// even count.
Spread spread_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}
} // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: tav_locale_conversions ROUNDS NAME=LIBTAV.so ...\n");
    return 2;
  }
  // Has to come before the newlocale calls below, which look for the locales by name. Anything but
  // an empty string is printed as the reason and ends the run.
  const std::string missing = made_locales::prepare(TAV_LOCALE_FOLDER);
  if (!missing.empty()) {
    std::fprintf(stderr, "tav_locale_conversions: %s\n", missing.c_str());
    return 1;
  }
  const int rounds = std::atoi(argv[1]);
  std::vector<std::string> names;
  std::vector<Snprintf> calls;
  for (int i = 2; i < argc; ++i) {
    const char *equals = std::strchr(argv[i], '=');
    // RTLD_LOCAL keeps one build's symbols from serving another's lookups, so that builds with the
    // same names can stand side by side. RTLD_NOW binds everything at load, and no symbol is left
    // to be resolved inside a timed call.
    void *library =
        equals != nullptr ? dlopen(equals + 1, RTLD_NOW | RTLD_LOCAL) : nullptr;
    void *symbol =
        library != nullptr ? dlsym(library, "_TAV_snprintf") : nullptr;
    if (symbol == nullptr) {
      std::fprintf(stderr, "tav_locale_conversions: %s: %s\n", argv[i],
                   dlerror());
      return 1;
    }
    names.emplace_back(argv[i], static_cast<std::size_t>(equals - argv[i]));
    calls.push_back(reinterpret_cast<Snprintf>(symbol));
  }
  // names and calls run in parallel and must grow together, as the columns and the times are
  // matched by index.
  names.emplace_back("the host's snprintf");
  calls.push_back(std::snprintf);
  std::printf("ns a call: the median of %d rounds (range)\n\n| format |",
              rounds);
  for (const std::string &name : names) {
    std::printf(" %s |", name.c_str());
  }
  std::printf("\n|---|");
  for (std::size_t c = 0; c < names.size(); ++c) {
    std::printf("---|");
  }
  std::printf("\n");
  for (const Row &row : kRows) {
    locale_t locale = newlocale(LC_ALL_MASK, row.locale, nullptr);
    if (locale == nullptr) {
      std::fprintf(stderr, "tav_locale_conversions: no locale %s\n",
                   row.locale);
      return 1;
    }
    // Sets the locale for this thread alone, which is the one that makes all the calls.
    uselocale(locale);
    std::vector<std::vector<double>> times(calls.size());
    for (int round = 0; round < rounds; ++round) {
      for (std::size_t k = 0; k < calls.size(); ++k) {
        // The starting contestant moves on by one each round: with three, round 1 goes 1, 2, 0.
        const std::size_t c =
            (k + static_cast<std::size_t>(round)) % calls.size();
        times[c].push_back(time_a_call(calls[c], row));
      }
    }
    // The figures in the C locale's digits.
    uselocale(LC_GLOBAL_LOCALE);
    // Must follow the switch above, since a locale still in use by the thread may not be freed.
    freelocale(locale);
    std::printf("| %s |", row.label);
    for (const std::vector<double> &t : times) {
      const Spread s = spread_of(t);
      std::printf(" %.1f (%.1f-%.1f) |", s.median, s.low, s.high);
    }
    std::printf("\n");
  }
  return 0;
}
