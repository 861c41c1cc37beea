#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tree/compartment_pool.h"

class Compartment;

// The connections of one compartment, newest first, stored as (kind, peer)
// pairs in a single block: a finest-level compartment holds up to 26 of them
// in each direction and there are hundreds of thousands of compartments, so
// there is no node per connection, peers are 32-bit compartment handles and
// blocks come from the connection arena. The peer is the target in an own
// list and the source in a reverse list; the holder is the other end.
//
// With kByKind the store also keeps, per kind 0..35, the position of the
// newest entry of that kind, so Newest(kind) is a constant-time lookup.
template <bool kByKind>
class ConnectionStore {
 public:
  static constexpr int kKinds = 36;

  ConnectionStore() {
    if constexpr (kByKind) std::memset(slot_, 0, sizeof(slot_));
  }
  ~ConnectionStore() { ConnectionArena::Release(block_, capacity_, BlockBytes(capacity_)); }
  ConnectionStore(const ConnectionStore&) = delete;
  ConnectionStore& operator=(const ConnectionStore&) = delete;

  int Count() const { return count_; }
  bool Empty() const { return count_ == 0; }

  // Entry i in list order, i = 0 being the newest.
  short KindAt(int i) const { return Kinds()[count_ - 1 - i]; }
  Compartment* PeerAt(int i) const { return CompartmentPool::At(Peers()[count_ - 1 - i]); }

  // Puts an entry at the front.
  void PushFront(short kind, Compartment* peer) {
    if (peer == nullptr) nullPeers_ = true;
    if (count_ == capacity_) Grow();
    Peers()[count_] = HandleOf(peer);
    Kinds()[count_] = kind;
    ++count_;
    if constexpr (kByKind) {
      if (kind >= 0 && kind < kKinds) slot_[kind] = Slot(count_);
    }
  }

  // Removes the first entry (in list order) equal to (kind, peer): 0, or 1
  // when there is none.
  int RemoveFirst(short kind, Compartment* peer) {
    const int at = FindNewest(kind, HandleOf(peer));
    if (at < 0) return 1;
    RemoveAt(at);
    return 0;
  }

  // The peer of the newest entry of a kind, or null.
  Compartment* Newest(short kind) const {
    if constexpr (kByKind) {
      if (kind >= 0 && kind < kKinds) {
        const unsigned char s = slot_[kind];
        if (s == 0) return nullptr;
        if (s != kFar) return CompartmentPool::At(Peers()[s - 1]);
      }
    }
    const short* kinds = Kinds();
    for (int i = count_ - 1; i >= 0; --i)
      if (kinds[i] == kind) return CompartmentPool::At(Peers()[i]);
    return nullptr;
  }

  // Starts loading the entries a removal of (kind, peer) reads: the newest
  // of the kind, or the newest end where the search begins.
  void Prefetch(short kind) const {
    if (block_ == nullptr) return;
    int at = count_ - 1;
    if constexpr (kByKind) {
      if (kind >= 0 && kind < kKinds && slot_[kind] != 0 && slot_[kind] != kFar) at = slot_[kind] - 1;
    }
    __builtin_prefetch(Peers() + at);
    __builtin_prefetch(Kinds() + at);
  }

  // Starts loading every entry.
  void PrefetchAll() const {
    if (block_ == nullptr) return;
    const char* p = static_cast<const char*>(block_);
    const size_t bytes = BlockBytes(capacity_);
    for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(p + at);
  }

  // Room for n entries in all, so that adding up to n allocates nothing.
  void Reserve(int n) {
    if (n > capacity_) GrowTo(n);
  }

  // Whether Newest(kind) is not null, read from the kind slots alone while
  // no entry ever held a null peer (the peers' block stays untouched).
  bool Has(short kind) const {
    if constexpr (kByKind) {
      if (!nullPeers_ && kind >= 0 && kind < kKinds && slot_[kind] != kFar) return slot_[kind] != 0;
    }
    return Newest(kind) != nullptr;
  }

