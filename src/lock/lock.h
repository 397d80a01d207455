// SPDX-License-Identifier: MIT
// The lock that keeps one call's output on a stream together, in a 32-bit
// word of the stream, read top to bottom: the word, the threads' numbers,
// take, spin, sleep, release and hand-off. Each host supplies only its
// leaves (below): sleeping on the word and waking one waiter (a futex on
// Linux, a semaphore on the portable path, WaitOnAddress on Windows), and,
// where there is fork, the process mark (process.h).
#ifndef TAV_SRC_LOCK_LOCK_H
#define TAV_SRC_LOCK_LOCK_H

#if defined(__wasi__)
// One thread, no signals, no fork: take and release alone, and no leaves.
#include "lock/wasi.h"
#else

#include <atomic>
#include <cstdint>

#include "likely.h"
#include "thread_storage/thread_storage.h"
#if !defined(_WIN32)
#include "lock/process.h"
#endif
#if defined(TAV_PORTABLE)
#include <pthread.h>
#endif

namespace tav {

// --- The word ---------------------------------------------------------

using LockWord = std::atomic<std::uint32_t>;

// A stream's lock: the word, and where the holder's call stands on its
// thread's stack.
struct alignas(8) StreamLock {
  LockWord word;
  // The address of a local of the call that holds the lock, kept by every
  // take and cleared before every release; 0 while none is known. Stacks
  // grow down on every processor the library runs on, so a thread that is
  // on the same stack above it is not in that call: the hold was left by a
  // call that ended without its release (a child of vfork killed in its
  // report, which takes under the number of the thread that made it, or a
  // jump out of a handler).
  std::atomic<std::uintptr_t> frame;
};

// Set beside the holder while some thread sleeps, or may sleep, on the
// lock: the release that finds it wakes one waiter.
constexpr std::uint32_t kWaiterBit = 0x80000000U;
// Set beside it by a waiter that a release woke and another thread then
// overtook: the release that finds it hands the lock off to the waiters.
constexpr std::uint32_t kHandOffBit = 0x40000000U;
// The holder's number, below both bits; 0 while the lock is free.
constexpr std::uint32_t kHolderMask = 0x3FFFFFFFU;
// The holder a hand-off leaves: taken next by a thread that has waited,
// never by one that has just come.
constexpr std::uint32_t kHandedOff = kHolderMask;

// --- The threads' numbers ---------------------------------------------

// A thread's number is handed out by the process the first time the thread
// takes a lock, and given back when the thread ends, from a map of numbers
// in use that a child process inherits as it stood. So no two live threads
// of one process ever share a number: not a thread made in a child and the
// thread that made the child, not threads of two pid namespaces, however
// many threads the process starts over its life. Kernel thread ids are none
// of these things. There are more numbers than the threads Linux runs at
// once (its most process ids); a test build has fewer.
#ifndef TAV_THREAD_NUMBERS
#define TAV_THREAD_NUMBERS (1U << 22)
#endif
constexpr std::uint32_t kThreadNumbers = TAV_THREAD_NUMBERS;
static_assert(kThreadNumbers % 64 == 0 && kThreadNumbers < kHandedOff,
              "thread numbers fill whole words of the map, below the bits");

// The calling thread's number, 0 until it has one: a thread-local
// variable, which a signal handler reads (thread_storage.h), or on Windows
// the slot that gives the number back (windows.cpp), since mingw-w64's
// thread-local variables are winpthreads' keys.
#if defined(_WIN32)
std::uint32_t kept_thread_id();
#else
inline thread_local std::uint32_t current_thread_id TAV_THREAD_STORAGE = 0;
inline std::uint32_t kept_thread_id() { return current_thread_id; }
#endif

// A number no live thread of the process has, from 1 up, kept for the
// calling thread; and its return.
std::uint32_t new_thread_id();
void give_back_thread_id(std::uint32_t id);

inline std::uint32_t this_thread_id() {
  const std::uint32_t id = kept_thread_id();
  // A signal handler that lands in new_thread_id takes a number of its
  // own for the thread, which then keeps the later of the two: either is
  // unique. (cppcheck sees no store: keep_thread_id makes it.)
  // cppcheck-suppress knownConditionTrueFalse
  return TAV_LIKELY(id != 0) ? id : new_thread_id();
}

// --- Each host's leaves -----------------------------------------------

// Sleeps while the word holds `expected`: returns on a wake, at once where
// the word has changed since, on a signal, after kLongestSleepNanoseconds,
// or for no reason at all. Gives true where its time ran out.
bool sleep_on_word(LockWord &word, std::uint32_t expected);
// Wakes one thread asleep on the word, if any. A signal handler may call it.
void wake_one_waiter(LockWord &word);
// Where this is a child process that has not yet made the streams its own,
// makes them so; nothing where there is no fork.
void enter_process_if_new();
// Keeps the calling thread's number where kept_thread_id() finds it, and
// gives it back when the thread ends.
void keep_thread_id(std::uint32_t id);
// Whether the live thread with this number is, for certain, not in the call
// whose frame is at `frame` (not 0) on its stack, nor making a child that
// shares its memory (which may be in the call under its number). Asked
// only of a holder that has kept the word as it was for a waiter's longest
// sleep; false where the host cannot tell (process.cpp says how Linux
// tells).
bool thread_left_call(std::uint32_t id, std::uintptr_t frame);
// Whether the calling thread, which has found its own number holding the
// lock, is not inside the call whose frame is at `frame` (0: none known),
// being at `here` on the same stack above it. A signal handler that
// interrupted the call runs below its frame, or on the alternate signal
// stack. False where the host has no fork and no signal handlers that
// run on a thread's own stack.
bool left_own_call(std::uintptr_t frame, std::uintptr_t here);

// The longest a waiter sleeps before it looks at the word again, just
// under a second. A release wakes one waiter, and a waiter that leaves its
// call before it runs again (a signal handler that jumps out of it, a
// cancellation) takes that wake with it: the next waiter then finds the
// lock free at most this much later, rather than never. Much shorter
// sleeps starve threads that share one processor (docs/design.md).
constexpr long kLongestSleepNanoseconds = 1000000000 - 1;

// What the host adds, inline, around the fast take and release: the check
// of the process mark where there is fork, and cancellation held off while
// the lock is held on the portable path, whose writes are cancellation
// points.
#if defined(_WIN32)
inline void before_take() {}
#else
inline void before_take() {
  if (TAV_UNLIKELY(!process_entered())) {
    enter_process();
  }
}
#endif
#if defined(TAV_PORTABLE)
// The thread's cancellation state before it took the lock.
inline thread_local int cancel_state_before_lock TAV_THREAD_STORAGE =
    PTHREAD_CANCEL_ENABLE;
inline void hold_off_cancellation() {
  int before = PTHREAD_CANCEL_ENABLE;
  (void)pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &before);
  cancel_state_before_lock = before;
}
// Read before the lock goes: a signal handler's call may take it at once.
inline int cancellation_to_restore() { return cancel_state_before_lock; }
inline void restore_cancellation(int state) {
  (void)pthread_setcancelstate(state, nullptr);
}
#else
inline void hold_off_cancellation() {}
inline int cancellation_to_restore() { return 0; }
inline void restore_cancellation(int /*state*/) {}
#endif

