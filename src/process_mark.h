// SPDX-License-Identifier: MIT
// A mark that is zero until this process has first taken a stream's lock.
// Where the system can, it lives on a page advised MADV_WIPEONFORK, which
// the kernel zeroes in every child process however the child was made
// (fork, _Fork, clone, the fork system call), so that a child's first lock
// finds out it is one and forgets what its parent's threads held. Until the
// page is mapped, and where no page can be zeroed, the mark is a plain
// object's: then children of fork alone forget, through fork's handler.
#ifndef TAV_SRC_PROCESS_MARK_H
#define TAV_SRC_PROCESS_MARK_H

#include <atomic>
#include <cstdint>

namespace tav {

using ProcessMark = std::atomic<std::uint32_t>;

extern std::atomic<ProcessMark *> process_mark;

// The mark to use from here on, mapping its page on the first call.
ProcessMark *mapped_process_mark();

} // namespace tav

#endif // TAV_SRC_PROCESS_MARK_H
