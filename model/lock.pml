/* SPDX-License-Identifier: MIT */
/* The stream's lock as a model for spin: the word's protocol
   (src/lock/lock.h, src/lock/lock.cpp) with the Linux path's leaves
   (src/lock/linux.cpp: a futex) or, with -DPORTABLE, the portable path's
   (src/lock/posix.cpp: a semaphore), each sleep bounded in time, and a
   process's first lock (src/lock/process.cpp): the take, re-entry, the
   spin, the waiter bit, the hand-off bit and the hand-off, the release. Each
   step names the function of the code it stands for.

   Three threads report ROUNDS times each, as a freshly made child process
   whose stream a thread of the parent may hold; a signal handler on thread
   1 reports once, at any point of thread 1's, which stops while it runs.
   Checked, for every interleaving:
   - never two holders at once (a handler on the holder's own thread goes
     on without the lock, and counts as its thread);
   - a handler never waits for its own thread;
   - no thread asleep for ever while the lock is free, and no deadlock:
     every thread ends (spin's invalid end states);
   - on the portable path, posts that find nobody asleep stay bounded.
   -DMUTANT_... builds a known wrong variant, which the check must reject;
   -DFOREVER makes the threads report for ever, for the fairness claim.
   -DLEAVER=t lets thread t leave its report once a sleep of its has
   returned, before it looks at the word again, as a thread does whose
   handler jumps out of its wait or which is cancelled there: a wake it
   took with it must not leave another thread asleep for ever. A sleep
   that may return for no reason stands for the code's bounded sleep;
   -DNO_SPURIOUS, for one without a bound. -DFORK_IN_WAIT puts a handler
   in place of the reporting one that makes a child while thread 1 waits;
   the claim is that thread 1's report then ends in the child.
   -DVFORK_KILLED puts in the handler's place a child of vfork that thread 1
   makes before its reports: the child shares the memory, reports under
   thread 1's number while thread 1 stops, and may be killed at any point.
   A waiter whose sleep ran out with the word as it left it asks whether
   the holder's thread has left the call that took the lock (ended, or is
   above its frame on its stack and not making a child: here, is in no
   report and not stopped in the vfork), and if so takes the lock from it;
   the question and the exchange are one step here, as docs/design.md says
   of the code. How the code tells a holder that runs a loop of its own (a
   quarter second of its processor time in its own code, with no write) is
   the system's answer to that question, and stands outside the model. The
   model has one stream: a handler that holds another stream and goes on
   without the lock where the holders' waits make a cycle
   (wait_for_lock's false) is tested by the suites, not here. Thread 1, finding its own number in the word once its
   child is gone, takes the lock back as its own where no report of its own
   stands but this one; -DFIRST_ROUNDS=0 makes it report no more, so that
   only the waiters' question takes the lock back. A child killed while it
   makes the streams the process's own leaves the mark half set, which the
   others finish after as long. The claim is that thread 2 ends. */

#ifndef THREADS
#define THREADS 3
#endif
#ifndef ROUNDS
#define ROUNDS 2
#endif

#define GHOST 7 /* the number of a parent's thread */

/* The lock word: the holder's number, and the sleepers' waiter_bit
   (kWaiterBit), changed together. */
byte holder;
bit waiter_bit;
bit hand_off_bit; /* kHandOffBit: a woken and overtaken sleeper asks */
#define HANDED_OFF 6 /* kHandedOff: left by a release that hands off */

/* The process waiter_bit (process.h): new, being entered, entered. */
#define NEW 0
#define ENTERING 1
#define ENTERED 2
byte process = NEW;

/* Who is where: in the output under the lock (the handler apart), and
   each thread's signals blocked or its handler running. */
bit in_output[THREADS + 1];
bit handler_in_output;
bit signals_blocked[THREADS + 1];
bit in_handler;
bit finished[THREADS + 1];
bit started[THREADS + 1];

/* Sleepers: slot t for thread t, slot 0 for the handler. */
bit asleep[THREADS + 1];
bit interrupted[THREADS + 1];
#ifdef PORTABLE
byte posts; /* the semaphore's count */
byte inside_wait;
#define MOST_POSTS (THREADS + 1) /* one for each release at once */
#endif

