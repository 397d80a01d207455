// SPDX-License-Identifier: MIT
// Looking again at a lock's word for a little while before sleeping on it.
// A call holds a stream for a write or two; a waiter that looks for about
// that long mostly takes the lock without a sleep and a wake, each about as
// dear as the write. The looking is bounded, so that a holder blocked on a
// full pipe costs each waiter some microseconds before it sleeps, not a CPU.
#ifndef TAV_SRC_SPIN_H
#define TAV_SRC_SPIN_H

#include <atomic>
#include <cstdint>

namespace tav {

constexpr int kLooksBeforeSleeping = 200;

// A hint to the processor that this thread waits for another's store.
inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  __asm__ volatile("yield");
#endif
}

// Whether the lock was found free, and taken for self, while looking.
inline bool taken_by_looking(std::atomic<std::uint32_t> &word,
                             std::uint32_t self) {
  for (int look = 0; look < kLooksBeforeSleeping; ++look) {
    spin_pause();
    std::uint32_t seen = word.load(std::memory_order_relaxed);
    if (seen == 0 &&
        word.compare_exchange_weak(seen, self, std::memory_order_acquire,
                                   std::memory_order_relaxed)) {
      return true;
    }
  }
  return false;
}

} // namespace tav

#endif // TAV_SRC_SPIN_H
