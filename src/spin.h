// SPDX-License-Identifier: MIT
// Looking again at a lock's word for a while before sleeping on it. A call
// holds a stream for a write or two, and a thread that reports again and
// again takes it back at once; a waiter that keeps looking takes the lock
// in one of the moments it is free, without a sleep and a wake, each about
// as dear as the write. The looks grow rarer, since each one pulls the
// word's cache line from the holder. The looking is bounded, so that a
// holder blocked on a full pipe costs each waiter about a millisecond of
// processor time before it sleeps, not a processor.
#ifndef TAV_SRC_SPIN_H
#define TAV_SRC_SPIN_H

#include <atomic>
#include <cstdint>

#include <sched.h>

namespace tav {

// Some 30 microseconds where a pause takes 30 ns, as on the x86-64 machines
// this was measured on.
constexpr int kLongestGap = 1024;
// A waiter also yields its processor this often: where there are more
// threads than processors, the holder may be waiting for one.
constexpr int kPausesBetweenYields = 4 * kLongestGap;
// About a millisecond there.
constexpr int kPausesBeforeSleeping = 32 * kLongestGap;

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
      (void)sched_yield();
      since_yield = 0;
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

#endif // TAV_SRC_SPIN_H