#ifdef FORK_IN_WAIT
bit waiting[THREADS + 1]; /* in the loop of wait_for_lock */
bit forked; /* the process is now the child */
#endif

#ifdef VFORK_KILLED
#ifndef FIRST_ROUNDS
#define FIRST_ROUNDS ROUNDS
#endif
bit vforking; /* thread 1 stopped in vfork, its child alive */
bit kill_child;
byte in_report[THREADS + 1]; /* a thread's reports under way, its handler's too */
byte enterer; /* who set ENTERING */
bit enterer_gone; /* killed before it was done */
#ifndef MUTANT_LEFT_IN_VFORK
#define LEFT(h) (h >= 1 && h <= THREADS && in_report[h] == 0 && !(h == 1 && vforking))
#else
/* taken from a thread that makes a child, while the child holds */
#define LEFT(h) (h >= 1 && h <= THREADS && in_report[h] == 0)
#endif
ltl thread_2_ends { [] (started[2] -> <> finished[2]) }
#endif

#ifdef FOREVER
/* Whether a thread that keeps trying gets the lock: each thread keeps
   reporting, and the claim is that thread 2, once it tries, gets in. The
   lock lets a newcomer take it from under a woken sleeper, so under weak
   fairness the check finds a cycle in which thread 2 never does. */
bit trying[THREADS + 1];
ltl thread_2_gets_in { [] (trying[2] -> <> in_output[2]) }
#endif


#define SLOT(t, handler) (handler -> 0 : t)

/* --- sleeping and waking ------------------------------------------- */
#ifndef PORTABLE
/* kernel::futex_wait: compares the word with what the waiter saw and
   sleeps, as one step; returns on a wake, a signal or (unless
   -DNO_SPURIOUS) when its time runs out or for no reason. */
inline sleep_on_word(slot, seen_holder, seen_waiter_bit, seen_hand_off) {
#ifdef MUTANT_SLEEP_NOT_ATOMIC
  /* compares, then sleeps: a wake between the two is lost */
  if
  :: holder == seen_holder && waiter_bit == seen_waiter_bit && hand_off_bit == seen_hand_off ->
    asleep[slot] = 1
  :: else -> skip
  fi;
#else
  atomic {
    if
    :: holder == seen_holder && waiter_bit == seen_waiter_bit && hand_off_bit == seen_hand_off ->
      asleep[slot] = 1
    :: else -> skip /* EAGAIN */
    fi
  }
#endif
  ran_out = 0;
  if
  :: asleep[slot] == 0 -> skip
#ifndef NO_SPURIOUS
  :: asleep[slot] = 0; ran_out = 1 /* its time ran out, or a spurious wake */
#endif
  fi
}

/* wake_one_waiter: kernel::futex_wake of one sleeper, if any. */
inline wake_one() {
  atomic {
    if
    :: asleep[0] -> asleep[0] = 0
    :: asleep[1] -> asleep[1] = 0
    :: asleep[2] -> asleep[2] = 0
#if THREADS > 2
    :: asleep[3] -> asleep[3] = 0
#endif
    :: else -> skip
    fi
  }
}
#else
/* sem_timedwait: returns on a post, made before or after, on a signal,
   or (unless -DNO_SPURIOUS) when its time runs out. */
inline sleep_on_word(slot, seen_holder, seen_waiter_bit, seen_hand_off) {
  inside_wait++;
  if
  :: atomic { posts > 0 -> posts-- }
  :: atomic { interrupted[slot] -> interrupted[slot] = 0 } /* EINTR */
#ifndef NO_SPURIOUS
  :: ran_out = 1 /* ETIMEDOUT */
#endif
  fi;
  inside_wait--
}

