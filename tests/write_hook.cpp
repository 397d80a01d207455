// SPDX-License-Identifier: MIT
#include "write_hook.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <mutex>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// Guards the pointer below and, while a hooked call settles its outcome, the counters of the hook
// it points to, so calls from several threads each get their own number.
std::mutex hook_lock;
WriteHook *current_hook = nullptr;

bool listed(const std::vector<int> &numbers, int number) {
  return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}
} // namespace

void set_write_hook(WriteHook *hook) {
  const std::lock_guard<std::mutex> guard(hook_lock);
  current_hook = hook;
}

// Calls in the test program that name write link to this definition. The real write goes through
// syscall, since naming write here would call this function again.
extern "C" ssize_t write(int descriptor, const void *data, std::size_t size) {
  std::unique_lock<std::mutex> guard(hook_lock);
  WriteHook *hook = current_hook;
  if (hook == nullptr || descriptor != hook->descriptor) {
    guard.unlock();
    return syscall(SYS_write, descriptor, data, size);
  }
  // Taken before the push, so the first call is number 0. The size is recorded ahead of the
  // outcomes below, so failed calls count too.
  const int number = static_cast<int>(hook->requested.size());
  hook->requested.push_back(size);
  // The checks run in order and the first match wins: a call numbered in both interrupted and
  // would_block fails with EINTR.
  if (hook->error != 0 && number >= hook->error_from) {
    errno = hook->error;
    return -1;
  }
  if (hook->stalls) {
    return 0;
  }
  if (listed(hook->interrupted, number)) {
    errno = EINTR;
    return -1;
  }
  if (listed(hook->would_block, number)) {
    errno = EAGAIN;
    return -1;
  }
  size = std::min(size, hook->most_per_call);
  if (hook->swallows) {
    return static_cast<ssize_t>(size);
  }
  // The lock is released before the system call, so a write that blocks holds up neither other
  // writers nor set_write_hook.
  guard.unlock();
  return syscall(SYS_write, descriptor, data, size);
}

extern "C" int poll(pollfd *entries, nfds_t count, int timeout) {
  std::unique_lock<std::mutex> guard(hook_lock);
  WriteHook *hook = current_hook;
  if (hook == nullptr || count != 1 || entries->fd != hook->descriptor) {
    guard.unlock();
    // ppoll, which every architecture has (arm64 and riscv64 have no poll).
    timespec limit = {timeout / 1000, (timeout % 1000) * 1000000L};
    // ppoll takes a null limit to mean no time limit, which poll expresses as a negative timeout.
    // A timeout of 1500 becomes 1 second and 500000000 nanoseconds.
    return static_cast<int>(syscall(SYS_ppoll, entries, count,
                                    timeout < 0 ? nullptr : &limit, nullptr,
                                    _NSIG / 8));
  }
  const int number = hook->polls++;
  if (number < hook->interrupted_polls) {
    errno = EINTR;
    return -1;
  }
  if (hook->poll_error != 0) {
    errno = hook->poll_error;
    return -1;
  }
  // Reports room at once, without waiting and whatever the timeout.
  entries->revents = POLLOUT;
  return 1;
}