// Does ahead of a take what a thread's or a process's first take does (the
// thread's number, the process mark), so that a take made deep in a call's
// frames, as that of a streamed output is, needs no more stack than
// another.
inline void ready_to_take() {
  before_take();
  (void)this_thread_id();
}

// --- Take, spin and sleep ---------------------------------------------

// The slow path of take_lock: spins on the word for a while, naps between
// looks at it, then sleeps on it, until the calling thread holds the lock
// (lock.cpp). False, with the lock not taken, where the wait would never
// end: the calling thread holds another stream (a signal handler that
// interrupted its thread's call), and the holder waits, itself or through
// a chain of such holders, for that stream.
bool wait_for_lock(StreamLock &lock, std::uint32_t self);

// Takes the lock for the calling thread, with one compare-and-swap where it
// is free, and keeps where the call stands: `local`, the address of a local
// of the call (on the calling thread's stack, in the frame of the library's
// entry point or below it), such as the buffer the call writes from, which
// is at hand in a register. A thread that finds its own number there is a
// signal handler interrupting one of that thread's own calls: it goes on
// without taking the lock, and its output stands between two pieces of the
// interrupted call's; unless the call that took it has gone without its
// release, when the lock is this thread's again. A handler whose wait would
// never end (wait_for_lock) goes on without it too, its output standing
// inside the holder's. Returns whether this call took the lock and so must
// release it.
// take_lock's first step, inline: the lock taken where it is free, with
// one compare-and-swap; false, with what the word held in `seen`, where it
// is not.
__attribute__((always_inline)) inline bool
take_free_lock(StreamLock &lock, const void *local, std::uint32_t &seen) {
  before_take();
  seen = 0;
  if (TAV_UNLIKELY(!lock.word.compare_exchange_strong(
          seen, this_thread_id(), std::memory_order_acquire,
          std::memory_order_relaxed))) {
    return false;
  }
  lock.frame.store(reinterpret_cast<std::uintptr_t>(local),
                   std::memory_order_relaxed);
  // From here to the release there is no cancellation point but the
  // writes.
  hold_off_cancellation();
  return true;
}