/* wake_one_waiter: sem_post. */
inline wake_one() {
#ifdef MUTANT_WAKE_FORGETS
  /* a wake that nobody is asleep for is lost, as a condition variable's
     signal is without its mutex */
  atomic {
    if
    :: inside_wait > 0 -> posts++
    :: else -> skip
    fi
  }
#else
  /* sem_getvalue, then sem_post only where none is pending: a pending post
     wakes a sleeper, which sets the waiter bit again as it takes or sleeps */
  pending = posts;
  if
  :: pending == 0 -> posts++
  :: else -> skip
  fi;
  pending = 0;
#endif
  assert(posts <= MOST_POSTS)
}
#endif

/* --- entering the process (process.cpp: enter_process) --------- */
inline enter_process(t) {
  if
  :: process == ENTERED -> skip /* process_entered() */
  :: else ->
#ifndef MUTANT_BLOCK_AFTER_MARK
    signals_blocked[t] = 1; /* SignalsBlocked */
#endif
    do
    :: process == ENTERED -> break
#if defined(VFORK_KILLED) && !defined(MUTANT_WAIT_FOR_ENTERER)
    :: atomic { (process == NEW || (process == ENTERING && enterer_gone)) ->
        /* compare_exchange, or, after a waiter's longest sleep of
           ENTERING, the work again: its thread is gone */
        process = ENTERING; enterer = _pid; enterer_gone = 0 }
#elif defined(VFORK_KILLED)
    :: atomic { process == NEW -> process = ENTERING; enterer = _pid }
#else
    :: atomic { process == NEW -> process = ENTERING } /* compare_exchange */
#endif
#ifdef MUTANT_BLOCK_AFTER_MARK
      signals_blocked[t] = 1;
#endif
      atomic { /* forget_parents_holders */
        if
        :: holder != t -> holder = 0; waiter_bit = 0; hand_off_bit = 0
        :: else -> skip
        fi
      }
      process = ENTERED;
      break
    od;
    signals_blocked[t] = 0
  fi
}

/* --- taking and releasing ------------------------------------------ */
#define FREE (holder == 0 && waiter_bit == 0 && hand_off_bit == 0)
#define AS_SEEN (holder == seen_holder && waiter_bit == seen_waiter_bit && hand_off_bit == seen_hand_off)
#define SEE_AGAIN seen_holder = holder; seen_waiter_bit = waiter_bit; seen_hand_off = hand_off_bit

/* take_lock (enter_process and the compare-and-swap of take_free_lock,
   then take_held_lock where the word was not free), then the output, then
   release_lock (release_lock); for a handler on thread t when
   `handler`. Windows' lock (src/lock/windows.cpp) is the Linux path's
   without the first lock, sleeping with WaitOnAddress, which compares and
   sleeps in one step as the futex does. */
