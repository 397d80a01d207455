// SPDX-License-Identifier: MIT
// Message texts in the language of the calling thread's LC_MESSAGES locale,
// byte for byte as the host's own lookup gives them in that locale, and in
// its codeset; the untranslated locales keep the untranslated texts.
#include <tav/err.h>
#include <tav/signal.h>
#include <tav/stdio.h>
#include <tav/string.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <locale.h>
#include <signal.h>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "made_locales.h"

// glibc keeps its parse of LOCPATH in memory that it never frees; the leak
// is the C library's, once per locale loaded, not the code under test's.
extern "C" const char *__lsan_default_suppressions() {
  return "leak:__argz_add_sep\n";
}

namespace {
constexpr char kGermanNotFound[] = "Datei oder Verzeichnis nicht gefunden";
constexpr char kEnglishNotFound[] = "No such file or directory";

// Whether the environment makes a skip of this kind a failure.
bool required(const char *variable) {
  const char *value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// Makes the German locales once for the whole program; a test that needs
// them is skipped, with the reason, where they cannot be had, and fails
// where TAV_REQUIRE_LOCALES is set (as CI sets it). A test of a locale whose
// codeset is not UTF-8 also needs the C library's converter to it, which a
// C library may come without (Debian's packages for cross-compiling have
// none); it fails for the lack where TAV_REQUIRE_CONVERTERS is set.
class Locales : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    missing_ = new std::string(made_locales::prepare(TAV_LOCALE_FOLDER));
    if (missing_->empty()) {
      missing_converter_ = new std::string(made_locales::missing_converter());
    } else {
      missing_converter_ = new std::string();
    }
  }
  static void TearDownTestSuite() {
    delete missing_;
    missing_ = nullptr;
    delete missing_converter_;
    missing_converter_ = nullptr;
  }
  void SetUp() override {
    if (!missing_->empty()) {
      if (required("TAV_REQUIRE_LOCALES")) {
        FAIL() << *missing_;
      }
      GTEST_SKIP() << *missing_;
    }
  }
  void TearDown() override { setlocale(LC_ALL, "C"); }

  static const std::string &missing_converter() { return *missing_converter_; }

private:
  static std::string *missing_;
  static std::string *missing_converter_;
};
std::string *Locales::missing_ = nullptr;
std::string *Locales::missing_converter_ = nullptr;

// The tests of a locale in a codeset other than UTF-8.
class LocalesInAnotherCodeset : public Locales {
protected:
  void SetUp() override {
    Locales::SetUp();
    if (IsSkipped() || HasFatalFailure() || missing_converter().empty()) {
      return;
    }
    if (required("TAV_REQUIRE_CONVERTERS")) {
      FAIL() << missing_converter();
    }
    GTEST_SKIP() << missing_converter();
  }
};

// Numbers the host knows and does not know, at both ends of an int.
std::vector<int> numbers_to_try() {
  std::vector<int> numbers;
  for (int number = -1; number <= 200; ++number) {
    numbers.push_back(number);
  }
  for (const int number : {INT_MIN, -4242, 4242, 5353, INT_MAX}) {
    numbers.push_back(number);
  }
  return numbers;
}

struct LocaleCase {
  const char *locale;
  // One text that shows the language and the codeset.
  int sample_number;
  const char *sample_text;
};

void expect_every_text_is_the_hosts(const LocaleCase &c) {
  SCOPED_TRACE(c.locale);
  locale_t host = newlocale(LC_ALL_MASK, c.locale, nullptr);
  ASSERT_NE(host, nullptr);
  ASSERT_NE(setlocale(LC_ALL, c.locale), nullptr);
  EXPECT_STREQ(_TAV_strerror(c.sample_number), c.sample_text);

  std::string expected;
  StderrCapture capture;
  for (const int number : numbers_to_try()) {
    expected += strerror_l(number, host);
    expected += '\n';
    errno = number;
    _TAV_perror(nullptr);
  }
  EXPECT_TRUE(capture.finish() == expected)
      << "each report is the host's text in " << c.locale;
  freelocale(host);
}

