/* SPDX-License-Identifier: MIT */
/* A crash handler: on a fatal signal, one line that says what happened and
   one of the program's own, written from the handler on a stack of its own
   (a stack overflow leaves none), then death by the same signal, so that
   the parent and the shell see it and a core is dumped as it would be.

     $ crash_handler
     crash_handler: Segmentation fault, SEGV_MAPERR (address not mapped to
     object), address 0x10
     crash_handler: SIGSEGV after 3 records, in process 4242
     Segmentation fault (core dumped)

   (The first line is one line.) With an argument it aborts instead:
   "Aborted, SI_TKILL (sent by tkill or tgkill), pid 4242, uid 1000". */
#define _XOPEN_SOURCE 700

#include <tav/signal.h>
#include <tav/stdio.h>

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static volatile sig_atomic_t records_done;

static void on_crash(int signal, siginfo_t *info, void *context) {
  (void)context;
  _TAV_psiginfo(info, "crash_handler");
  _TAV_fprintf(&_TAV_stderr_,
               "crash_handler: %s after %d records, in process %ld\n",
               _TAV_signame(signal), (int)records_done, (long)getpid());
  /* SA_RESETHAND has put the default action back: the signal, blocked
     until the handler returns, then ends the process. A fault would come
     again by itself; a sent signal needs sending. */
  raise(signal);
}

static int install(void) {
  static const int fatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
  /* The kernel's frame for the signal (SIGSTKSZ covers it), and the 6 KiB
     that tav's calls need beyond it. */
  const size_t size = SIGSTKSZ + 6 * 1024;
  struct sigaction action;
  stack_t stack;
  size_t i;
  memset(&stack, 0, sizeof stack);
  stack.ss_sp = malloc(size);
  stack.ss_size = size;
  if (stack.ss_sp == NULL || sigaltstack(&stack, NULL) != 0) {
    return -1;
  }
  memset(&action, 0, sizeof action);
  action.sa_sigaction = on_crash;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (i = 0; i < sizeof fatal / sizeof fatal[0]; ++i) {
    if (sigaction(fatal[i], &action, NULL) != 0) {
      return -1;
    }
  }
  return 0;
}

/* Where the program goes wrong: a pointer that points nowhere. */
static int *volatile record = (int *)0x10;

int main(int argc, char **argv) {
  (void)argv;
  if (install() != 0) {
    _TAV_perror("crash_handler: install");
    return EXIT_FAILURE;
  }
  records_done = 3;
  if (argc > 1) {
    abort();
  }
  *record = 1;
  return EXIT_SUCCESS;
}
