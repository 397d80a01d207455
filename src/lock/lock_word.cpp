// SPDX-License-Identifier: MIT
#include "lock/lock_word.h"

#include "kernel/kernel.h"

namespace tav {

namespace {
// One bit a number, set while a thread has it. Plain memory, so that a
// child process inherits it as it stood: the parent's threads keep their
// numbers there, and the child's new threads get others. Its pages cost
// nothing until numbers come to stand on them.
constexpr std::uint32_t kWords = kThreadNumbers / 64;
std::atomic<std::uint64_t> numbers_in_use[kWords];
// The word where the last number was found.
std::atomic<std::uint32_t> searched_from{0};
} // namespace

std::uint32_t new_thread_id() {
  for (;;) {
    const std::uint32_t first = searched_from.load(std::memory_order_relaxed);
    for (std::uint32_t step = 0; step < kWords; ++step) {
      const std::uint32_t at = (first + step) % kWords;
      std::uint64_t bits = numbers_in_use[at].load(std::memory_order_relaxed);
      while (bits != ~std::uint64_t{0}) {
        const auto bit = static_cast<std::uint32_t>(__builtin_ctzll(~bits));
        if (numbers_in_use[at].compare_exchange_weak(
                bits, bits | (std::uint64_t{1} << bit),
                std::memory_order_relaxed, std::memory_order_relaxed)) {
          searched_from.store(at, std::memory_order_relaxed);
          give_back_at_thread_end(at * 64 + bit + 1);
          return at * 64 + bit + 1;
        }
      }
    }
    // Every number is held by a live thread: more threads than any system
    // runs at once, or a test build's small space. Wait for one to end.
    kernel::yield();
  }
}

void give_back_thread_id(std::uint32_t id) {
  const std::uint32_t index = id - 1;
  numbers_in_use[index / 64].fetch_and(~(std::uint64_t{1} << (index % 64)),
                                       std::memory_order_release);
}

} // namespace tav
