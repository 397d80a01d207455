#include "write_hook.h"

#include <algorithm>
#include <cerrno>
#include <mutex>

#include <sys/syscall.h>
#include <unistd.h>

namespace {
std::mutex hook_lock;
WriteHook *current_hook = nullptr;
} // namespace

void set_write_hook(WriteHook *hook) {
  const std::lock_guard<std::mutex> guard(hook_lock);
  current_hook = hook;
}

extern "C" ssize_t write(int descriptor, const void *data, std::size_t size) {
  std::unique_lock<std::mutex> guard(hook_lock);
  WriteHook *hook = current_hook;
  if (hook == nullptr || descriptor != hook->descriptor) {
    guard.unlock();
    return syscall(SYS_write, descriptor, data, size);
  }
  const int number = static_cast<int>(hook->requested.size());
  hook->requested.push_back(size);
  if (hook->error != 0) {
    errno = hook->error;
    return -1;
  }
  if (hook->stalls) {
    return 0;
  }
  if (std::find(hook->interrupted.begin(), hook->interrupted.end(), number) !=
      hook->interrupted.end()) {
    errno = EINTR;
    return -1;
  }
  size = std::min(size, hook->most_per_call);
  guard.unlock();
  return syscall(SYS_write, descriptor, data, size);
}
