// SPDX-License-Identifier: MIT
// Writes and waits on Windows, through the C runtime's _write, which gives
// a descriptor in text mode "\r\n" for each "\n" as every write of the
// runtime does, with errno put back as it was, after the runtime's own
// stderr buffer; the processor and the clock through the system's own
// calls.
#ifndef TAV_SRC_KERNEL_WINDOWS_H
#define TAV_SRC_KERNEL_WINDOWS_H

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>

#include <io.h>
#include <windows.h>

#include "kernel/keeping_errno.h"

namespace tav::kernel {

// A pipe in the system's no-wait mode (what Cygwin and MSYS2 make of
// O_NONBLOCK) takes a write whole or not at all, and the C runtime's _write
// then fails with ENOSPC (wine: EINVAL). Its room, where the descriptor is
// one, or 0.
inline unsigned int no_wait_pipe_room(int descriptor) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the C runtime's handle type
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
  DWORD state = 0;
  DWORD out = 0;
  DWORD in = 0;
  if (::GetFileType(handle) != FILE_TYPE_PIPE ||
      ::GetNamedPipeHandleState(handle, &state, nullptr, nullptr, nullptr,
                                nullptr, 0) == FALSE ||
      (state & PIPE_NOWAIT) == 0) {
    return 0;
  }
  if (::GetNamedPipeInfo(handle, nullptr, &out, &in, nullptr) == FALSE) {
    return 1;
  }
  const DWORD room = out < in ? out : in;
  return room > 0 ? room : 1;
}

// Writes larger than this find out whether the descriptor is a no-wait
// pipe, and take no more of it than its room. A larger write is refused
// for ever, and wine's, with a reader waiting, gives the reader part of it
// and fails all the same.
constexpr unsigned int kPipeRoomAtLeast = 4096;

inline long write_unlocked(int descriptor, const char *data, std::size_t size);

// The C runtime holds what a program writes to stderr in a buffer where
// descriptor 2 is a file or a pipe, and writes one fprintf to an unbuffered
// stderr in several pieces: under the runtime's own lock of stderr, what it
// holds goes out first, so that a report comes after what the program wrote
// before it, and no piece of the program's line comes between.
inline long write(int descriptor, const char *data, std::size_t size) {
  if (descriptor != 2) {
    return write_unlocked(descriptor, data, size);
  }
  const int saved = errno;
  _lock_file(stderr);
  (void)std::fflush(stderr);
  errno = saved;
  const long written = write_unlocked(descriptor, data, size);
  _unlock_file(stderr);
  return written;
}

inline long write_unlocked(int descriptor, const char *data, std::size_t size) {
  // A closed stream's descriptor, -1: the C runtime's _write would call its
  // invalid-parameter handler, which ends the process.
  if (descriptor < 0) {
    return -EBADF;
  }
  const int saved = errno;
  // _write takes an unsigned int count, and gives back an int: what is left
  // goes in the next call.
  auto count = static_cast<unsigned int>(
      size < static_cast<std::size_t>(INT_MAX) ? size : INT_MAX);
  if (count > kPipeRoomAtLeast) {
    const unsigned int room = no_wait_pipe_room(descriptor);
    if (room > 0 && count > room) {
      count = room;
    }
  }
  for (;;) {
    const int written = ::_write(descriptor, data, count);
    if (written >= 0 || (errno != ENOSPC && errno != EINVAL) ||
        no_wait_pipe_room(descriptor) == 0) {
      return keeping_errno(written, saved);
    }
    if (count == 1) {
      errno = saved;
      return -EAGAIN; // full: the writer waits for room and goes on
    }
    // Refused for want of room: what is there may take less.
    count /= 2;
  }
}

// A pipe left in the system's non-blocking mode takes nothing while it is
// full, and there is no call that waits for room in it: wait a millisecond.
inline long wait_writable(int /*descriptor*/) {
  ::Sleep(1);
  return 0;
}

// Gives the processor to another thread that is ready to run, if any.
inline void yield() { (void)::SwitchToThread(); }

// The system's shortest sleep is a millisecond or more: the nap gives the
// processor to another thread that is ready to run, if any, and no more.
inline void nap(long /*nanoseconds*/) { yield(); }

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
