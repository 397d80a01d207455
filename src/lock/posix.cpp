// SPDX-License-Identifier: MIT
// The lock's leaves on the portable path: waiters sleep on a semaphore.
#include "lock/lock.h"

#include <cerrno>
#include <ctime>

#include <semaphore.h>

namespace tav {

namespace {
// Sleeping and waking for every stream's lock. A semaphore keeps a post
// made before its waiter sleeps, so that a release between a waiter's
// setting the waiter bit and its sleep is not lost; a post that finds nobody
// asleep costs a later sleeper one look more. sem_post may be called from a
// signal handler (and sem_getvalue, an atomic load where it is not listed, is
// as safe on the C libraries this runs on); a sleeper interrupted by a signal
// looks again.
sem_t wake;

__attribute__((constructor)) void make_wake() { (void)sem_init(&wake, 0, 0); }
} // namespace

// A cancellation point: a waiter cancelled here holds nothing.
bool sleep_on_word(LockWord & /*word*/, std::uint32_t /*expected*/) {
  const int saved = errno;
  // sem_timedwait takes a time of the system clock: a clock set back while
  // a waiter sleeps lengthens that one sleep.
  timespec until = {};
  (void)clock_gettime(CLOCK_REALTIME, &until);
  until.tv_nsec += kLongestSleepNanoseconds;
  if (until.tv_nsec >= 1000000000L) {
    until.tv_sec += until.tv_nsec / 1000000000L;
    until.tv_nsec %= 1000000000L;
  }
  const bool ran_out = sem_timedwait(&wake, &until) != 0 && errno == ETIMEDOUT;
  errno = saved;
  return ran_out;
}

// A post already pending wakes a sleeper, which sets the waiter bit again as
// it takes the lock or goes back to sleep, so that the next release wakes the
// next waiter: a second post would only cost a look, and posts that find
// nobody asleep would pile up.
void wake_one_waiter(LockWord & /*word*/) {
  const int saved = errno;
  int pending = 0;
  if (sem_getvalue(&wake, &pending) != 0 || pending <= 0) {
    (void)sem_post(&wake);
  }
  errno = saved;
}

} // namespace tav
