// SPDX-License-Identifier: MIT
#include "lock/lock.h"

#include "kernel/kernel.h"
#include "streams/stream.h"

namespace tav {

// --- The threads' numbers ---------------------------------------------

namespace {
// One bit a number, set while a thread has it. Plain memory, so that a
// child process inherits it as it stood: the parent's threads keep their
// numbers there, and the child's new threads get others. Its pages cost
// nothing until numbers come to stand on them.
constexpr std::uint32_t kWords = kThreadNumbers / 64;
std::atomic<std::uint64_t> numbers_in_use[kWords];
// The word where the last number was found.
std::atomic<std::uint32_t> searched_from{0};
constexpr long kNumberWaitNanoseconds = 1000000;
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
          keep_thread_id(at * 64 + bit + 1);
          return at * 64 + bit + 1;
        }
      }
    }
    // Every number is held by a live thread: more threads than any system
    // runs at once, or a test build's small space. Wait for one to end,
    // looking again each millisecond.
    kernel::nap(kNumberWaitNanoseconds);
  }
}

void give_back_thread_id(std::uint32_t id) {
  const std::uint32_t index = id - 1;
  numbers_in_use[index / 64].fetch_and(~(std::uint64_t{1} << (index % 64)),
                                       std::memory_order_release);
}

namespace {
// Whether the holder of a word that has not changed for a waiter's longest
// sleep has left without its release: no live thread has its number (the
// thread ended in its call), or its thread is, for certain, not in the call
// that took the lock. The second is how a child of vfork that was killed in
// its call shows: it held the lock under the number of the thread that made
// it, which has gone on since.
bool holder_has_left(std::uint32_t holder, std::uintptr_t frame) {
  if (holder == 0 || holder > kThreadNumbers) {
    return false;
  }
  const std::uint32_t index = holder - 1;
  const std::uint64_t bits =
      numbers_in_use[index / 64].load(std::memory_order_acquire);
  return ((bits >> (index % 64)) & 1U) == 0 || thread_left_call(holder, frame);
}
} // namespace

// --- Spin -------------------------------------------------------------

namespace {
// A call holds a stream for a write or two, and a thread that reports again
// and again takes it back at once; a waiter that looks at the word takes
// the lock in one of the moments it is free, without a sleep and a wake,
// each about as dear as the write. It spins for a few writes' time, at
// gaps that grow, since each look pulls the word's cache line from the
// holder; then it naps between its looks. A waiter that spins on for long
// slows the holder: on the virtual machine this was measured on, three
// spinning waiters took a third or more off the holder's rate, by an amount
// that changed with where the spin loop landed in the code, and napping
// waiters took nothing. The naps also give a shared processor to the
// holder, and make a holder blocked on a full pipe cost each waiter a few
// tens of microseconds of processor time before it sleeps, not a processor.

// The longest run of pauses, some 8 microseconds where a pause takes 30 ns,
// as on the x86-64 machines this was measured on: the spin is the runs from
// 1 to this, some 16 microseconds in all.
constexpr int kLongestGap = 256;
// The naps after the spin, each of some tens of microseconds (the system
// adds its own slack), about a millisecond in all before the waiter sleeps.
constexpr int kNaps = 16;
constexpr long kNapNanoseconds = 20000;
// A nap that took longer than this ran other threads on the waiter's
// processor: the holder may be among those waiting for it, and the waiter
// sleeps.
constexpr long long kCrowdedNapNanoseconds = 1000000;

// A hint to the processor that this thread waits for another's store.
inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  __asm__ volatile("yield");
#endif
}

// Takes the lock for `self` where it is free.
inline bool taken_if_free(LockWord &word, std::uint32_t self) {
  std::uint32_t seen = word.load(std::memory_order_relaxed);
  return seen == 0 &&
         word.compare_exchange_weak(seen, self, std::memory_order_acquire,
                                    std::memory_order_relaxed);
}

// Whether the lock was found free, and taken for `self`, while spinning and
// napping.
bool taken_by_spinning(LockWord &word, std::uint32_t self) {
  for (int gap = 1; gap <= kLongestGap; gap *= 2) {
    for (int pause = 0; pause < gap; ++pause) {
      spin_pause();
    }
    if (taken_if_free(word, self)) {
      return true;
    }
  }
  for (int nap = 0; nap < kNaps; ++nap) {
    const long long before = kernel::monotonic_nanoseconds();
    kernel::nap(kNapNanoseconds);
    const bool crowded =
        kernel::monotonic_nanoseconds() - before > kCrowdedNapNanoseconds;
    if (taken_if_free(word, self)) {
      return true;
    }
    if (crowded) {
      return false;
    }
  }
  return false;
}
} // namespace

// --- Cycles -----------------------------------------------------------