inline report(t, handler) {
#ifdef FOREVER
  trying[t] = !handler;
#endif
#ifdef VFORK_KILLED
  in_report[t] = in_report[t] + (t != 1 || !vforking);
#endif
  enter_process(t);
  took = 0;
  atomic { /* take_free_lock: compare_exchange_strong(0, self) */
    if
    :: FREE -> holder = t; took = 1
    :: else -> SEE_AGAIN
    fi
  }
  if
  :: took -> skip
#ifdef MUTANT_WHOLE_WORD_REENTRY
  :: !took && seen_holder == t && seen_waiter_bit == 0 && seen_hand_off == 0 -> skip
  :: !took && !(seen_holder == t && seen_waiter_bit == 0 && seen_hand_off == 0) ->
#else
  :: !took && seen_holder == t -> /* take_held_lock: (seen & kHolderMask) == self */
#ifdef VFORK_KILLED
    if
    :: !handler && in_report[t] == 1 -> took = 1 /* left_own_call */
    :: else -> skip
    fi
#else
    skip
#endif
  :: !took && seen_holder != t ->
#endif
    assert(!handler || holder != t); /* never waits for its own thread */
    /* wait_for_lock: taken_by_spinning, a bounded number of looks, which
       take only a free word */
    do
    :: atomic { FREE -> holder = t; took = 1 }; break
    :: break
    od;
    if
    :: took -> skip
    :: else ->
      woken = 0;
#ifdef FORK_IN_WAIT
      waiting[t] = !handler;
#endif
      enter_process(t); /* enter_process_if_new, before the first sleep */
      atomic { SEE_AGAIN }
      do
      :: seen_holder == 0 || seen_holder == HANDED_OFF ->
        atomic { /* compare_exchange_weak(seen, self | kWaiterBit) */
          if
          :: AS_SEEN ->
#if defined(MUTANT_TAKE_DROPS_WAITER_BIT)
            waiter_bit = 0;
#elif defined(MUTANT_HAND_OFF)
            waiter_bit = (seen_holder != HANDED_OFF);
#else
            waiter_bit = 1;
#endif
            holder = t; hand_off_bit = 0; break
          :: else -> SEE_AGAIN
          fi
        }
      :: seen_holder != 0 && seen_holder != HANDED_OFF ->
        atomic { /* the waiter_bit, and the asking once woken: compare_exchange */
          if
          :: seen_waiter_bit && (seen_hand_off || !woken) -> cas_ok = 1
          :: else ->
            if
            :: AS_SEEN -> waiter_bit = 1; hand_off_bit = (hand_off_bit || woken);
              SEE_AGAIN; cas_ok = 1
            :: else -> SEE_AGAIN; cas_ok = 0
            fi
          fi
        }
        if
        :: cas_ok -> sleep_on_word(SLOT(t, handler), seen_holder, 1, seen_hand_off);
#ifdef VFORK_KILLED
          /* the word as it was left, and the holder gone: taken from it */
          atomic {
            if
            :: ran_out && holder == seen_holder && waiter_bit && hand_off_bit == seen_hand_off &&
#ifndef MUTANT_NO_LEFT_HOLDER
               LEFT(holder)
#else
               0
#endif
               -> holder = t; waiter_bit = 1; hand_off_bit = 0; cas_ok = 0
            :: else -> skip
            fi
          }
          if
          :: !cas_ok -> break
          :: else -> skip
          fi;
#endif
#ifdef LEAVER
          if
          :: !handler && t == LEAVER -> goto left /* jumped out, or cancelled */
          :: else -> skip
          fi;
#endif
          woken = 1;
#ifndef MUTANT_MARK_ONCE
          enter_process(t); /* and after each sleep */
#endif
          atomic { SEE_AGAIN }
        :: else -> skip
        fi
      od;
#ifdef FORK_IN_WAIT
      waiting[t] = 0;
#endif
      took = 1
    fi
  fi;

  /* the output: under the lock, or the handler's within its thread's */
  atomic {
    if
    :: handler -> handler_in_output = 1
    :: else -> in_output[t] = 1
#ifdef FOREVER
      ; trying[t] = 0
#endif
    fi;
    assert((in_output[1] || handler_in_output) + in_output[2]
#if THREADS > 2
           + in_output[3]
#endif
           <= 1)
  }
  if
  :: handler -> handler_in_output = 0
  :: else -> in_output[t] = 0
  fi;

  if
  :: took -> /* release_lock: the exchange, then wake one where the waiter bit was set */
#ifdef MUTANT_CLEAR_BEFORE_READ
    atomic { holder = 0; waiter_bit = 0; hand_off_bit = 0 };
    was_waiter_bit = waiter_bit;
    was_hand_off = hand_off_bit;
#else
    atomic { was_waiter_bit = waiter_bit; was_hand_off = hand_off_bit; holder = 0; waiter_bit = 0; hand_off_bit = 0 };
#endif
    if
    :: was_waiter_bit ->
      if
      :: was_hand_off -> /* hand off, unless taken since */
        atomic {
          if
          :: FREE -> holder = HANDED_OFF; waiter_bit = 1
          :: else -> skip
          fi
        }
      :: else -> skip
      fi;
      wake_one()
    :: else -> skip
    fi
  :: else -> skip
  fi;
#ifdef VFORK_KILLED
  in_report[t] = in_report[t] - (t != 1 || !vforking);
#endif
  /* what the call saw is gone once it returns */
  atomic {
    took = 0; seen_holder = 0; seen_waiter_bit = 0; seen_hand_off = 0; cas_ok = 0;
    was_waiter_bit = 0; was_hand_off = 0; woken = 0
  }
}

