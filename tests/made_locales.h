// SPDX-License-Identifier: MIT
// German, French, Ukrainian, Pashto, Indian English and C.UTF-8 locales made
// into a folder of the build tree, once for all the programs that use them, and
// found there through LOCPATH. Their texts come from the C library's catalogs
// (on Debian, libc-l10n); without localedef or the catalogs, prepare() says
// why.
#ifndef TAV_TESTS_MADE_LOCALES_H
#define TAV_TESTS_MADE_LOCALES_H

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <ftw.h>
#include <iconv.h>
#include <locale.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace made_locales {

struct Locale {
  const char *name;   // as setlocale takes it
  const char *source; // as localedef takes them
  const char *charmap;
  bool translated;
};
// C.UTF-8 too: the system's copy is in the system's byte order, which a
// cross build's programs may not share.
constexpr Locale kMade[] = {{"de_DE.UTF-8", "de_DE", "UTF-8", true},
                            {"de_DE.ISO-8859-1", "de_DE", "ISO-8859-1", true},
                            {"fr_FR.UTF-8", "fr_FR", "UTF-8", true},
                            // Among the longest texts of any language.
                            {"uk_UA.UTF-8", "uk_UA", "UTF-8", true},
                            // A radix of two bytes, U+066B.
                            {"ps_AF.UTF-8", "ps_AF", "UTF-8", false},
                            // Groups of 3, then of 2.
                            {"en_IN.UTF-8", "en_IN", "UTF-8", false},
                            {"C.UTF-8", "C", "UTF-8", false}};
// The one whose texts need the C library's converter from the catalogs'
// UTF-8.
constexpr const char *kConverted = "de_DE.ISO-8859-1";

inline void remove_folder(const std::string &folder) {
  (void)nftw(
      folder.c_str(),
      [](const char *path, const struct stat *, int, struct FTW *) {
        return remove(path);
      },
      16, FTW_DEPTH | FTW_PHYS);
}

inline bool run_localedef(const std::string &path, const Locale &locale) {
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    // In the byte order of the programs that load it, which a cross build
    // runs under an emulator on a host of the other order.
    const char *order = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
                            ? "--big-endian"
                            : "--little-endian";
    execlp("localedef", "localedef", order, "-i", locale.source, "-f",
           locale.charmap, path.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child &&
         WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether the locale's texts are other than the untranslated ones.
inline bool translates(locale_t locale) {
  return std::strcmp(strerror_l(ENOENT, locale), "No such file or directory") !=
         0;
}

inline std::string no_catalog_for(const char *name) {
  return std::string("the C library has no message catalog for ") + name +
         " (on Debian: apt-get install libc-l10n)";
}

// Makes in `folder` each locale that is not there yet, and points LOCPATH
// at it. Each is made beside its place and then put there, so that
// programs that run at once never see half of one; the first to finish
// puts its copy in place. Gives the empty string, or why the locales
// cannot be had.
inline std::string prepare(const std::string &folder) {
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    return "cannot make " + folder + ": " + std::strerror(errno);
  }
  for (const Locale &locale : kMade) {
    const std::string place = folder + "/" + locale.name;
    struct stat info = {};
    if (stat(place.c_str(), &info) == 0) {
      continue;
    }
    std::string scratch = place + ".XXXXXX";
    if (mkdtemp(scratch.data()) == nullptr) {
      return "cannot make a folder in " + folder + ": " + std::strerror(errno);
    }
    const bool made = run_localedef(scratch, locale);
    if (!made || rename(scratch.c_str(), place.c_str()) != 0) {
      remove_folder(scratch);
    }
    if (!made) {
      return std::string("localedef could not make ") + locale.name +
             " (on Debian: apt-get install locales)";
    }
  }
  setenv("LOCPATH", folder.c_str(), 1);
  for (const Locale &made : kMade) {
    locale_t locale = newlocale(LC_ALL_MASK, made.name, nullptr);
    if (locale == nullptr) {
      return std::string("the made locale ") + made.name + " does not load";
    }
    const bool translated = translates(locale);
    freelocale(locale);
    if (made.translated && !translated &&
        std::strcmp(made.name, kConverted) != 0) {
      return no_catalog_for(made.name);
    }
  }
  return "";
}

// After prepare(), which has loaded it: the empty string, or why the texts
// of kConverted cannot be had.
inline std::string missing_converter() {
  const iconv_t converter = iconv_open("ISO-8859-1", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    return std::string("the C library has no converter to ISO-8859-1 for ") +
           kConverted + "'s texts (its gconv modules are not installed)";
  }
  (void)iconv_close(converter);
  locale_t locale = newlocale(LC_ALL_MASK, kConverted, nullptr);
  const bool translated = locale != nullptr && translates(locale);
  if (locale != nullptr) {
    freelocale(locale);
  }
  return translated ? "" : no_catalog_for(kConverted);
}

} // namespace made_locales

#endif // TAV_TESTS_MADE_LOCALES_H