namespace {
// A call holds one stream; a thread holds two only where a signal handler
// that interrupted its call writes to another stream. Two such handlers can
// each wait for the stream the other's thread holds, and neither thread
// would ever go on. So a waiter that holds a stream says here which lock it
// waits for, and before each sleep follows the holders: a chain of waiters
// that comes back to it is a cycle, and it goes on without the lock. The
// lower thread numbers have a place; a thread past them is not followed
// (numbers are handed out from the lowest, so only a process with tens of
// thousands of threads at once has one).
constexpr std::uint32_t kWaitersKnown = 65536;
std::atomic<const StreamLock *> waiting_for[kWaitersKnown];
// A cycle of handlers is as long as the threads in it; longer chains than
// this are taken for none.
constexpr int kLongestChain = 64;

// Whether the thread holds a stream other than the one whose lock it waits
// for: one of its calls is interrupted by the calling handler.
bool holds_another_stream(const StreamLock &lock, std::uint32_t self) {
  bool holds = false;
  for_each_stream([&](_TAV_FILE &stream) {
    holds = holds || (&stream.lock != &lock &&
                      (stream.lock.word.load(std::memory_order_relaxed) &
                       kHolderMask) == self);
  });
  return holds;
}

// Whether the lock's holder waits, itself or through other holders that
// wait, for a lock that `self` holds.
bool waits_for_self(const StreamLock &lock, std::uint32_t self) {
  const StreamLock *at = &lock;
  for (int hop = 0; hop < kLongestChain; ++hop) {
    const std::uint32_t holder =
        at->word.load(std::memory_order_acquire) & kHolderMask;
    if (holder == self) {
      return true;
    }
    if (holder == 0 || holder > kWaitersKnown) {
      return false;
    }
    at = waiting_for[holder - 1].load(std::memory_order_acquire);
    if (at == nullptr) {
      return false;
    }
  }
  return false;
}

// Where the waiter holds another stream, its wait said in waiting_for for
// the life of the object.
class SaidWait {
public:
  SaidWait(const StreamLock &lock, std::uint32_t self)
      : place_(self <= kWaitersKnown && holds_another_stream(lock, self)
                   ? &waiting_for[self - 1]
                   : nullptr) {
    if (place_ != nullptr) {
      before_ = place_->exchange(&lock, std::memory_order_acq_rel);
    }
  }
  SaidWait(const SaidWait &) = delete;
  SaidWait &operator=(const SaidWait &) = delete;
  // A handler that waited inside another handler's wait puts that one's
  // back.
  ~SaidWait() {
    if (place_ != nullptr) {
      place_->store(before_, std::memory_order_release);
    }
  }
  // Whether waiting on would never end.
  bool in_a_cycle(const StreamLock &lock, std::uint32_t self) const {
    return place_ != nullptr && waits_for_self(lock, self);
  }

private:
  std::atomic<const StreamLock *> *place_;
  const StreamLock *before_ = nullptr;
};
} // namespace

// --- Sleep ------------------------------------------------------------

// After the spin, a waiter sets the waiter bit and sleeps; the release that
// finds the bit wakes one waiter. Any thread may take the lock the moment
// it is free, so a woken waiter can be overtaken again and again by threads
// that come back at once; one that has been woken and overtaken sets the
// hand-off bit, and the release that finds it hands the lock off: it
// leaves kHandedOff as the holder, which only a thread past its spin
// takes. So a thread that has slept on the lock waits for about one more
// holder before it gets it. A waiter looks at the process mark before its
// first sleep and after each one, since a signal handler may have made a
// child while the thread waited.
bool wait_for_lock(StreamLock &lock, std::uint32_t self) {
  LockWord &word = lock.word;
  if (taken_by_spinning(word, self)) {
    return true;
  }
  bool woken = false;
  enter_process_if_new();
  const SaidWait said(lock, self);
  std::uint32_t seen = word.load(std::memory_order_relaxed);
  for (;;) {
    const std::uint32_t holder = seen & kHolderMask;
    if (holder == 0 || holder == kHandedOff) {
      // Taken with the waiter bit still set: others may be asleep, and the
      // release that finds the bit wakes one of them.
      if (word.compare_exchange_weak(seen, self | kWaiterBit,
                                     std::memory_order_acquire,
                                     std::memory_order_relaxed)) {
        return true;
      }
      continue;
    }
    if (said.in_a_cycle(lock, self)) {
      return false;
    }
    const std::uint32_t marked = seen | kWaiterBit | (woken ? kHandOffBit : 0U);
    if (marked != seen &&
        !word.compare_exchange_weak(seen, marked, std::memory_order_relaxed,
                                    std::memory_order_relaxed)) {
      continue;
    }
    // A sleep whose time ran out was no wake: the waiter asks for a
    // hand-off only once a release has woken it and it has been overtaken
    // all the same.
    const bool ran_out = sleep_on_word(word, marked);
    if (!ran_out) {
      woken = true;
    }
    enter_process_if_new();
    seen = word.load(std::memory_order_relaxed);
    // A holder that has left is never coming back: its lock is taken from
    // it, the waiter bit kept for the others. Its frame is cleared first,
    // as a release clears it, for a handler that lands on this thread
    // before the take keeps its own.
    if (ran_out && seen == marked) {
      std::uintptr_t frame = lock.frame.load(std::memory_order_relaxed);
      if (holder_has_left(holder, frame) &&
          lock.frame.compare_exchange_strong(frame, 0,
                                             std::memory_order_relaxed) &&
          word.compare_exchange_strong(seen, self | kWaiterBit,
                                       std::memory_order_acquire,
                                       std::memory_order_relaxed)) {
        return true;
      }
    }
  }
}

} // namespace tav
