// SPDX-License-Identifier: MIT
// The codes a siginfo_t's si_code takes, as TAV_SIGNAL_CODE(signal, code,
// meaning), each where the host's <signal.h> defines it: the signal's own
// codes, then those of any signal (signal 0). A host with a code missing
// here fails the codes test, which reads the host's own header.
// clang-format off
#ifdef ILL_ILLOPC
TAV_SIGNAL_CODE(SIGILL, ILL_ILLOPC, "illegal opcode")
#endif
#ifdef ILL_ILLOPN
TAV_SIGNAL_CODE(SIGILL, ILL_ILLOPN, "illegal operand")
#endif
#ifdef ILL_ILLADR
TAV_SIGNAL_CODE(SIGILL, ILL_ILLADR, "illegal addressing mode")
#endif
#ifdef ILL_ILLTRP
TAV_SIGNAL_CODE(SIGILL, ILL_ILLTRP, "illegal trap")
#endif
#ifdef ILL_PRVOPC
TAV_SIGNAL_CODE(SIGILL, ILL_PRVOPC, "privileged opcode")
#endif
#ifdef ILL_PRVREG
TAV_SIGNAL_CODE(SIGILL, ILL_PRVREG, "privileged register")
#endif
#ifdef ILL_COPROC
TAV_SIGNAL_CODE(SIGILL, ILL_COPROC, "coprocessor error")
#endif
#ifdef ILL_BADSTK
TAV_SIGNAL_CODE(SIGILL, ILL_BADSTK, "internal stack error")
#endif
#ifdef ILL_BADIADDR
TAV_SIGNAL_CODE(SIGILL, ILL_BADIADDR, "unimplemented instruction address")
#endif
#ifdef FPE_INTDIV
TAV_SIGNAL_CODE(SIGFPE, FPE_INTDIV, "integer divide by zero")
#endif
#ifdef FPE_INTOVF
TAV_SIGNAL_CODE(SIGFPE, FPE_INTOVF, "integer overflow")
#endif
#ifdef FPE_FLTDIV
TAV_SIGNAL_CODE(SIGFPE, FPE_FLTDIV, "floating-point divide by zero")
#endif
#ifdef FPE_FLTOVF
TAV_SIGNAL_CODE(SIGFPE, FPE_FLTOVF, "floating-point overflow")
#endif
#ifdef FPE_FLTUND
TAV_SIGNAL_CODE(SIGFPE, FPE_FLTUND, "floating-point underflow")
#endif
#ifdef FPE_FLTRES
TAV_SIGNAL_CODE(SIGFPE, FPE_FLTRES, "floating-point inexact result")
#endif
#ifdef FPE_FLTINV
TAV_SIGNAL_CODE(SIGFPE, FPE_FLTINV, "invalid floating-point operation")
#endif
#ifdef FPE_FLTSUB
TAV_SIGNAL_CODE(SIGFPE, FPE_FLTSUB, "subscript out of range")
#endif
#ifdef FPE_FLTUNK
TAV_SIGNAL_CODE(SIGFPE, FPE_FLTUNK, "undiagnosed floating-point exception")
#endif
#ifdef FPE_CONDTRAP
TAV_SIGNAL_CODE(SIGFPE, FPE_CONDTRAP, "trap on condition")
#endif
#ifdef SEGV_MAPERR
TAV_SIGNAL_CODE(SIGSEGV, SEGV_MAPERR, "address not mapped to object")
#endif
#ifdef SEGV_ACCERR
TAV_SIGNAL_CODE(SIGSEGV, SEGV_ACCERR, "invalid permissions for mapped object")
#endif
#ifdef SEGV_BNDERR
TAV_SIGNAL_CODE(SIGSEGV, SEGV_BNDERR, "failed address bound checks")
#endif
#ifdef SEGV_PKUERR
TAV_SIGNAL_CODE(SIGSEGV, SEGV_PKUERR, "access denied by memory protection keys")
#endif
#ifdef SEGV_ACCADI
TAV_SIGNAL_CODE(SIGSEGV, SEGV_ACCADI, "application data integrity not enabled for mapped object")
#endif
#ifdef SEGV_ADIDERR
TAV_SIGNAL_CODE(SIGSEGV, SEGV_ADIDERR, "disrupting application data integrity error")
#endif
#ifdef SEGV_ADIPERR
TAV_SIGNAL_CODE(SIGSEGV, SEGV_ADIPERR, "precise application data integrity exception")
#endif
#ifdef SEGV_MTEAERR
TAV_SIGNAL_CODE(SIGSEGV, SEGV_MTEAERR, "asynchronous memory tag check fault")
#endif
#ifdef SEGV_MTESERR
TAV_SIGNAL_CODE(SIGSEGV, SEGV_MTESERR, "synchronous memory tag check fault")
#endif
#ifdef SEGV_CPERR
TAV_SIGNAL_CODE(SIGSEGV, SEGV_CPERR, "control protection fault")
#endif
#ifdef BUS_ADRALN
TAV_SIGNAL_CODE(SIGBUS, BUS_ADRALN, "invalid address alignment")
#endif
#ifdef BUS_ADRERR
TAV_SIGNAL_CODE(SIGBUS, BUS_ADRERR, "nonexistent physical address")
#endif
#ifdef BUS_OBJERR
TAV_SIGNAL_CODE(SIGBUS, BUS_OBJERR, "object-specific hardware error")
#endif
#ifdef BUS_MCEERR_AR
TAV_SIGNAL_CODE(SIGBUS, BUS_MCEERR_AR, "hardware memory error consumed: action required")
#endif
#ifdef BUS_MCEERR_AO
TAV_SIGNAL_CODE(SIGBUS, BUS_MCEERR_AO, "hardware memory error detected: action optional")
#endif
#ifdef TRAP_BRKPT
TAV_SIGNAL_CODE(SIGTRAP, TRAP_BRKPT, "process breakpoint")
#endif
#ifdef TRAP_TRACE
TAV_SIGNAL_CODE(SIGTRAP, TRAP_TRACE, "process trace trap")
#endif
#ifdef TRAP_BRANCH
TAV_SIGNAL_CODE(SIGTRAP, TRAP_BRANCH, "process taken branch trap")
#endif
#ifdef TRAP_HWBKPT
TAV_SIGNAL_CODE(SIGTRAP, TRAP_HWBKPT, "hardware breakpoint or watchpoint")
#endif
#ifdef TRAP_UNK
TAV_SIGNAL_CODE(SIGTRAP, TRAP_UNK, "undiagnosed trap")
#endif
#ifdef TRAP_PERF
TAV_SIGNAL_CODE(SIGTRAP, TRAP_PERF, "performance event")
#endif
#ifdef CLD_EXITED
TAV_SIGNAL_CODE(SIGCHLD, CLD_EXITED, "child has exited")
#endif
#ifdef CLD_KILLED
TAV_SIGNAL_CODE(SIGCHLD, CLD_KILLED, "child was killed")
#endif
#ifdef CLD_DUMPED
TAV_SIGNAL_CODE(SIGCHLD, CLD_DUMPED, "child terminated abnormally and dumped core")
#endif
#ifdef CLD_TRAPPED
TAV_SIGNAL_CODE(SIGCHLD, CLD_TRAPPED, "traced child has trapped")
#endif
#ifdef CLD_STOPPED
TAV_SIGNAL_CODE(SIGCHLD, CLD_STOPPED, "child has stopped")
#endif
#ifdef CLD_CONTINUED
TAV_SIGNAL_CODE(SIGCHLD, CLD_CONTINUED, "stopped child has continued")
#endif
#ifdef POLL_IN
TAV_SIGNAL_CODE(SIGPOLL, POLL_IN, "data input available")
#endif
#ifdef POLL_OUT
TAV_SIGNAL_CODE(SIGPOLL, POLL_OUT, "output buffers available")
#endif
#ifdef POLL_MSG
TAV_SIGNAL_CODE(SIGPOLL, POLL_MSG, "input message available")
#endif
#ifdef POLL_ERR
TAV_SIGNAL_CODE(SIGPOLL, POLL_ERR, "input or output error")
#endif
#ifdef POLL_PRI
TAV_SIGNAL_CODE(SIGPOLL, POLL_PRI, "high priority input available")
#endif
#ifdef POLL_HUP
TAV_SIGNAL_CODE(SIGPOLL, POLL_HUP, "device disconnected")
#endif
#ifdef SYS_SECCOMP
TAV_SIGNAL_CODE(SIGSYS, SYS_SECCOMP, "system call refused by seccomp")
#endif
#ifdef SYS_USER_DISPATCH
TAV_SIGNAL_CODE(SIGSYS, SYS_USER_DISPATCH, "system call user dispatch")
#endif
#ifdef SI_USER
TAV_SIGNAL_CODE(0, SI_USER, "sent by kill or raise")
#endif
#ifdef SI_QUEUE
TAV_SIGNAL_CODE(0, SI_QUEUE, "sent by sigqueue")
#endif
#ifdef SI_TIMER
TAV_SIGNAL_CODE(0, SI_TIMER, "timer expired")
#endif
#ifdef SI_MESGQ
TAV_SIGNAL_CODE(0, SI_MESGQ, "message arrived on an empty message queue")
#endif
#ifdef SI_ASYNCIO
TAV_SIGNAL_CODE(0, SI_ASYNCIO, "asynchronous input or output completed")
#endif
#ifdef SI_SIGIO
TAV_SIGNAL_CODE(0, SI_SIGIO, "queued SIGIO")
#endif
#ifdef SI_TKILL
TAV_SIGNAL_CODE(0, SI_TKILL, "sent by tkill or tgkill")
#endif
#ifdef SI_DETHREAD
TAV_SIGNAL_CODE(0, SI_DETHREAD, "sent by execve to the other threads")
#endif
#ifdef SI_ASYNCNL
TAV_SIGNAL_CODE(0, SI_ASYNCNL, "asynchronous name lookup completed")
#endif
#ifdef SI_KERNEL
TAV_SIGNAL_CODE(0, SI_KERNEL, "sent by the kernel")
#endif
// clang-format on
