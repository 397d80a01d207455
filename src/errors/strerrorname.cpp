// SPDX-License-Identifier: MIT
#include <tav/string.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <iterator>

namespace {
struct Entry {
  int number;
  const char *name;
};
constexpr Entry kEntries[] = {
#define TAV_ERROR_NAME(name) {name, #name},
#include "errors/errno_names.h"
#undef TAV_ERROR_NAME
};

// Error numbers are small on every host, and the table is one to look up
// by number. Past its end are the numbers a C++ library gives the names
// its C library lacks (libc++ on WASI: ENOSTR 9924), which no call sets.
constexpr int kLargestNumber = 4095;

constexpr int largest_number() {
  const Entry *largest =
      std::max_element(std::begin(kEntries), std::end(kEntries),
                       [](const Entry &a, const Entry &b) {
                         return (a.number <= kLargestNumber ? a.number : -1) <
                                (b.number <= kLargestNumber ? b.number : -1);
                       });
  return largest->number;
}
constexpr std::size_t kNumbers = static_cast<std::size_t>(largest_number()) + 1;

// Each number's name, the first of the list's where two share it: a
// look-up that reads one entry, as a signal handler can.
struct Names {
  const char *of[kNumbers];
};
constexpr Names make_names() {
  Names names{};
  for (const Entry &entry : kEntries) {
    if (entry.number >= 0 && entry.number <= kLargestNumber &&
        names.of[entry.number] == nullptr) {
      names.of[entry.number] = entry.name;
    }
  }
  return names;
}
constexpr Names kNames = make_names();
} // namespace

const char *_TAV_strerrorname(int number) {
  return number >= 0 && static_cast<std::size_t>(number) < kNumbers
             ? kNames.of[number]
             : nullptr;
}
