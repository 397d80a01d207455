// SPDX-License-Identifier: MIT
// The stream's lock where there is one thread and no signal or fork
// (WebAssembly with WASI): no other call can come between a call's writes,
// so the lock takes nothing and the word stays 0.
#ifndef TAV_SRC_LOCK_WASI_H
#define TAV_SRC_LOCK_WASI_H

#include <atomic>
#include <cstdint>

namespace tav {
using LockWord = std::atomic<std::uint32_t>;
struct alignas(8) StreamLock {
  LockWord word;
  std::atomic<std::uintptr_t> frame;
};

inline void ready_to_take() {}
inline bool take_lock(StreamLock & /*lock*/, const void * /*local*/) {
  return false;
}
inline bool take_free_lock(StreamLock & /*lock*/, const void * /*local*/) {
  return false;
}
inline void release_lock(StreamLock & /*lock*/) {}
} // namespace tav

#endif // TAV_SRC_LOCK_WASI_H
