// SPDX-License-Identifier: MIT
// The library's variables of each thread's own, which signal handlers
// read: reaching them must never call into the loader in a way that takes
// memory or a lock.
//
// glibc gives a dynamically loaded object's thread-local block to a thread
// at its first access, with malloc, so a handler's first access could land
// inside malloc. Its initial-exec model is a plain offset from the thread
// pointer, and glibc loads such an object with dlopen too, from the room
// it keeps for them (the library takes 390 bytes of it). musl does not
// load an object with initial-exec variables at run time, and needs none:
// it makes every thread's block for an object as the object is loaded, so
// the default model's access takes no memory and no lock.
//
// mingw-w64's thread-local variables are winpthreads' keys, reached
// through libgcc, so that a program that links the static library would
// need winpthreads' DLL: on Windows a thread's variable is a block of its
// own, made at its first use and freed at its end, found through a
// fiber-local slot (thread_storage/windows.cpp).
#ifndef TAV_SRC_THREAD_STORAGE_THREAD_STORAGE_H
#define TAV_SRC_THREAD_STORAGE_THREAD_STORAGE_H

#include <cstddef>

#if defined(TAV_TLS_INITIAL_EXEC)
#define TAV_THREAD_STORAGE __attribute__((tls_model("initial-exec")))
#else
#define TAV_THREAD_STORAGE
#endif

#if defined(_WIN32)
#include <atomic>
#endif

namespace tav {

#if defined(_WIN32)
// The calling thread's block of `size` zero bytes for the variable whose
// slot is `slot`; `spare` where none could be had.
void *thread_block(std::atomic<unsigned long> &slot, std::size_t size,
                   void *spare);

template <typename T, typename Tag> T &thread_variable() {
  static std::atomic<unsigned long> slot{~0UL};
  static T spare;
  return *static_cast<T *>(thread_block(slot, sizeof(T), &spare));
}
#else
// The calling thread's T named by Tag, zero at the thread's start.
template <typename T, typename Tag> inline T &thread_variable() {
  // Written through the reference it gives.
  // cppcheck-suppress unassignedVariable
  static thread_local T value TAV_THREAD_STORAGE;
  return value;
}
#endif

} // namespace tav

#endif // TAV_SRC_THREAD_STORAGE_THREAD_STORAGE_H
