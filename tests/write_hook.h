// SPDX-License-Identifier: MIT
// Stands in for write(2) and poll(2) in a test program: the library's writes
// to one descriptor are counted and can be cut short, made to fail or made
// to find the descriptor full, and its waits for that descriptor counted and
// made to fail; every other call goes straight to the system.
#ifndef TAV_TESTS_WRITE_HOOK_H
#define TAV_TESTS_WRITE_HOOK_H

#include <cstddef>
#include <vector>

struct WriteHook {
  int descriptor = -1;
  // Each call writes at most this many bytes.
  std::size_t most_per_call = static_cast<std::size_t>(-1);
  // Calls with these numbers (from 0) fail with EINTR, writing nothing.
  std::vector<int> interrupted;
  // When not zero, every call from the one with this number on fails with
  // this errno.
  int error = 0;
  int error_from = 0;
  // Every call returns 0, writing nothing.
  bool stalls = false;
  // Every call takes all it is given, sending nothing on to the system.
  bool swallows = false;
  // Calls with these numbers fail with EAGAIN, as on a full non-blocking
  // descriptor.
  std::vector<int> would_block;
  // The sizes that calls asked to write, in order.
  std::vector<std::size_t> requested;

  // Waits for the descriptor to take more output.
  int polls = 0;
  // This many waits, the first ones, fail with EINTR.
  int interrupted_polls = 0;
  // When not zero, every wait after those fails with this errno.
  int poll_error = 0;
};

// Puts the hook in place until the next call with nullptr.
void set_write_hook(WriteHook *hook);

#endif // TAV_TESTS_WRITE_HOOK_H
