// SPDX-License-Identifier: MIT
// The program's module file name without its folder ("app.exe"), read
// once into storage of the library's own: the first call that needs it
// reads it, and a call that comes meanwhile waits the few steps it takes.
// The path is read in UTF-16, whose longest path the system has (32767
// units) fits the storage, so that a module past MAX_PATH is named too; its
// last part is then given in the ANSI code page, as the "A" calls give it.
#include "program_name/program_name.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>

namespace tav {

namespace {
constexpr DWORD kLongestPath = 32768;
wchar_t module_path[kLongestPath];
// A file name is at most 255 UTF-16 units, each at most 4 bytes in a code
// page.
char module_name[1024];
enum : int { kUnread, kReading, kRead };
std::atomic<int> state{kUnread};

void read_module_name() {
  const DWORD length = GetModuleFileNameW(nullptr, module_path, kLongestPath);
  if (length == 0 || length >= kLongestPath) {
    return; // none, or cut short: no name rather than a piece of a folder's
  }
  const wchar_t *last = module_path;
  for (const wchar_t *p = module_path; *p != L'\0'; ++p) {
    if (*p == L'\\' || *p == L'/') {
      last = p + 1;
    }
  }
  const int made = WideCharToMultiByte(CP_ACP, 0, last, -1, module_name,
                                       sizeof module_name, nullptr, nullptr);
  if (made <= 0) {
    module_name[0] = '\0';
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
  return module_name;
}

// argv[0] as the C runtime parsed it; none in a program started at wmain.
const char *host_invocation_name() {
  const char *const name = __argv != nullptr ? __argv[0] : nullptr;
  return name != nullptr ? name : host_program_name();
}

} // namespace tav
