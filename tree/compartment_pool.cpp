#include "tree/compartment_pool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr size_t kChunkBytes = 256 * 1024;

// Appends p to a table that grows by doubling; false when memory is out.
template <class Count>
bool Append(char**& table, Count& count, char* p) {
  if (count == 0 || (count >= 16 && (count & (count - 1)) == 0)) {  // full
    const size_t room = count == 0 ? 16 : 2 * static_cast<size_t>(count);
    void* grown = std::realloc(table, room * sizeof(char*));
    if (grown == nullptr) return false;
    table = static_cast<char**>(grown);
  }
  table[count++] = p;
  return true;
}

// A pooled connection block of this many bytes takes this many: room for
// the free-list link, a multiple of 4.
size_t PooledBytes(size_t bytes) {
  bytes = bytes < sizeof(void*) ? sizeof(void*) : bytes;
  return (bytes + 3) & ~static_cast<size_t>(3);
}

}  // namespace

void* CompartmentPool::Allocate(size_t bytes) {
  if (slotBytes_ == 0) slotBytes_ = (bytes + 7) & ~static_cast<size_t>(7);
  if (bytes > slotBytes_) return nullptr;
  uint32_t handle = freeSlot_;
  if (handle != kNull) {
    char* slot = SlotAddress(handle);
    POOL_UNPOISON(slot, slotBytes_);
    std::memcpy(&freeSlot_, slot, sizeof(freeSlot_));
  } else {
    // Handles below kForeign: at most 2^31 slots.
    if (used_ >= kForeign) return nullptr;
    if ((used_ >> kSlabShift) >= slabCount_) {
      char* slab = static_cast<char*>(std::malloc(slotBytes_ << kSlabShift));
      if (slab == nullptr) return nullptr;
      if (!Append(slabs_, slabCount_, slab)) {
        std::free(slab);
        return nullptr;
      }
      POOL_POISON(slab, slotBytes_ << kSlabShift);
    }
    handle = used_++;
    POOL_UNPOISON(SlotAddress(handle), slotBytes_);
  }
  pending_ = SlotAddress(handle);
  pendingHandle_ = handle;
  return pending_;
}

uint32_t CompartmentPool::Adopt(Compartment* self) {
  // The slot stays pending until the next allocation, so that it goes back
  // to the slab should the constructor throw after this.
  if (self == pending_) return pendingHandle_;
  uint32_t index;
  if (!freeForeign_.empty()) {
    index = freeForeign_.back();
    freeForeign_.pop_back();
    foreign_[index] = self;
  } else {
    index = static_cast<uint32_t>(foreign_.size());
    if (index >= kForeign - 1) {
      std::fputs("Cant malloc compartment, quit!!!\n", stderr);
      std::exit(1);
    }
    foreign_.push_back(self);
  }
  return index | kForeign;
}

void CompartmentPool::Leave(Compartment* self, uint32_t handle) {
  if (handle >= kForeign && handle != kNull) {
    foreign_[handle & ~kForeign] = nullptr;
    freeForeign_.push_back(handle & ~kForeign);
  }
  leaving_ = self;
  leavingHandle_ = handle;
}

bool CompartmentPool::Release(void* slot) {
  uint32_t handle = kNull;
  if (slot == leaving_) {
    handle = leavingHandle_;
  } else if (slot == pending_) {
    handle = pendingHandle_;  // its constructor threw
  }
  pending_ = nullptr;
  leaving_ = nullptr;
  if (handle >= kForeign) return false;
  char* at = SlotAddress(handle);
  std::memcpy(at, &freeSlot_, sizeof(freeSlot_));
  freeSlot_ = handle;
  POOL_POISON(at, slotBytes_);
  return true;
}

void* ConnectionArena::Allocate(size_t bytes) {
  if (bytes > kPooledBytes) return std::malloc(bytes);
  bytes = PooledBytes(bytes);
  void*& head = free_[bytes / 4];
  void* block = head;
  if (block != nullptr) {
    POOL_UNPOISON(block, bytes);
    std::memcpy(&head, block, sizeof(void*));
    return block;
  }
  if (chunkLeft_ < bytes) {
    char* fresh = static_cast<char*>(std::malloc(kChunkBytes));
    if (fresh == nullptr) return nullptr;
    if (!Append(chunks_, chunkCount_, fresh)) {
      std::free(fresh);
      return nullptr;
    }
    chunk_ = fresh;
    chunkLeft_ = kChunkBytes;
    POOL_POISON(chunk_, kChunkBytes);
  }
  block = chunk_;
  chunk_ += bytes;
  chunkLeft_ -= bytes;
  POOL_UNPOISON(block, bytes);
  return block;
}

void ConnectionArena::Release(void* block, size_t bytes) {
  if (block == nullptr) return;
  if (bytes > kPooledBytes) {
    std::free(block);
    return;
  }
  bytes = PooledBytes(bytes);
  void*& head = free_[bytes / 4];
  std::memcpy(block, &head, sizeof(void*));
  head = block;
  POOL_POISON(block, bytes);
}
