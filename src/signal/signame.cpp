// SPDX-License-Identifier: MIT
#include <tav/signal.h>

#include <algorithm>
#include <cstddef>
#include <iterator>

#include <signal.h>

namespace {
// Turns a signal number into its name, with nothing built at run time. The listed names are folded
// at compile time into a table indexed by number, which a lookup tries first. A number without an
// entry there goes on to the real-time range; one outside both gives null.
struct Entry {
  int signal;
  const char *name;
};
constexpr Entry kEntries[] = {
#define TAV_SIGNAL_NAME(name) {name, #name},
#include "signal/signal_names.h"
#undef TAV_SIGNAL_NAME
};

constexpr int largest_signal() {
  return std::max_element(
             std::begin(kEntries), std::end(kEntries),
             [](const Entry &a, const Entry &b) { return a.signal < b.signal; })
      ->signal;
}
// One more than the largest number, so that number is itself an index: a largest of 31 gives slots
// 0 to 31.
constexpr std::size_t kSignals = static_cast<std::size_t>(largest_signal()) + 1;

struct Names {
  const char *of[kSignals];
};
constexpr Names make_names() {
  Names names{};
  for (const Entry &entry : kEntries) {
    // The null test keeps the first name listed: where SIGABRT and SIGIOT are both 6, slot 6 stays
    // "SIGABRT".
    if (entry.signal > 0 && names.of[entry.signal] == nullptr) {
      names.of[entry.signal] = entry.name;
    }
  }
  return names;
}
constexpr Names kNames = make_names();

#if defined(SIGRTMIN)
// "SIGRTMIN+1" to "SIGRTMIN+99": the names between SIGRTMIN and SIGRTMAX,
// made when the library is built, since the two are known only when it
// runs (glibc keeps the first few for itself).
constexpr int kRealTimeNames = 100;
struct RealTimeNames {
  char of[kRealTimeNames][sizeof "SIGRTMIN+99"];
};
constexpr RealTimeNames make_real_time_names() {
  RealTimeNames names{};
  for (int above = 1; above < kRealTimeNames; ++above) {
    char *name = names.of[above];
    const char stem[] = "SIGRTMIN+";
    std::size_t length = 0;
    for (; stem[length] != '\0'; ++length) {
      name[length] = stem[length];
    }
    if (above >= 10) {
      name[length++] = static_cast<char>('0' + above / 10);
    }
    // No terminator is written, since the row starts zeroed and has room for two digits: 42 adds
    // '4', then '2'.
    name[length] = static_cast<char>('0' + above % 10);
  }
  return names;
}
constexpr RealTimeNames kRealTimeNamesTable = make_real_time_names();

const char *real_time_name(int signal) {
  const int first = SIGRTMIN;
  const int last = SIGRTMAX;
  if (signal < first || signal > last) {
    return nullptr;
  }
  if (signal == first) {
    return "SIGRTMIN";
  }
  if (signal == last) {
    return "SIGRTMAX";
  }
  const int above = signal - first;
  // Row 0 is blank but not reached, as the first signal has returned already; an offset of 100 or
  // more gives null.
  return above < kRealTimeNames ? kRealTimeNamesTable.of[above] : nullptr;
}
#else
const char *real_time_name(int /*signal*/) { return nullptr; }
#endif
} // namespace

const char *_TAV_signame(int signal) {
  if (signal > 0 && static_cast<std::size_t>(signal) < kSignals &&
      kNames.of[signal] != nullptr) {
    return kNames.of[signal];
  }
  return real_time_name(signal);
}
