// SPDX-License-Identifier: MIT
#include "lock/lock_word.h"

namespace tav {

namespace {
// Plain memory, so that a child process inherits it as it stood.
std::atomic<std::uint32_t> next_thread_id{1};
} // namespace

std::uint32_t new_thread_id() {
  std::uint32_t id = 0;
  while (id == 0 || id == kHandedOver) {
    id = next_thread_id.fetch_add(1, std::memory_order_relaxed) & kLockHolder;
  }
  return id;
}

} // namespace tav
