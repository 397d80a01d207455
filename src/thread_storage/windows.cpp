// SPDX-License-Identifier: MIT
// A thread's variables on Windows: one block each, from the process heap,
// in a fiber-local slot whose callback frees it when the thread ends.
#include "thread_storage/thread_storage.h"

#include <windows.h>

namespace tav {

namespace {
void NTAPI free_block(void *block) {
  if (block != nullptr) {
    (void)HeapFree(GetProcessHeap(), 0, block);
  }
}

// The slots made, freed as the library is unloaded, so that no callback
// of a library gone is left for the threads that live on.
constexpr int kMostSlots = 4;
std::atomic<DWORD> slots_made[kMostSlots] = {
    FLS_OUT_OF_INDEXES, FLS_OUT_OF_INDEXES, FLS_OUT_OF_INDEXES,
    FLS_OUT_OF_INDEXES};

DWORD made_slot(std::atomic<unsigned long> &slot) {
  DWORD made = FlsAlloc(free_block);
  unsigned long first = ~0UL;
  if (made == FLS_OUT_OF_INDEXES ||
      !slot.compare_exchange_strong(first, made, std::memory_order_acq_rel)) {
    (void)FlsFree(made); // none to be had, or another thread made it first
    return static_cast<DWORD>(first);
  }
  for (std::atomic<DWORD> &kept : slots_made) {
    DWORD none = FLS_OUT_OF_INDEXES;
    if (kept.compare_exchange_strong(none, made)) {
      break;
    }
  }
  return made;
}

__attribute__((destructor)) void free_slots() {
  for (std::atomic<DWORD> &kept : slots_made) {
    const DWORD made = kept.exchange(FLS_OUT_OF_INDEXES);
    if (made != FLS_OUT_OF_INDEXES) {
      (void)FlsFree(made);
    }
  }
}
} // namespace

void *thread_block(std::atomic<unsigned long> &slot, std::size_t size,
                   void *spare) {
  DWORD index = static_cast<DWORD>(slot.load(std::memory_order_acquire));
  if (index == FLS_OUT_OF_INDEXES) {
    index = made_slot(slot);
    if (index == FLS_OUT_OF_INDEXES) {
      return spare;
    }
  }
  void *block = FlsGetValue(index);
  if (block == nullptr) {
    block = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size);
    if (block == nullptr || FlsSetValue(index, block) == FALSE) {
      free_block(block);
      return spare;
    }
  }
  return block;
}

} // namespace tav