// The error-message family's text is in the thread's language too, for
// errno and for a number given to _TAV_error.
TEST_F(Locales, TheMessageFamilysTextIsInTheThreadsLanguage) {
  const locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
  ASSERT_NE(german, nullptr);
  const locale_t before = uselocale(german);
  _TAV_setprogname("prog");
  StderrCapture capture;
  errno = ENOENT;
  _TAV_warn("%s", "open");
  _TAV_error(0, 4242, "%d", 1);
  const std::string written = capture.finish();
  _TAV_setprogname(nullptr);
  uselocale(before);
  freelocale(german);
  EXPECT_EQ(written, std::string("prog: open: ") + kGermanNotFound +
                         "\nprog: 1: Unbekannter Fehler 4242\n");
}

// A text stays as it was through the thread's next lookup, whatever the
// two numbers: as when a signal handler's report lands in the middle of
// another. The longest translated texts are the hardest to keep.
TEST_F(Locales, ATextLastsThroughTheNextLookup) {
  for (const char *name : {"uk_UA.UTF-8", "de_DE.UTF-8"}) {
    SCOPED_TRACE(name);
    ASSERT_NE(setlocale(LC_ALL, name), nullptr);
    const std::vector<int> numbers = numbers_to_try();
    int kept = 0;
    for (const int first : numbers) {
      for (const int next : numbers) {
        const char *text = _TAV_strerror(first);
        const std::string copy = text;
        (void)_TAV_strerror(next);
        if (copy != text) {
          ADD_FAILURE() << "the text of " << first << " became \"" << text
                        << "\" after a lookup of " << next;
          break;
        }
        ++kept;
      }
    }
    EXPECT_EQ(kept, static_cast<int>(numbers.size() * numbers.size()));
  }
}

TEST_F(Locales, EveryTextIsTheHostsInTheLocale) {
  const LocaleCase cases[] = {
      {"C", ENOENT, kEnglishNotFound},
      {"POSIX", ENOENT, kEnglishNotFound},
      {"C.UTF-8", ENOENT, kEnglishNotFound},
      {"de_DE.UTF-8", EINVAL, "Das Argument ist ung\xc3\xbcltig"},
  };
  for (const LocaleCase &c : cases) {
    expect_every_text_is_the_hosts(c);
  }
}

TEST_F(Locales, TheUntranslatedLocalesKeepTheUntranslatedTexts) {
  for (const char *locale : {"C", "POSIX", "C.UTF-8"}) {
    ASSERT_NE(setlocale(LC_ALL, locale), nullptr);
    for (const int number : numbers_to_try()) {
      const char *table = strerrordesc_np(number);
      EXPECT_EQ(_TAV_strerror(number),
                table != nullptr ? std::string(table)
                                 : "Unknown error " + std::to_string(number))
          << locale << ", " << number;
    }
  }
}

TEST_F(Locales, EachChangeTakesEffectAtTheNextLookup) {
  static locale_t french = newlocale(LC_ALL_MASK, "fr_FR.UTF-8", nullptr);
  static locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
  ASSERT_NE(french, nullptr);
  ASSERT_NE(german, nullptr);
  struct Step {
    const char *change;
    void (*make)();
    const char *not_found;
    const char *unknown;
  };
  constexpr char kFrenchNotFound[] = "Aucun fichier ou dossier de ce type";
  const Step steps[] = {
      {"setlocale(LC_ALL, de_DE.UTF-8)",
       [] { setlocale(LC_ALL, "de_DE.UTF-8"); }, kGermanNotFound,
       "Unbekannter Fehler 4242"},
      {"setlocale(LC_MESSAGES, C)", [] { setlocale(LC_MESSAGES, "C"); },
       kEnglishNotFound, "Unknown error 4242"},
      {"setlocale(LC_ALL, C.UTF-8)", [] { setlocale(LC_ALL, "C.UTF-8"); },
       kEnglishNotFound, "Unknown error 4242"},
      {"setlocale(LC_MESSAGES, de_DE.UTF-8)",
       [] { setlocale(LC_MESSAGES, "de_DE.UTF-8"); }, kGermanNotFound,
       "Unbekannter Fehler 4242"},
      // The same codeset and no setlocale: only the language changes.
      {"uselocale(fr_FR.UTF-8)", [] { uselocale(french); }, kFrenchNotFound,
       "Erreur inconnue 4242"},
      {"uselocale(de_DE.UTF-8)", [] { uselocale(german); }, kGermanNotFound,
       "Unbekannter Fehler 4242"},
      {"uselocale(LC_GLOBAL_LOCALE)", [] { uselocale(LC_GLOBAL_LOCALE); },
       kGermanNotFound, "Unbekannter Fehler 4242"},
      // A new LANGUAGE takes effect at a change of locale, here one that
      // comes back to the same name.
      {"LANGUAGE=fr, then away and back",
       [] {
         setenv("LANGUAGE", "fr", 1);
         setlocale(LC_MESSAGES, "C");
         setlocale(LC_MESSAGES, "de_DE.UTF-8");
       },
       kFrenchNotFound, "Erreur inconnue 4242"},
      {"setlocale(LC_ALL, POSIX)", [] { setlocale(LC_ALL, "POSIX"); },
       kEnglishNotFound, "Unknown error 4242"},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.change);
    step.make();
    EXPECT_STREQ(_TAV_strerror(ENOENT), step.not_found);
    EXPECT_STREQ(_TAV_strerror(4242), step.unknown);
  }
  unsetenv("LANGUAGE");
}

