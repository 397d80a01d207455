// SPDX-License-Identifier: MIT
#include "stream_lock.h"

#include <tav/stdio.h>

#include <cerrno>
#include <csignal>

#include <pthread.h>
#include <sched.h>

#include "process_mark.h"
#include "spin.h"
#include "stream.h"

namespace tav {

namespace {
std::atomic<std::uint32_t> next_thread_id{1};

// Sleeping and waking for every stream's lock. Only a thread with all its
// signals blocked holds the mutex, so no handler meets it held by its own
// thread.
pthread_mutex_t wait_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t wait_condition = PTHREAD_COND_INITIALIZER;
unsigned waiting = 0;

class SignalsBlocked {
public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    (void)pthread_sigmask(SIG_BLOCK, &all, &before_);
  }
  SignalsBlocked(const SignalsBlocked &) = delete;
  SignalsBlocked &operator=(const SignalsBlocked &) = delete;
  ~SignalsBlocked() { (void)pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

private:
  sigset_t before_ = {};
};

// Makes the waiting state new, in a process where no thread of its own can
// be using it: the child of a fork, or a process at its first lock.
void renew_waiting() {
  (void)pthread_mutex_init(&wait_mutex, nullptr);
  (void)pthread_cond_init(&wait_condition, nullptr);
  waiting = 0;
}
} // namespace

std::uint32_t new_thread_id() {
  std::uint32_t id = 0;
  while (id == 0) {
    id = next_thread_id.fetch_add(1, std::memory_order_relaxed) & ~kLockWaiters;
  }
  return id;
}

void wait_for_lock(LockWord &word, std::uint32_t self) {
  if (taken_by_looking(word, self)) {
    return;
  }
  const SignalsBlocked blocked;
  (void)pthread_mutex_lock(&wait_mutex);
  ++waiting;
  std::uint32_t seen = word.load(std::memory_order_relaxed);
  for (;;) {
    if ((seen & ~kLockWaiters) == 0) {
      // Taken with the mark set while others still sleep, so that its
      // release wakes one of them.
      const std::uint32_t taken = self | (waiting > 1 ? kLockWaiters : 0);
      if (word.compare_exchange_weak(seen, taken, std::memory_order_acquire,
                                     std::memory_order_relaxed)) {
        break;
      }
      continue;
    }
    if ((seen & kLockWaiters) == 0 &&
        !word.compare_exchange_weak(seen, seen | kLockWaiters,
                                    std::memory_order_relaxed,
                                    std::memory_order_relaxed)) {
      continue;
    }
    // The release that finds the mark takes the mutex before it signals,
    // so the signal cannot fall between the mark and the sleep.
    (void)pthread_cond_wait(&wait_condition, &wait_mutex);
    seen = word.load(std::memory_order_relaxed);
  }
  --waiting;
  (void)pthread_mutex_unlock(&wait_mutex);
}

void wake_lock_waiter(LockWord & /*word*/) {
  const SignalsBlocked blocked;
  (void)pthread_mutex_lock(&wait_mutex);
  (void)pthread_cond_signal(&wait_condition);
  (void)pthread_mutex_unlock(&wait_mutex);
}

// The first lock of a process: what its words hold, other than the calling
// thread's own number, was left by the threads of a parent, which do not
// exist here. One thread renews the state, with its signals blocked; any
// other waits the moment it takes.
void enter_process() {
  ProcessMark *mark = mapped_process_mark();
  std::uint32_t state = 0;
  if (mark->compare_exchange_strong(state, 2, std::memory_order_acq_rel)) {
    const SignalsBlocked blocked;
    renew_waiting();
    const std::uint32_t holder =
        _TAV_stderr_.lock.load(std::memory_order_relaxed) & ~kLockWaiters;
    if (holder != this_thread_id()) {
      _TAV_stderr_.lock.store(0, std::memory_order_relaxed);
    }
    mark->store(1, std::memory_order_release);
    return;
  }
  while (mark->load(std::memory_order_acquire) != 1) {
    (void)sched_yield();
  }
}

namespace {
// The child of a fork has one thread, its own: a stream held at the fork is
// held by a thread that does not exist here, and will never be released.
// The parent's holder goes on in the parent, so fork never waits for it.
void forget_holders_in_child() {
  renew_waiting();
  _TAV_stderr_.lock.store(0, std::memory_order_relaxed);
}

__attribute__((constructor)) void watch_forks() {
  (void)pthread_atfork(nullptr, nullptr, forget_holders_in_child);
}
} // namespace

} // namespace tav
