// Stands in for write(2) in a test program: the library's writes to one
// descriptor are counted and can be cut short or made to fail; every other
// write goes straight to the system.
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
  // When not zero, every call fails with this errno.
  int error = 0;
  // Every call returns 0, writing nothing.
  bool stalls = false;
  // The sizes that calls asked to write, in order.
  std::vector<std::size_t> requested;
};

// Puts the hook in place until the next call with nullptr.
void set_write_hook(WriteHook *hook);

#endif // TAV_TESTS_WRITE_HOOK_H
