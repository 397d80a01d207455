// SPDX-License-Identifier: MIT
// The program's module file name without its folder ("app.exe"), read
// once into storage of the library's own: the first call that needs it
// reads it, and a call that comes meanwhile waits the few steps it takes.
#include "program_name/program_name.h"

#include <windows.h>

#include <atomic>

namespace tav {
namespace {
char module_name[MAX_PATH + 1];
const char *short_name = "";
enum : int { kUnread, kReading, kRead };
std::atomic<int> state{kUnread};

void read_module_name() {
  const DWORD length =
      GetModuleFileNameA(nullptr, module_name, sizeof module_name - 1);
  module_name[length < sizeof module_name ? length : 0] = '\0';
  short_name = module_name;
  for (const char *p = module_name; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/') {
      short_name = p + 1;
    }
  }
}
} // namespace

const char *host_program_name() {
  int seen = state.load(std::memory_order_acquire);
  if (seen != kRead) {
    if (seen == kUnread && state.compare_exchange_strong(
                               seen, kReading, std::memory_order_acquire)) {
      read_module_name();
      state.store(kRead, std::memory_order_release);
    }
    while (state.load(std::memory_order_acquire) != kRead) {
      SwitchToThread();
    }
  }
  return short_name;
}
} // namespace tav