TEST_F(LocalesInAnotherCodeset, EveryTextIsTheHostsInThatCodeset) {
  expect_every_text_is_the_hosts(
      {"de_DE.ISO-8859-1", EINVAL, "Das Argument ist ung\xfcltig"});

  // A change of codeset alone, from UTF-8 in the same language.
  ASSERT_NE(setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  EXPECT_STREQ(_TAV_strerror(EINVAL), "Das Argument ist ung\xc3\xbcltig");
  ASSERT_NE(setlocale(LC_MESSAGES, "de_DE.ISO-8859-1"), nullptr);
  EXPECT_EQ(std::string(_TAV_strerror(EINVAL)), std::string(strerror(EINVAL)));
  EXPECT_STREQ(_TAV_strerror(4242), "Unbekannter Fehler 4242");
  setlocale(LC_ALL, "C");

  static locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
  ASSERT_NE(german, nullptr);
  // A thread's locale that mixes two codesets gets the host's bytes.
  locale_t mixed =
      newlocale(LC_CTYPE_MASK, "de_DE.ISO-8859-1", duplocale(german));
  ASSERT_NE(mixed, nullptr);
  uselocale(german);
  EXPECT_STREQ(_TAV_strerror(EINVAL), strerror_l(EINVAL, german));
  uselocale(mixed);
  EXPECT_STREQ(_TAV_strerror(EINVAL), strerror_l(EINVAL, mixed));
  uselocale(LC_GLOBAL_LOCALE);
  freelocale(mixed);
}

// Signal numbers the host describes, the real-time ones, and numbers it
// does not know.
std::vector<int> signals_to_try() {
  std::vector<int> signals;
  for (int signal = -2; signal <= SIGRTMAX + 4; ++signal) {
    signals.push_back(signal);
  }
  for (const int signal : {INT_MIN, 4242, INT_MAX}) {
    signals.push_back(signal);
  }
  return signals;
}

// Each description is the host's strsignal in the locale, and the signal
// report's line is POSIX's form of it.
void expect_every_description_is_the_hosts(const char *locale) {
  SCOPED_TRACE(locale);
  ASSERT_NE(setlocale(LC_ALL, locale), nullptr);
  std::string expected;
  StderrCapture capture;
  for (const int signal : signals_to_try()) {
    const std::string host = strsignal(signal);
    EXPECT_EQ(_TAV_strsignal(signal), host) << signal;
    expected += "worker: " + host + "\n";
    _TAV_psignal(signal, "worker");
  }
  EXPECT_TRUE(capture.finish() == expected)
      << "each line is the host's description in " << locale;
}

TEST_F(Locales, EverySignalsDescriptionIsTheHostsInTheLocale) {
  for (const char *locale :
       {"C", "POSIX", "C.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", "uk_UA.UTF-8"}) {
    expect_every_description_is_the_hosts(locale);
  }
  ASSERT_NE(setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  EXPECT_STREQ(_TAV_strsignal(SIGSEGV), "Speicherzugriffsfehler");
}

TEST_F(LocalesInAnotherCodeset,
       EverySignalsDescriptionIsTheHostsInThatCodeset) {
  expect_every_description_is_the_hosts("de_DE.ISO-8859-1");
}

// What a thread has had translated is dropped when its language changes,
// for the descriptions and for the forms of the real-time and unknown ones.
TEST_F(Locales, ASignalsDescriptionFollowsTheThreadsLanguage) {
  static locale_t french = newlocale(LC_ALL_MASK, "fr_FR.UTF-8", nullptr);
  static locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
  ASSERT_NE(french, nullptr);
  ASSERT_NE(german, nullptr);
  for (const locale_t locale : {german, french, LC_GLOBAL_LOCALE, german}) {
    uselocale(locale);
    for (const int signal : {SIGSEGV, SIGRTMIN + 3, 4242}) {
      EXPECT_EQ(std::string(_TAV_strsignal(signal)), strsignal(signal));
    }
  }
  uselocale(LC_GLOBAL_LOCALE);
  std::thread other([] {
    uselocale(german);
    EXPECT_STREQ(_TAV_strsignal(SIGSEGV), "Speicherzugriffsfehler");
    uselocale(LC_GLOBAL_LOCALE);
  });
  other.join();
  EXPECT_STREQ(_TAV_strsignal(SIGSEGV), "Segmentation fault");
}

TEST_F(Locales, AThreadsOwnLocaleIsItsAlone) {
  ASSERT_NE(setlocale(LC_ALL, "C"), nullptr);
  constexpr int kReports = 2000;
  StderrCapture capture;
  std::thread german([] {
    locale_t own = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
    ASSERT_NE(own, nullptr);
    uselocale(own);
    for (int i = 0; i < kReports; ++i) {
      errno = ENOENT;
      _TAV_perror(nullptr);
    }
    uselocale(LC_GLOBAL_LOCALE);
    EXPECT_STREQ(_TAV_strerror(ENOENT), kEnglishNotFound)
        << "back on the global locale, the thread speaks its language";
    freelocale(own);
  });
  for (int i = 0; i < kReports; ++i) {
    errno = ENOENT;
    _TAV_perror(nullptr);
  }
  german.join();

  // Each report is one write, so the lines arrive whole, in any order.
  const std::string output = capture.finish();
  int german_lines = 0;
  int english_lines = 0;
  std::size_t at = 0;
  while (at < output.size()) {
    const std::size_t end = output.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = output.substr(at, end - at);
    if (line == kGermanNotFound) {
      ++german_lines;
    } else if (line == kEnglishNotFound) {
      ++english_lines;
    } else {
      ADD_FAILURE() << "a line of neither language: " << line;
    }
    at = end + 1;
  }
  EXPECT_EQ(german_lines, kReports);
  EXPECT_EQ(english_lines, kReports);
}
} // namespace

// %lc and %ls in the thread's LC_CTYPE locale against the host's snprintf
// in the same locale: the result, errno and the bytes, for every character
// to 0x2ff, the edges of UTF-8's lengths, the surrogates and values past
// any codeset, in a field and cut by a precision.
void expect_wide_characters_as_the_host(const char *name) {
  SCOPED_TRACE(name);
  locale_t locale = newlocale(LC_CTYPE_MASK, name, nullptr);
  ASSERT_NE(locale, nullptr);
  uselocale(locale);
  std::vector<std::uint32_t> characters;
  for (std::uint32_t c = 1; c < 0x300; ++c) {
    characters.push_back(c);
  }
  for (const std::uint32_t c :
       {0x7ffU, 0x800U, 0xd7ffU, 0xd800U, 0xdfffU, 0xe000U, 0xffffU, 0x10000U,
        0x10ffffU, 0x110000U, 0x1fffffU, 0x200000U, 0x3ffffffU, 0x4000000U,
        0x7fffffffU, 0x80000000U, 0xffffffffU}) {
    characters.push_back(c);
  }
  for (const std::uint32_t c : characters) {
    const wchar_t text[] = {L'a', static_cast<wchar_t>(c), L'b', 0};
    for (const char *format : {"[%lc|%4lc]", "[%ls|%-7.3ls|%.2ls]"}) {
      SCOPED_TRACE(std::string(format) + " of " + std::to_string(c));
      char ours[64];
      char host[64];
      std::memset(ours, 'Z', sizeof ours);
      std::memset(host, 'Z', sizeof host);
      const bool character = format[2] == 'l' && format[3] == 'c';
      errno = 0;
      const int host_result =
          character
              ? std::snprintf(host, sizeof host, format, c, c)
              : std::snprintf(host, sizeof host, format, text, text, text);
      const int host_errno = errno;
      errno = 0;
      const int our_result =
          character
              ? _TAV_snprintf(ours, sizeof ours, format, c, c)
              : _TAV_snprintf(ours, sizeof ours, format, text, text, text);
      EXPECT_EQ(our_result, host_result);
      EXPECT_EQ(errno, host_errno);
      EXPECT_EQ(std::string(ours, sizeof ours), std::string(host, sizeof host));
    }
  }
  uselocale(LC_GLOBAL_LOCALE);
  freelocale(locale);
}

TEST_F(Locales, WideCharactersAreTheHostsInEachUtf8Locale) {
  // C.UTF-8 as made here, in this build's byte order, and a language's.
  expect_wide_characters_as_the_host("C.UTF-8");
  expect_wide_characters_as_the_host("de_DE.UTF-8");
}

// In a codeset of neither kind, each character goes through the C
// library's converter, as the host's formatter converts it.
TEST_F(LocalesInAnotherCodeset, WideCharactersAreTheHostsInThatCodeset) {
  expect_wide_characters_as_the_host("de_DE.ISO-8859-1");
}

// Floating point in the thread's LC_NUMERIC locale against the host's
// snprintf in the same locale, into a buffer that holds it and into one
// that cuts it (where the field goes out piece by piece): the radix of
// each conversion, with and without '#', in a field, and past what a
// field's room holds.
TEST_F(Locales, FloatingPointHasTheRadixOfTheThreadsLocale) {
  const double values[] = {1234.5, 0.1,    1e-5, 2.0,      1e300,
                           -0.0,   5e-324, 0.5,  HUGE_VAL, 1234567.25};
  for (const char *name :
       {"de_DE.UTF-8", "fr_FR.UTF-8", "ps_AF.UTF-8", "C.UTF-8"}) {
    locale_t locale = newlocale(LC_ALL_MASK, name, nullptr);
    ASSERT_NE(locale, nullptr) << name;
    uselocale(locale);
    for (const double value : values) {
      for (const char *format :
           {"[%f|%.3e|%g|%#.0f|%a]", "[%#g|%-12.4f|%+010.2f|%.0e|%#.0e]",
            "[%.40f|%#.0a|%G|%.1A]"}) {
        for (const std::size_t size : {std::size_t{5}, std::size_t{400}}) {
          SCOPED_TRACE(std::string(name) + " " + format + " of " +
                       std::to_string(value) + " into " + std::to_string(size));
          std::string host(size, 'Z');
          std::string ours(size, 'Z');
          const int host_result = std::snprintf(&host[0], size, format, value,
                                                value, value, value, value);
          const int our_result = _TAV_snprintf(&ours[0], size, format, value,
                                               value, value, value, value);
          EXPECT_EQ(our_result, host_result);
          EXPECT_EQ(ours, host);
        }
      }
    }
    uselocale(LC_GLOBAL_LOCALE);
    freelocale(locale);
  }
}

// Floating point with the ' flag, and in a locale whose radix has more
// than one byte, against the host's snprintf in the same locale: the
// whole part in groups of 3, or of 3 then 2, with separators of one, two
// and three bytes; a width that counts the radix and each separator as one
// character for %f %e %g, and bytes for %a; the '0' flag's zeros before
// the groups; long double's quick and exact digits alike.
TEST_F(Locales, FloatingPointIsGroupedAndPointedAsTheThreadsLocaleDoes) {
  const double values[] = {1234567.891, 12.5,     123456789012.0, 0.001234,
                           999999.9996, -1e21,    5e-324,         1e300,
                           -0.0,        HUGE_VAL, 100.0,          9.5};
  const char *const formats[] = {
      "[%'f|%'.2f|%'015.2f|%'15.2f|%-'15.2f]",
      "[%'g|%'.10g|%'e|%'a|%'#.0f]",
      "[%'.0f|%+'020.3f|%'020.3e|%'020g|%'010.2f]",
      "[%15.2f|%015.2f|%15a|%015a|%#15.0e]",
      "[%'Lf|%'.2Lf|%'020.30Lf|%'.40Lg|%'LA]",
  };
  for (const char *name : {"de_DE.UTF-8", "fr_FR.UTF-8", "uk_UA.UTF-8",
                           "en_IN.UTF-8", "ps_AF.UTF-8"}) {
    locale_t locale = newlocale(LC_ALL_MASK, name, nullptr);
    ASSERT_NE(locale, nullptr) << name;
    uselocale(locale);
    for (const double value : values) {
      for (const char *format : formats) {
        for (const std::size_t size : {std::size_t{7}, std::size_t{600}}) {
          SCOPED_TRACE(std::string(name) + " " + format + " of " +
                       std::to_string(value) + " into " + std::to_string(size));
          std::string host(size, 'Z');
          std::string ours(size, 'Z');
          const bool wide = std::strstr(format, "L") != nullptr;
          const long double long_value = value;
          const int host_result =
              wide ? std::snprintf(&host[0], size, format, long_value,
                                   long_value, long_value, long_value,
                                   long_value)
                   : std::snprintf(&host[0], size, format, value, value, value,
                                   value, value);
          const int our_result =
              wide ? _TAV_snprintf(&ours[0], size, format, long_value,
                                   long_value, long_value, long_value,
                                   long_value)
                   : _TAV_snprintf(&ours[0], size, format, value, value, value,
                                   value, value);
          EXPECT_EQ(our_result, host_result);
          EXPECT_EQ(ours, host);
        }
      }
    }
    uselocale(LC_GLOBAL_LOCALE);
    freelocale(locale);
  }
}

// The ' flag on integers in the thread's LC_NUMERIC locale against the
// host's snprintf in the same locale: groups of 3, of 3 then 2, and
// separators of one, two and three bytes, with a sign, a prefix, a
// precision and a width, whose zeros count the separators' bytes; on
// floating point where the locale groups nothing.
TEST_F(Locales, IntegersAreGroupedAsTheThreadsLocaleGroupsThem) {
  enum Type { kInt, kLong, kLongLong, kSize };
  struct Integer {
    const char *format; // three conversions of one type
    Type type;
    long long value;
  };
  const Integer integers[] = {
      {"[%'d|%'i|%'5d]", kInt, 1234567},
      {"[%'d|%'+d|% 'd]", kInt, -1234567},
      {"[%'d|%'.0d|%'#.0o]", kInt, 0},
      {"[%'d|%'hd|%'hhx]", kInt, 1234},
      {"[%'.10d|%'.12d|%'.3d]", kInt, 1234567},
      {"[%'015d|%'-15d|%'15d]", kInt, -1234567},
      {"[%'0#12x|%'#012o|%'012.9d]", kInt, 1234567},
      {"[%'u|%'#X|%'o]", kInt, -1},
      {"[%'ld|%'lu|%'#.9lo]", kLong, 99999},
      {"[%'lld|%'llu|%'lli]", kLongLong, LLONG_MIN},
      {"[%'llx|%'#llX|%'#llo]", kLongLong, -1},
      {"[%'zu|%'zx|%'zd]", kSize, 1234567890},
  };
  for (const char *name : {"C", "de_DE.UTF-8", "fr_FR.UTF-8", "uk_UA.UTF-8",
                           "en_IN.UTF-8", "ps_AF.UTF-8"}) {
    locale_t locale = newlocale(LC_ALL_MASK, name, nullptr);
    ASSERT_NE(locale, nullptr) << name;
    uselocale(locale);
    for (const Integer &integer : integers) {
      SCOPED_TRACE(std::string(name) + " " + integer.format + " of " +
                   std::to_string(integer.value));
      char host[160];
      char ours[160];
      std::memset(host, 'Z', sizeof host);
      std::memset(ours, 'Z', sizeof ours);
      const auto both = [&](auto v) {
        EXPECT_EQ(_TAV_snprintf(ours, sizeof ours, integer.format, v, v, v),
                  std::snprintf(host, sizeof host, integer.format, v, v, v));
      };
      switch (integer.type) {
      case kInt:
        both(static_cast<int>(integer.value));
        break;
      case kLong:
        both(static_cast<long>(integer.value));
        break;
      case kLongLong:
        both(integer.value);
        break;
      case kSize:
        both(static_cast<std::size_t>(integer.value));
        break;
      }
      EXPECT_EQ(std::string(ours, sizeof ours), std::string(host, sizeof host));
    }
    uselocale(LC_GLOBAL_LOCALE);
    freelocale(locale);
  }
}