  void Clear() {
    ConnectionArena::Release(block_, capacity_, BlockBytes(capacity_));
    block_ = nullptr;
    count_ = capacity_ = 0;
    nullPeers_ = false;
    if constexpr (kByKind) std::memset(slot_, 0, sizeof(slot_));
  }

 private:
  // Slot value for positions that do not fit a byte: look the kind up by scan.
  static constexpr unsigned char kFar = 255;

  static unsigned char Slot(int positionPlusOne) {
    return positionPlusOne < kFar ? static_cast<unsigned char>(positionPlusOne) : kFar;
  }

  static size_t BlockBytes(int capacity) {
    return (sizeof(uint32_t) + sizeof(short)) * static_cast<size_t>(capacity);
  }
  uint32_t* Peers() const { return static_cast<uint32_t*>(block_); }
  short* Kinds() const {
    return reinterpret_cast<short*>(static_cast<char*>(block_) +
                                    sizeof(uint32_t) * static_cast<size_t>(capacity_));
  }

  int FindNewest(short kind, uint32_t peer) const {
    const uint32_t* peers = Peers();
    if constexpr (kByKind) {
      // Usually the entry sought is the newest of its kind.
      if (kind >= 0 && kind < kKinds && slot_[kind] != 0 && slot_[kind] != kFar &&
          peers[slot_[kind] - 1] == peer)
        return slot_[kind] - 1;
    }
    const short* kinds = Kinds();
    for (int i = count_ - 1; i >= 0; --i)
      if (peers[i] == peer && kinds[i] == kind) return i;
    return -1;
  }

  void RemoveAt(int at) {
    uint32_t* peers = Peers();
    short* kinds = Kinds();
    const short kind = kinds[at];
    std::memmove(peers + at, peers + at + 1, sizeof(uint32_t) * (count_ - at - 1));
    std::memmove(kinds + at, kinds + at + 1, sizeof(short) * (count_ - at - 1));
    --count_;
    if constexpr (kByKind) {
      // Was the removed entry the newest of its kind? Then an older one
      // (below `at`, so unmoved) takes its place.
      const bool newest =
          kind >= 0 && kind < kKinds && slot_[kind] != kFar && slot_[kind] == at + 1;
      // The entries behind `at` moved down by one; those that are the newest
      // of their kind take their slots with them.
      for (int j = at; j < count_; ++j) {
        const short k = kinds[j];
        if (k >= 0 && k < kKinds && j + 2 < kFar && slot_[k] == j + 2)
          slot_[k] = static_cast<unsigned char>(j + 1);
      }
      if (newest) {
        slot_[kind] = 0;
        for (int i = at - 1; i >= 0; --i)
          if (kinds[i] == kind) {
            slot_[kind] = Slot(i + 1);
            break;
          }
      }
    }
  }

  // Sizes fit the finest level (26 neighbours) and coarse levels (father,
  // children, faces) without waste, then grow by half.
  void Grow() {
    GrowTo(capacity_ < 6 ? 6 : capacity_ < 14 ? 14 : capacity_ < 26 ? 26 : capacity_ < 36 ? 36
                                                                          : capacity_ + capacity_ / 2);
  }

  void GrowTo(int next) {
    void* fresh = ConnectionArena::Allocate(next, BlockBytes(next));
    if (fresh == nullptr) {
      std::fputs("Cant malloc compartment connections, quit!!!\n", stderr);
      std::exit(1);
    }
    if (block_ != nullptr) {
      std::memcpy(fresh, block_, sizeof(uint32_t) * count_);
      std::memcpy(static_cast<char*>(fresh) + sizeof(uint32_t) * static_cast<size_t>(next),
                  Kinds(), sizeof(short) * count_);
      ConnectionArena::Release(block_, capacity_, BlockBytes(capacity_));
    }
    block_ = fresh;
    capacity_ = next;
  }

  void* block_ = nullptr;
  int count_ = 0;
  int capacity_ = 0;
  bool nullPeers_ = false;
  unsigned char slot_[kByKind ? kKinds : 1];
};

using ConnectionList = ConnectionStore<true>;
using ReverseConnectionList = ConnectionStore<false>;
