// SPDX-License-Identifier: MIT
// The model of the library's thread-local variables, which signal handlers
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
#ifndef TAV_SRC_THREAD_STORAGE_H
#define TAV_SRC_THREAD_STORAGE_H

#if defined(TAV_TLS_INITIAL_EXEC)
#define TAV_THREAD_STORAGE __attribute__((tls_model("initial-exec")))
#else
#define TAV_THREAD_STORAGE
#endif

#endif // TAV_SRC_THREAD_STORAGE_H
