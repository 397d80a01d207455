// SPDX-License-Identifier: MIT
#include <tav/err.h>

#include <atomic>
#include <cstring>

#include "program_name/program_name.h"

namespace {
// The name the program set, or null for the host's.
std::atomic<const char *> set_name{nullptr};
} // namespace

// Stores a pointer into the caller's string, not a copy, so that string must stay alive and
// unchanged while the name is in use. Null brings back the host's name; a name ending in a
// separator is stored as empty.
void _TAV_setprogname(const char *name) {
  const char *last = name;
  for (const char *p = name; p != nullptr && *p != '\0'; ++p) {
    if (std::strchr(tav::kFolderEnds, *p) != nullptr) {
      last = p + 1;
    }
  }
  set_name.store(last, std::memory_order_release);
}

const char *tav::program_name() {
  const char *const name = set_name.load(std::memory_order_acquire);
  return name != nullptr ? name : host_program_name();
}

// Differs from program_name only while no name is set.
const char *tav::invocation_name() {
  const char *const name = set_name.load(std::memory_order_acquire);
  return name != nullptr ? name : host_invocation_name();
}

const char *_TAV_getprogname(void) { return tav::program_name(); }
