#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Compartment;

// Compartments are referred to in the connection lists by 32-bit handles
// rather than pointers: a finest-level compartment holds up to 26
// connections in each direction, so the peers are most of its memory.
//
// Compartments made with new live in slabs of equal slots, and their handle
// tells the slab and the slot, so turning it back into a pointer costs two
// loads from a small table. A compartment made elsewhere (on the stack, as a
// member) is entered into a table of its own instead, under a handle with
// the top bit set.
class CompartmentPool {
 public:
  static constexpr uint32_t kNull = 0xFFFFFFFFu;
  static constexpr uint32_t kForeign = 0x80000000u;
  static constexpr int kSlabShift = 12;  // 4096 slots a slab
  static constexpr uint32_t kSlotMask = (1u << kSlabShift) - 1;

  static Compartment* At(uint32_t handle) {
    if (handle < kForeign)
      return reinterpret_cast<Compartment*>(slabs_[handle >> kSlabShift] +
                                            static_cast<size_t>(handle & kSlotMask) * slotBytes_);
    if (handle == kNull) return nullptr;
    return foreign_[handle & ~kForeign];
  }

  // A slot for a compartment of `bytes` bytes, or null when memory is out;
  // the handle of the slot is kept for the constructor that follows.
  static void* Allocate(size_t bytes);
  // Takes back the slot of a compartment just destroyed (or whose
  // constructor threw); false when the memory did not come from a slab.
  static bool Release(void* slot);
  // The handle of a compartment being constructed at `self`: its slot's, or
  // a new entry in the table of foreign compartments.
  static uint32_t Adopt(Compartment* self);
  // Called by the destructor; frees a foreign entry at once and remembers
  // the handle for Release.
  static void Leave(Compartment* self, uint32_t handle);
  // Hands the memory pages on which every slot is free back to the system,
  // after a pass that deleted most compartments. Live compartments and their
  // handles stay as they are; the slots on those pages are given out again
  // (the system maps fresh pages in) once the other free slots are used up.
  // Returns the number of bytes handed back.
  static size_t ReturnFreePages();
  // Free slots, whether on pages kept or handed back.
  static size_t FreeSlots();

 private:
  // Plain tables, never freed: the slabs stay reachable to the end.
  static inline char** slabs_ = nullptr;
  static inline uint32_t slabCount_ = 0;
  static inline size_t slotBytes_ = 0;
  // First free slot, linked through the slots; never a slot on a page
  // handed back, as its link would read as zero.
  static inline uint32_t freeSlot_ = kNull;
  // Free slots on pages handed back, as runs of handles [first, end): their
  // links would lie on those pages.
  struct Run {
    uint32_t first, end;
  };
  static inline std::vector<Run> returned_;
  static inline size_t returnedSlots_ = 0;
  static inline uint32_t used_ = 0;           // slots ever handed out
  static inline void* pending_ = nullptr;     // slot just allocated, not yet constructed
  static inline uint32_t pendingHandle_ = kNull;
  static inline void* leaving_ = nullptr;     // slot just destroyed, not yet released
  static inline uint32_t leavingHandle_ = kNull;
  static inline std::vector<Compartment*> foreign_;
  static inline std::vector<uint32_t> freeForeign_;

  static uint32_t LinkOf(uint32_t handle);
  static void SetLink(uint32_t handle, uint32_t next);
  static char* SlotAddress(uint32_t handle) {
    return slabs_[handle >> kSlabShift] + static_cast<size_t>(handle & kSlotMask) * slotBytes_;
  }
};

// The handle of a compartment, kNull for null; defined with Compartment.
inline uint32_t HandleOf(const Compartment* c);

// Connection blocks of up to kPooledBytes bytes come from chunks, one free
// list per size in steps of 4 bytes (the entries need no more alignment);
// no heap block per compartment.
class ConnectionArena {
 public:
  static constexpr size_t kPooledBytes = 256;
  static void* Allocate(size_t bytes);
  static void Release(void* block, size_t bytes);

 private:
  static inline void* free_[kPooledBytes / 4 + 1] = {};
  static inline char** chunks_ = nullptr;  // never freed, as the slabs
  static inline size_t chunkCount_ = 0;
  static inline char* chunk_ = nullptr;
  static inline size_t chunkLeft_ = 0;
};
