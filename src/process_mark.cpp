// SPDX-License-Identifier: MIT
#include "process_mark.h"

#include <cerrno>

#include <sys/mman.h>

namespace tav {

namespace {
// Chooses the process's mark once: the pointer starts at a placeholder, then one compare-and-swap
// moves it to a fork-wiped page, or to kept_mark where none can be had. Later calls return that
// choice.
ProcessMark unmapped_mark{0};
ProcessMark kept_mark{0};
} // namespace

std::atomic<ProcessMark *> process_mark{&unmapped_mark};

ProcessMark *mapped_process_mark() {
  ProcessMark *mark = process_mark.load(std::memory_order_acquire);
  if (mark != &unmapped_mark) {
    return mark;
  }
  mark = &kept_mark;
#ifdef MADV_WIPEONFORK
  // mmap, madvise and munmap may set errno, which the caller must find unchanged.
  const int saved = errno;
  void *page = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page != MAP_FAILED) {
    if (::madvise(page, 4096, MADV_WIPEONFORK) == 0) {
      mark = static_cast<ProcessMark *>(page);
    } else {
      ::munmap(page, 4096);
    }
  }
  errno = saved;
#endif
  ProcessMark *expected = &unmapped_mark;
  if (!process_mark.compare_exchange_strong(expected, mark,
                                            std::memory_order_acq_rel)) {
    // Another thread, or a signal handler, mapped one first.
    if (mark != &kept_mark) {
      const int saved_again = errno;
      ::munmap(mark, 4096);
      errno = saved_again;
    }
    // The failed exchange left the winner's pointer in expected, so racing callers all share one
    // mark.
    return expected;
  }
  return mark;
}

} // namespace tav
