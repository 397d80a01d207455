// SPDX-License-Identifier: MIT
// Looking again at a lock's word for a while before sleeping on it. A call
// holds a stream for a write or two, and a thread that reports again and
// again takes it back at once; a waiter that keeps looking takes the lock
// in one of the moments it is free, without a sleep and a wake, each about
// as dear as the write. The looks grow rarer, since each one pulls the
// word's cache line from the holder. The looking is bounded, so that a
// holder blocked on a full pipe costs each waiter about a millisecond of
// processor time before it sleeps, not a processor; and it ends at the
// first yield that ran other threads, since on a shared processor it only
// keeps the holder waiting.
#ifndef TAV_SRC_LOCK_SPIN_H
#define TAV_SRC_LOCK_SPIN_H

#include <atomic>
#include <cstdint>

#include "kernel/kernel.h"

namespace tav {

// Some 30 microseconds where a pause takes 30 ns, as on the x86-64 machines
// this was measured on.
constexpr int kLongestGap = 1024;
// A waiter also yields its processor this often: where there are more
// threads than processors, the holder may be waiting for one.
constexpr int kPausesBetweenYields = 4 * kLongestGap;
// About a millisecond there.
constexpr int kPausesBeforeSleeping = 32 * kLongestGap;
// A yield that gave the processor away for longer than this ran other
// threads: where threads outnumber processors, the looking only keeps the
// holder from its processor, and the waiter sleeps at once. A yield that
// finds no other thread to run returns within a microsecond or two.
constexpr long kLongestYieldNanoseconds = 10000;

// A hint to the processor that this thread waits for another's store.
inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  __asm__ volatile("yield");
#endif
}

// Whether the lock was found free, and taken as `taken`, while looking.
inline bool taken_by_looking(std::atomic<std::uint32_t> &word,
                             std::uint32_t taken) {
  int gap = 1;
  int since_yield = 0;
  for (int paused = 0; paused < kPausesBeforeSleeping; paused += gap) {
    for (int pause = 0; pause < gap; ++pause) {
      spin_pause();
    }
    since_yield += gap;
    if (since_yield >= kPausesBetweenYields) {
      since_yield = 0;
      // The clock's cost, some tens of nanoseconds, falls after thousands
      // of pauses.
      const long long before = kernel::monotonic_nanoseconds();
      kernel::yield();
      if (kernel::monotonic_nanoseconds() - before > kLongestYieldNanoseconds) {
        return false;
      }
    }
    std::uint32_t seen = word.load(std::memory_order_relaxed);
    if (seen == 0 &&
        word.compare_exchange_weak(seen, taken, std::memory_order_acquire,
                                   std::memory_order_relaxed)) {
      return true;
    }
    if (gap < kLongestGap) {
      gap *= 2;
    }
  }
  return false;
}

} // namespace tav

#endif // TAV_SRC_LOCK_SPIN_H