/* A thread's work: ROUNDS reports, or reports for ever. */
#ifdef FOREVER
#define WORK(t) \
progress: \
  do \
  :: report(t, 0) \
  od
#else
#define WORK(t) \
  do \
  :: round < ROUNDS -> report(t, 0); round++ \
  :: round == ROUNDS -> break \
  od
#endif

/* Thread 1, which stops while its handler runs. */
proctype First() provided (!in_handler) {
  bit took, seen_waiter_bit, seen_hand_off, cas_ok, was_waiter_bit, was_hand_off, woken, ran_out;
  byte seen_holder, pending;
  byte round = 0;
  started[1] = 1;
#ifdef VFORK_KILLED
  atomic { vforking = 1; in_handler = 1 } /* vfork: stops until the child is gone */
  round = ROUNDS - FIRST_ROUNDS; /* its own reports once the child is gone */
#endif
  WORK(1);
left:
  finished[1] = 1
}

#ifdef FORK_IN_WAIT
/* A handler on thread 1 that makes a child while thread 1 waits, and
   returns there: the other threads are gone (they stop, and what they held
   or wrote is their parent's), and the process waiter_bit is new. Thread 1's
   sleep returns (EINTR), and its report must end in the child. */
ltl child_reports { [] (forked -> <> finished[1]) }

proctype Forker() {
end:
  atomic {
    waiting[1] && !forked ->
    forked = 1;
    process = NEW;
    in_output[2] = 0;
#if THREADS > 2
    in_output[3] = 0;
#endif
    asleep[1] = 0;
    interrupted[1] = 1
  }
}

proctype Thread(byte t) provided (!forked) {
#else
proctype Thread(byte t) {
#endif
  bit took, seen_waiter_bit, seen_hand_off, cas_ok, was_waiter_bit, was_hand_off, woken, ran_out;
  byte seen_holder, pending;
  byte round = 0;
  started[t] = 1;
  WORK(t);
left:
  finished[t] = 1
}

/* A signal that lands on thread 1 at any point of its work, unless its
   signals are blocked: the thread stops until the handler returns, and a
   wait it was in returns (EINTR). */
proctype Handler() {
  bit took, seen_waiter_bit, seen_hand_off, cas_ok, was_waiter_bit, was_hand_off, woken, ran_out;
  byte seen_holder, pending;
end:
  atomic {
    started[1] && !finished[1] && !signals_blocked[1] ->
    in_handler = 1;
    asleep[1] = 0;
    interrupted[1] = 1
  }
  report(1, 1);
left:
  interrupted[1] = 0;
  in_handler = 0
}

#ifdef VFORK_KILLED
/* The child of thread 1's vfork: thread 1's memory and number, thread 1
   stopped meanwhile (in_handler). Killed at any point, it leaves what it
   held; thread 1 then goes on. */
proctype VforkChild() {
  bit took, seen_waiter_bit, seen_hand_off, cas_ok, was_waiter_bit, was_hand_off, woken, ran_out;
  byte seen_holder, pending;
  vforking;
  { report(1, 1) } unless { kill_child };
  atomic { enterer_gone = (process == ENTERING && enterer == _pid); handler_in_output = 0; asleep[0] = 0; vforking = 0; in_handler = 0 }
}

proctype Killer() {
end:
  atomic { vforking -> kill_child = 1 }
}
#endif

init {
  atomic {
    /* A fresh process, or a child whose parent's thread held the stream,
       with or without sleepers. */
    if
    :: skip
    :: holder = GHOST
    :: holder = GHOST; waiter_bit = 1
    fi;
    run First();
    run Thread(2);
#if THREADS > 2
    run Thread(3);
#endif
#if defined(FORK_IN_WAIT)
    run Forker()
#elif defined(VFORK_KILLED)
    run VforkChild();
    run Killer()
#elif !defined(NO_HANDLER)
    run Handler()
#endif
  }
}
