#include "tree/compartment_pool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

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
  } else if (!returned_.empty()) {
    Run& run = returned_.back();
    handle = run.first++;
    if (run.first == run.end) returned_.pop_back();
    --returnedSlots_;
    POOL_UNPOISON(SlotAddress(handle), slotBytes_);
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

uint32_t CompartmentPool::LinkOf(uint32_t handle) {
  char* slot = SlotAddress(handle);
  uint32_t next;
  POOL_UNPOISON(slot, sizeof(next));
  std::memcpy(&next, slot, sizeof(next));
  POOL_POISON(slot, sizeof(next));
  return next;
}

void CompartmentPool::SetLink(uint32_t handle, uint32_t next) {
  char* slot = SlotAddress(handle);
  POOL_UNPOISON(slot, sizeof(next));
  std::memcpy(slot, &next, sizeof(next));
  POOL_POISON(slot, sizeof(next));
}

size_t CompartmentPool::FreeSlots() {
  size_t n = returnedSlots_;
  for (uint32_t h = freeSlot_; h != kNull; h = LinkOf(h)) ++n;
  return n;
}

size_t CompartmentPool::ReturnFreePages() {
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (used_ == 0 || pageSize <= 0) return 0;
  const uintptr_t page = static_cast<uintptr_t>(pageSize);
  // Per slot given out: 1 free, 2 free and touching a page to hand back.
  uint8_t* state = static_cast<uint8_t*>(std::calloc(used_, 1));
  if (state == nullptr) return 0;  // nothing handed back, nothing lost
  for (uint32_t h = freeSlot_; h != kNull; h = LinkOf(h)) state[h] = 1;
  for (const Run& r : returned_)
    for (uint32_t h = r.first; h < r.end; ++h) state[h] = 1;

  // Calls visit(from, to, slab) for each run of pages wholly inside a slab on
  // which every slot given out is free.
  const uintptr_t slabBytes = static_cast<uintptr_t>(slotBytes_) << kSlabShift;
  const uint32_t slabsUsed = ((used_ - 1) >> kSlabShift) + 1;
  auto slotAt = [](uintptr_t base, uint32_t slab, uintptr_t byte) {
    return (slab << kSlabShift) + static_cast<uint32_t>((byte - base) / slotBytes_);
  };
  auto forEachRun = [&](auto visit) {
    for (uint32_t s = 0; s < slabsUsed; ++s) {
      const uintptr_t base = reinterpret_cast<uintptr_t>(slabs_[s]);
      uintptr_t from = (base + page - 1) / page * page;
      uintptr_t p = from;
      for (; p + page <= base + slabBytes; p += page) {
        bool allFree = true;
        for (uint32_t h = slotAt(base, s, p); h <= slotAt(base, s, p + page - 1) && h < used_; ++h)
          if (state[h] == 0) {
            allFree = false;
            break;
          }
        if (!allFree) {
          if (from != p) visit(base, s, from, p);
          from = p + page;
        }
      }
      if (from != p) visit(base, s, from, p);
    }
  };
  forEachRun([&](uintptr_t base, uint32_t s, uintptr_t from, uintptr_t to) {
    for (uint32_t h = slotAt(base, s, from); h <= slotAt(base, s, to - 1) && h < used_; ++h)
      state[h] = 2;
  });
  size_t runs = 0;
  for (uint32_t h = 0; h < used_; ++h) runs += state[h] == 2 && (h == 0 || state[h - 1] != 2);
  std::vector<Run> held;
  try {
    held.reserve(runs);
  } catch (const std::bad_alloc&) {
    std::free(state);
    return 0;
  }

  // The free list keeps its order without the slots on those pages, whose
  // links are read before the pages go; one held back earlier whose pages
  // are all kept now joins it at the end.
  uint32_t last = kNull;
  auto keep = [&last](uint32_t h) {
    if (last == kNull)
      freeSlot_ = h;
    else
      SetLink(last, h);
    last = h;
  };
  for (uint32_t h = freeSlot_, next; h != kNull; h = next) {
    next = LinkOf(h);
    if (state[h] == 1) keep(h);
  }
  for (const Run& r : returned_)
    for (uint32_t h = r.first; h < r.end; ++h)
      if (state[h] == 1) keep(h);
  if (last == kNull)
    freeSlot_ = kNull;
  else
    SetLink(last, kNull);

  // A page the system keeps after all costs memory, not slots: those are
  // given out from the runs either way.
  size_t handedBack = 0;
  forEachRun([&](uintptr_t, uint32_t, uintptr_t from, uintptr_t to) {
    if (madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) == 0)
      handedBack += to - from;
  });
  returnedSlots_ = 0;
  for (uint32_t h = 0; h < used_;) {
    if (state[h] != 2) {
      ++h;
      continue;
    }
    const uint32_t first = h;
    while (h < used_ && state[h] == 2) ++h;
    held.push_back(Run{first, h});
    returnedSlots_ += h - first;
  }
  returned_.swap(held);
  std::free(state);
  return handedBack;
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
