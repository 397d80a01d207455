// SPDX-License-Identifier: MIT
#include <tav/signal.h>
#include <tav/stdio.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {
struct Code {
  int signal; // 0: a code of any signal
  int code;
  const char *name;
  const char *meaning;
};
constexpr Code kCodes[] = {
#define TAV_SIGNAL_CODE(signal, code, meaning) {signal, code, #code, meaning},
#include "signal/signal_codes.h"
#undef TAV_SIGNAL_CODE
};

// Codes above 0 but the kernel's own are the signal's; the others are any
// signal's (POSIX: a process or the system sent it).
bool any_signals_code(int code) {
#ifdef SI_KERNEL
  if (code == SI_KERNEL) {
    return true;
  }
#endif
  return code <= 0;
}

const Code *find_code(int signal, int code) {
  const int owner = any_signals_code(code) ? 0 : signal;
  const Code *found = std::find_if(
      std::begin(kCodes), std::end(kCodes), [=](const Code &entry) {
        return entry.code == code && entry.signal == owner;
      });
  return found != std::end(kCodes) ? found : nullptr;
}

// Whether the code says a process sent the signal, so that the sender's
// fields hold its process and user.
bool sent_by_process(int code) {
  return code == SI_USER || code == SI_QUEUE
#ifdef SI_TKILL
         || code == SI_TKILL
#endif
      ;
}

// Whether the kernel sent the signal for a fault at an address.
bool fault_at_address(int signal, int code) {
  return !any_signals_code(code) &&
         (signal == SIGSEGV || signal == SIGBUS || signal == SIGILL ||
          signal == SIGFPE || signal == SIGTRAP);
}

// Room for what follows the description: the longest code name and
// meaning, and the longest of the fields after them, with room to spare.
constexpr int kDetailsSize = 256;

// What the information tells, after the description.
void put_details(const siginfo_t &info, char (&details)[kDetailsSize]) {
  const int signal = info.si_signo;
  const int code = info.si_code;
  int used;
  if (const Code *known = find_code(signal, code)) {
    used = _TAV_snprintf(details, sizeof details, ", %s (%s)", known->name,
                         known->meaning);
  } else {
    used = _TAV_snprintf(details, sizeof details, ", code %d", code);
  }
  char *rest = details + used;
  const auto room = static_cast<std::size_t>(kDetailsSize - used);
  if (sent_by_process(code)) {
    (void)_TAV_snprintf(rest, room, ", pid %ld, uid %lu",
                        static_cast<long>(info.si_pid),
                        static_cast<unsigned long>(info.si_uid));
  } else if (fault_at_address(signal, code)) {
    (void)_TAV_snprintf(rest, room, ", address 0x%jx",
                        static_cast<std::uintmax_t>(
                            reinterpret_cast<std::uintptr_t>(info.si_addr)));
  } else if (signal == SIGCHLD && !any_signals_code(code)) {
    if (code == CLD_EXITED) {
      (void)_TAV_snprintf(rest, room, ", pid %ld, status %d",
                          static_cast<long>(info.si_pid), info.si_status);
    } else if (const char *name = _TAV_signame(info.si_status)) {
      (void)_TAV_snprintf(rest, room, ", pid %ld, signal %s",
                          static_cast<long>(info.si_pid), name);
    } else {
      (void)_TAV_snprintf(rest, room, ", pid %ld, signal %d",
                          static_cast<long>(info.si_pid), info.si_status);
    }
  }
}
} // namespace

// The line is made but for the prefix, which may be of any length, and
// written in one call.
void _TAV_psiginfo(const siginfo_t *info, const char *prefix) {
  const char *text = _TAV_strsignal(info->si_signo);
  char details[kDetailsSize];
  put_details(*info, details);
  if (prefix != nullptr && prefix[0] != '\0') {
    _TAV_fprintf(&_TAV_stderr_, "%s: %s%s\n", prefix, text, details);
  } else {
    _TAV_fprintf(&_TAV_stderr_, "%s%s\n", text, details);
  }
}
