// SPDX-License-Identifier: MIT
// Signal descriptions of the library's own, in English, for the hosts
// whose C library has no strsignal of its own to call (Windows; WASI,
// where it is in an emulation library of its own): the words glibc gives,
// for each signal the host's <signal.h> defines.
#include "messages/messages.h"

#include <algorithm>
#include <iterator>

#include <signal.h>

namespace tav::messages {

const char *signal_text(int signal, Scratch & /*scratch*/) {
  struct Text {
    int signal;
    const char *text;
  };
  static constexpr Text kTexts[] = {
#ifdef SIGHUP
      {SIGHUP, "Hangup"},
#endif
      {SIGINT, "Interrupt"},
#ifdef SIGQUIT
      {SIGQUIT, "Quit"},
#endif
      {SIGILL, "Illegal instruction"},
#ifdef SIGTRAP
      {SIGTRAP, "Trace/breakpoint trap"},
#endif
      {SIGABRT, "Aborted"},
#ifdef SIGABRT_COMPAT
      {SIGABRT_COMPAT, "Aborted"},
#endif
#ifdef SIGBUS
      {SIGBUS, "Bus error"},
#endif
      {SIGFPE, "Floating point exception"},
#ifdef SIGKILL
      {SIGKILL, "Killed"},
      {SIGUSR1, "User defined signal 1"},
#endif
      {SIGSEGV, "Segmentation fault"},
#ifdef SIGUSR2
      {SIGUSR2, "User defined signal 2"},
      {SIGPIPE, "Broken pipe"},
      {SIGALRM, "Alarm clock"},
#endif
      {SIGTERM, "Terminated"},
#ifdef SIGSTKFLT
      {SIGSTKFLT, "Stack fault"},
#endif
#ifdef SIGCHLD
      {SIGCHLD, "Child exited"},
      {SIGCONT, "Continued"},
      {SIGSTOP, "Stopped (signal)"},
      {SIGTSTP, "Stopped"},
      {SIGTTIN, "Stopped (tty input)"},
      {SIGTTOU, "Stopped (tty output)"},
      {SIGURG, "Urgent I/O condition"},
      {SIGXCPU, "CPU time limit exceeded"},
      {SIGXFSZ, "File size limit exceeded"},
      {SIGVTALRM, "Virtual timer expired"},
      {SIGPROF, "Profiling timer expired"},
      {SIGWINCH, "Window changed"},
      {SIGIO, "I/O possible"},
      {SIGPWR, "Power failure"},
      {SIGSYS, "Bad system call"},
#endif
#ifdef SIGBREAK
      {SIGBREAK, "Break"},
#endif
  };
  const Text *found = std::find_if(
      std::begin(kTexts), std::end(kTexts),
      [signal](const Text &text) { return text.signal == signal; });
  return found != std::end(kTexts) ? found->text : nullptr;
}

} // namespace tav::messages