// The rest of take_lock, where take_free_lock found the lock held.
inline bool take_held_lock(StreamLock &lock, const void *local,
                           std::uint32_t seen) {
  const std::uint32_t self = this_thread_id();
  const auto frame = reinterpret_cast<std::uintptr_t>(local);
  if ((seen & kHolderMask) == self) {
    if (!left_own_call(lock.frame.load(std::memory_order_relaxed), frame)) {
      return false;
    }
  } else if (!wait_for_lock(lock, self)) {
    return false;
  }
  lock.frame.store(frame, std::memory_order_relaxed);
  hold_off_cancellation();
  return true;
}

// The same, where what the word held is not wanted.
__attribute__((always_inline)) inline bool take_free_lock(StreamLock &lock,
                                                          const void *local) {
  std::uint32_t seen;
  return take_free_lock(lock, local, seen);
}

__attribute__((always_inline)) inline bool take_lock(StreamLock &lock,
                                                     const void *local) {
  std::uint32_t seen;
  return TAV_LIKELY(take_free_lock(lock, local, seen)) ||
         take_held_lock(lock, local, seen);
}

// --- Release and hand-off ---------------------------------------------

// Lets the lock go, and wakes a waiter where the waiter bit is set. Where a
// woken waiter was overtaken and asked, the lock is handed off instead of
// freed, unless a thread has taken it since the exchange: that thread then
// holds it with the waiter bit gone, and the waiter woken here finds it
// held and sets the bit again.
inline void release_lock(StreamLock &lock) {
  LockWord &word = lock.word;
  const int cancellation = cancellation_to_restore();
  // Before the word: the next holder's frame is its own.
  lock.frame.store(0, std::memory_order_relaxed);
  const std::uint32_t was = word.exchange(0, std::memory_order_release);
  if (TAV_UNLIKELY((was & kWaiterBit) != 0)) {
    if ((was & kHandOffBit) != 0) {
      std::uint32_t free = 0;
      (void)word.compare_exchange_strong(free, kHandedOff | kWaiterBit,
                                         std::memory_order_release,
                                         std::memory_order_relaxed);
    }
    wake_one_waiter(word);
  }
  restore_cancellation(cancellation);
}

} // namespace tav

#endif // defined(__wasi__)
#endif // TAV_SRC_LOCK_LOCK_H
