// SPDX-License-Identifier: MIT
// Where there is fork (the POSIX hosts): a mark that says whether this
// process has made the streams its own, and the threads' ends. A process
// made from another (by fork, _Fork, clone or the fork system call)
// starts with a copy of its parent's memory, and a stream there may be held
// by a parent's thread that does not exist here and will never let it go.
// Before its first lock, a process forgets every holder but the calling
// thread itself (a signal handler may have made the child in the middle of
// that thread's own call).
//
// Where the system can, the mark lives on a page advised MADV_WIPEONFORK,
// which the kernel zeroes in every child however it was made; checking it
// is one load. Where no page can be zeroed (an old kernel, a sandbox that
// denies madvise), the mark holds the process id of the process that has
// made the streams its own, and each lock asks for the process id: dearer.
// A child that finds its parent's id there with no fork handler run may
// share its parent's memory (vfork), so it changes neither the mark nor a
// holder until the holder has been stuck for a waiter's longest sleep.
#ifndef TAV_SRC_LOCK_PROCESS_H
#define TAV_SRC_LOCK_PROCESS_H

#include <atomic>
#include <cstdint>

namespace tav {

using ProcessMark = std::atomic<std::uint32_t>;

// What a zeroed page holds once its process has made the streams its own.
// Process ids stay below it.
constexpr std::uint32_t kMarkedHere = 0x7FFFFFFFU;
// Set beside the value a mark will take while one thread of the process
// makes the streams its own.
constexpr std::uint32_t kEntering = 0x80000000U;

// The library's own: read as a plain address, with no lookup in the
// table of shared symbols, on every take of the lock.
extern std::atomic<ProcessMark *> process_mark
    __attribute__((visibility("hidden")));

// Makes the streams this process's own, at most once per process; the lock
// calls it while the mark does not say so.
void enter_process();

inline bool process_entered() {
  return process_mark.load(std::memory_order_acquire)
             ->load(std::memory_order_acquire) == kMarkedHere;
}

} // namespace tav

#endif // TAV_SRC_LOCK_PROCESS_H
