// SPDX-License-Identifier: MIT
// Writes and waits on Windows, through the C runtime's _write, which gives
// a descriptor in text mode "\r\n" for each "\n" as every write of the
// runtime does, with errno put back as it was; the processor and the clock
// through the system's own calls.
#ifndef TAV_SRC_KERNEL_WINDOWS_H
#define TAV_SRC_KERNEL_WINDOWS_H

#include <cerrno>
#include <climits>
#include <cstddef>

#include <io.h>
#include <windows.h>

#include "kernel/keeping_errno.h"

namespace tav::kernel {

inline long write(int descriptor, const char *data, std::size_t size) {
  // _write takes an unsigned int count, and gives back an int: what is left
  // goes in the next call.
  const auto count = static_cast<unsigned int>(
      size < static_cast<std::size_t>(INT_MAX) ? size : INT_MAX);
  const int saved = errno;
  return keeping_errno(::_write(descriptor, data, count), saved);
}

// A pipe left in the system's non-blocking mode takes nothing while it is
// full, and there is no call that waits for room in it: wait a millisecond.
inline long wait_writable(int /*descriptor*/) {
  ::Sleep(1);
  return 0;
}

// Gives the processor to another thread that is ready to run, if any.
inline void yield() { (void)::SwitchToThread(); }

// Nanoseconds on the performance counter, which never goes back.
inline long long monotonic_nanoseconds() {
  LARGE_INTEGER count;
  LARGE_INTEGER frequency;
  (void)::QueryPerformanceCounter(&count);
  (void)::QueryPerformanceFrequency(&frequency);
  const long long per_second = frequency.QuadPart;
  return count.QuadPart / per_second * 1000000000LL +
         count.QuadPart % per_second * 1000000000LL / per_second;
}

} // namespace tav::kernel

#endif // TAV_SRC_KERNEL_WINDOWS_H
