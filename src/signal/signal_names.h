// SPDX-License-Identifier: MIT
// The names of <signal.h>'s signals, as TAV_SIGNAL_NAME(name), each where
// the host's header defines it: Linux's, Windows' and wasi-libc's, and the
// few other POSIX systems have. Where two name one signal, the first here
// is the one given: SIGABRT before SIGIOT and SIGABRT_COMPAT, SIGCHLD
// before SIGCLD, SIGIO before SIGPOLL, SIGSYS before SIGUNUSED. A host
// with a name missing here fails the names test, which reads the host's
// own header. The real-time signals are named apart.
// clang-format off
#ifdef SIGHUP
TAV_SIGNAL_NAME(SIGHUP)
#endif
#ifdef SIGINT
TAV_SIGNAL_NAME(SIGINT)
#endif
#ifdef SIGQUIT
TAV_SIGNAL_NAME(SIGQUIT)
#endif
#ifdef SIGILL
TAV_SIGNAL_NAME(SIGILL)
#endif
#ifdef SIGTRAP
TAV_SIGNAL_NAME(SIGTRAP)
#endif
#ifdef SIGABRT
TAV_SIGNAL_NAME(SIGABRT)
#endif
#ifdef SIGIOT
TAV_SIGNAL_NAME(SIGIOT)
#endif
#ifdef SIGABRT_COMPAT
TAV_SIGNAL_NAME(SIGABRT_COMPAT)
#endif
#ifdef SIGEMT
TAV_SIGNAL_NAME(SIGEMT)
#endif
#ifdef SIGBUS
TAV_SIGNAL_NAME(SIGBUS)
#endif
#ifdef SIGFPE
TAV_SIGNAL_NAME(SIGFPE)
#endif
#ifdef SIGKILL
TAV_SIGNAL_NAME(SIGKILL)
#endif
#ifdef SIGUSR1
TAV_SIGNAL_NAME(SIGUSR1)
#endif
#ifdef SIGSEGV
TAV_SIGNAL_NAME(SIGSEGV)
#endif
#ifdef SIGUSR2
TAV_SIGNAL_NAME(SIGUSR2)
#endif
#ifdef SIGPIPE
TAV_SIGNAL_NAME(SIGPIPE)
#endif
#ifdef SIGALRM
TAV_SIGNAL_NAME(SIGALRM)
#endif
#ifdef SIGTERM
TAV_SIGNAL_NAME(SIGTERM)
#endif
#ifdef SIGSTKFLT
TAV_SIGNAL_NAME(SIGSTKFLT)
#endif
#ifdef SIGCHLD
TAV_SIGNAL_NAME(SIGCHLD)
#endif
#ifdef SIGCLD
TAV_SIGNAL_NAME(SIGCLD)
#endif
#ifdef SIGCONT
TAV_SIGNAL_NAME(SIGCONT)
#endif
#ifdef SIGSTOP
TAV_SIGNAL_NAME(SIGSTOP)
#endif
#ifdef SIGTSTP
TAV_SIGNAL_NAME(SIGTSTP)
#endif
#ifdef SIGTTIN
TAV_SIGNAL_NAME(SIGTTIN)
#endif
#ifdef SIGTTOU
TAV_SIGNAL_NAME(SIGTTOU)
#endif
#ifdef SIGURG
TAV_SIGNAL_NAME(SIGURG)
#endif
#ifdef SIGXCPU
TAV_SIGNAL_NAME(SIGXCPU)
#endif
#ifdef SIGXFSZ
TAV_SIGNAL_NAME(SIGXFSZ)
#endif
#ifdef SIGVTALRM
TAV_SIGNAL_NAME(SIGVTALRM)
#endif
#ifdef SIGPROF
TAV_SIGNAL_NAME(SIGPROF)
#endif
#ifdef SIGWINCH
TAV_SIGNAL_NAME(SIGWINCH)
#endif
#ifdef SIGIO
TAV_SIGNAL_NAME(SIGIO)
#endif
#ifdef SIGPOLL
TAV_SIGNAL_NAME(SIGPOLL)
#endif
#ifdef SIGPWR
TAV_SIGNAL_NAME(SIGPWR)
#endif
#ifdef SIGINFO
TAV_SIGNAL_NAME(SIGINFO)
#endif
#ifdef SIGLOST
TAV_SIGNAL_NAME(SIGLOST)
#endif
#ifdef SIGSYS
TAV_SIGNAL_NAME(SIGSYS)
#endif
#ifdef SIGUNUSED
TAV_SIGNAL_NAME(SIGUNUSED)
#endif
#ifdef SIGBREAK
TAV_SIGNAL_NAME(SIGBREAK)
#endif
// clang-format on
