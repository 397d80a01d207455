// SPDX-License-Identifier: MIT
// A process makes the streams its own at its first lock, marking itself as
// at it and then as done. A child of vfork shares its parent's memory and
// mark: one killed between the two leaves the parent's mark "being made"
// for good. This program's library is a static copy, so that the test can
// leave the mark as such a child does.
#include <tav/stdio.h>

#include <cerrno>
#include <string>

#include "hazard.h"
#include "lock/process.h"

namespace {

// Gives 0 where a report after the mark was left half set came out.
int report_after_mark_left_half_set() {
  {
    const NullStderr quiet;
    errno = ENOENT;
    _TAV_perror("first");
  }
  tav::ProcessMark *mark = tav::process_mark.load();
  const std::uint32_t entered = mark->load();
  if (entered == 0) {
    return 20;
  }
  // As the child leaves it: the value of a process being entered.
  mark->store(entered | tav::kEntering);
  StderrCapture capture;
  errno = ENOENT;
  _TAV_perror("after");
  if (capture.finish() != "after:No such file or directory\n") {
    return 21;
  }
  return mark->load() == entered ? 0 : 22;
}

// The waiting thread has its signals blocked, so its own alarm cannot end
// it: in_child's parent kills it after half a minute.
TEST(ProcessMark, LeftHalfSetByAKilledChildIsFinishedByTheParent) {
  const int status = in_child(report_after_mark_left_half_set, 20);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "killed: the report waited for ever; exit status "
      << (WIFEXITED(status) ? WEXITSTATUS(status) : -1)
      << " (20: no mark, 21: the report was lost, 22: the mark was not "
         "set)";
}

} // namespace
