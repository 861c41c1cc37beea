#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "tree/compartment_pool.h"

class Compartment;
class ReverseConnectionStore;

// The neighbour kind that leads back: at the finest level a connection of
// kind k from A to B is met by one of kind OppositeKind(k) from B to A.
// -1 for kinds that have no opposite (children, father, others).
inline int OppositeKind(int kind) {
  static constexpr signed char kOpposite[26] = {
      28, 33, 31, 29, 26, 32, 27, 30, 34, 21, 23, 25, 18,  // 9..21
      24, 19, 22, 20, 13, 15, 9,  12, 16, 11, 14, 10, 17,  // 22..34
  };
  return kind >= 9 && kind <= 34 ? kOpposite[kind - 9] : -1;
}

[[noreturn]] inline void ConnectionsOutOfMemory() {
  std::fputs("Cant malloc compartment connections, quit!!!\n", stderr);
  std::exit(1);
}

// The connections of one compartment, newest first, stored as (kind, peer)
// pairs in a single block: a finest-level compartment holds up to 26 of them
// in each direction and there are hundreds of thousands of compartments, so
// there is no node per connection, peers are 32-bit compartment handles and
// blocks come from the connection arena. The peer is the target in an own
// list and the source in a reverse list; the holder is the other end.
//
// With kByKind the store also keeps, per kind 0..35, the position of the
// newest entry of that kind, so Newest(kind) is a constant-time lookup, and
// it may be paired with the holder's reverse list (see
// ReverseConnectionStore), which it tells before the newest entry of a kind
// changes.
template <bool kByKind>
class ConnectionStore {
 public:
  static constexpr int kKinds = 36;

  ConnectionStore() {
    if constexpr (kByKind) std::memset(slot_, 0, sizeof(slot_));
  }
  ~ConnectionStore() {
    if (hasWide_) WideKinds().erase(this);
    ConnectionArena::Release(block_, BlockBytes(capacity_));
  }
  ConnectionStore(const ConnectionStore&) = delete;
  ConnectionStore& operator=(const ConnectionStore&) = delete;

  int Count() const { return count_; }
  bool Empty() const { return count_ == 0; }

  // Entry i in list order, i = 0 being the newest.
  short KindAt(int i) const { return KindOf(count_ - 1 - i); }
  Compartment* PeerAt(int i) const { return CompartmentPool::At(Peers()[count_ - 1 - i]); }

  // Puts an entry at the front.
  inline void PushFront(short kind, Compartment* peer);

  // Removes the first entry (in list order) equal to (kind, peer): 0, or 1
  // when there is none.
  int RemoveFirst(short kind, Compartment* peer) {
    const int at = FindNewest(kind, HandleOf(peer));
    if (at < 0) return 1;
    RemoveAt(at);
    return 0;
  }

  // The peer of the newest entry of a kind, or null.
  Compartment* Newest(short kind) const { return CompartmentPool::At(NewestHandle(kind)); }

  // The handle of the newest entry's peer of a kind, kNull when none.
  uint32_t NewestHandle(short kind) const {
    if constexpr (kByKind) {
      if (kind >= 0 && kind < kKinds) {
        const unsigned char s = slot_[kind];
        if (s == 0) return CompartmentPool::kNull;
        if (s != kFar) return Peers()[s - 1];
      }
    }
    const int at = NewestIndex(kind);
    return at >= 0 ? Peers()[at] : CompartmentPool::kNull;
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
    __builtin_prefetch(Tags() + at);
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

  inline void Clear();

  // The reverse list whose entries may stand for peers of this list.
  void Pair(ReverseConnectionStore* reverse) {
    if constexpr (kByKind) reverse_ = reverse;
  }

 private:
  // Slot value for positions that do not fit a byte: look the kind up by scan.
  static constexpr unsigned char kFar = 255;

  static unsigned char Slot(int positionPlusOne) {
    return positionPlusOne < kFar ? static_cast<unsigned char>(positionPlusOne) : kFar;
  }

  // Kinds 0..254 are stored as a byte; any other kind as kWideKind, with
  // the kind itself in a side table of the store (in storage order), which
  // only stores given such kinds have.
  static constexpr uint8_t kWideKind = 255;
  static bool Narrow(short kind) { return kind >= 0 && kind < kWideKind; }
  static std::unordered_map<const ConnectionStore*, std::vector<short>>& WideKinds() {
    // Never freed: stores may go after the statics at exit.
    static auto* table = new std::unordered_map<const ConnectionStore*, std::vector<short>>();
    return *table;
  }
  std::vector<short>& Wide() const { return WideKinds()[this]; }
  int WideRank(int j) const {
    const uint8_t* tags = Tags();
    int w = 0;
    for (int i = 0; i < j; ++i) w += tags[i] == kWideKind;
    return w;
  }
  short KindOf(int j) const {
    const uint8_t tag = Tags()[j];
    return tag != kWideKind ? tag : Wide()[static_cast<size_t>(WideRank(j))];
  }
  bool IsKind(int j, short kind) const {
    const uint8_t tag = Tags()[j];
    return Narrow(kind) ? tag == kind : tag == kWideKind && KindOf(j) == kind;
  }

  static size_t BlockBytes(int capacity) {
    return (sizeof(uint32_t) + sizeof(uint8_t)) * static_cast<size_t>(capacity);
  }
  uint32_t* Peers() const { return static_cast<uint32_t*>(block_); }
  uint8_t* Tags() const {
    return reinterpret_cast<uint8_t*>(static_cast<char*>(block_) +
                                      sizeof(uint32_t) * static_cast<size_t>(capacity_));
  }

  // Storage index of the newest entry of a kind, -1 when none.
  int NewestIndex(short kind) const {
    if (!Narrow(kind) && !hasWide_) return -1;
    for (int i = count_ - 1; i >= 0; --i)
      if (IsKind(i, kind)) return i;
    return -1;
  }

  int FindNewest(short kind, uint32_t peer) const {
    const uint32_t* peers = Peers();
    if constexpr (kByKind) {
      // Usually the entry sought is the newest of its kind.
      if (kind >= 0 && kind < kKinds && slot_[kind] != 0 && slot_[kind] != kFar &&
          peers[slot_[kind] - 1] == peer)
        return slot_[kind] - 1;
    }
    for (int i = count_ - 1; i >= 0; --i)
      if (peers[i] == peer && IsKind(i, kind)) return i;
    return -1;
  }

  inline void RemoveAt(int at);

  // Sizes fit the finest level (26 neighbours) and coarse levels (father,
  // children, faces) without waste, then grow by half.
  void Grow() {
    GrowTo(capacity_ < 6 ? 6 : capacity_ < 14 ? 14 : capacity_ < 26 ? 26 : capacity_ < 36 ? 36
                                                                          : capacity_ + capacity_ / 2);
  }

  void GrowTo(int next) {
    void* fresh = ConnectionArena::Allocate(BlockBytes(next));
    if (fresh == nullptr) ConnectionsOutOfMemory();
    if (block_ != nullptr) {
      std::memcpy(fresh, block_, sizeof(uint32_t) * count_);
      std::memcpy(static_cast<char*>(fresh) + sizeof(uint32_t) * static_cast<size_t>(next),
                  Tags(), sizeof(uint8_t) * count_);
      ConnectionArena::Release(block_, BlockBytes(capacity_));
    }
    block_ = fresh;
    capacity_ = next;
  }

  void* block_ = nullptr;
  int count_ = 0;
  int capacity_ = 0;
  bool nullPeers_ = false;
  bool hasWide_ = false;
  unsigned char slot_[kByKind ? kKinds : 1];
  ReverseConnectionStore* reverse_ = nullptr;  // only with kByKind
};

using ConnectionList = ConnectionStore<true>;

// The reverse connections of one compartment, newest first. Most of them
// mirror a connection the holder has itself: at the finest level the
// neighbour B that holds (k, A) is the newest own peer of A of the opposite
// kind. Such an entry keeps only its kind (one byte) and reads its peer from
// the holder's own list; any other entry is stored whole beside the tags.
// The own list turns the entries that stand for its newest peer of a kind
// into whole ones before that peer changes, so every entry reads as it was
// added.
class ReverseConnectionStore {
 public:
  ReverseConnectionStore() = default;
  ~ReverseConnectionStore() { Clear(); }
  ReverseConnectionStore(const ReverseConnectionStore&) = delete;
  ReverseConnectionStore& operator=(const ReverseConnectionStore&) = delete;

  // The holder's own list, which implied entries read.
  void Pair(const ConnectionList* own) { own_ = own; }

  int Count() const { return count_; }
  bool Empty() const { return count_ == 0; }

  short KindAt(int i) const {
    const int j = count_ - 1 - i;
    return tags_[j] == kWhole ? whole_[WholeIndex(j)].kind : tags_[j];
  }
  Compartment* PeerAt(int i) const { return CompartmentPool::At(PeerHandle(count_ - 1 - i)); }

  void PushFront(short kind, Compartment* peer) {
    const uint32_t h = HandleOf(peer);
    if (count_ == tagCapacity_) GrowTags(tagCapacity_ < 26 ? 26 : tagCapacity_ + tagCapacity_ / 2);
    if (Implied(kind, h)) {
      tags_[count_++] = static_cast<uint8_t>(kind);
    } else {
      InsertWhole(wholeCount_, kind, h);
      tags_[count_++] = kWhole;
    }
  }

  // Removes the first entry (in list order) equal to (kind, peer): 0, or 1
  // when there is none.
  int RemoveFirst(short kind, Compartment* peer) {
    const uint32_t h = HandleOf(peer);
    int w = wholeCount_;
    for (int j = count_ - 1; j >= 0; --j) {
      if (tags_[j] == kWhole) {
        --w;
        if (whole_[w].kind != kind || whole_[w].peer != h) continue;
        EraseWhole(w);
      } else if (tags_[j] != kind || PeerHandle(j) != h) {
        continue;
      }
      std::memmove(tags_ + j, tags_ + j + 1, static_cast<size_t>(count_ - j - 1));
      --count_;
      return 0;
    }
    return 1;
  }

  Compartment* Newest(short kind) const {
    for (int i = 0; i < count_; ++i)
      if (KindAt(i) == kind) return PeerAt(i);
    return nullptr;
  }
  bool Has(short kind) const { return Newest(kind) != nullptr; }

  void Prefetch(short) const {
    if (tags_ != nullptr) __builtin_prefetch(tags_ + (count_ > 0 ? count_ - 1 : 0));
  }

  void Reserve(int n) {
    if (n > tagCapacity_) GrowTags(n);
  }

  void Clear() {
    ConnectionArena::Release(tags_, static_cast<size_t>(tagCapacity_));
    ConnectionArena::Release(whole_, sizeof(Whole) * static_cast<size_t>(wholeCapacity_));
    tags_ = nullptr;
    whole_ = nullptr;
    count_ = tagCapacity_ = wholeCount_ = wholeCapacity_ = 0;
  }

  // Before the own list's newest peer of kind OppositeKind(kind) changes:
  // the entries of `kind` that read it keep it stored whole.
  void Detach(int kind) {
    if (kind < 0) return;
    int w = 0;
    for (int j = 0; j < count_; ++j) {
      if (tags_[j] == kWhole) {
        ++w;
      } else if (tags_[j] == kind) {
        InsertWhole(w++, static_cast<short>(kind), own_->NewestHandle(static_cast<short>(OppositeKind(kind))));
        tags_[j] = kWhole;
      }
    }
  }
  // Every implied entry, before the own list goes.
  void DetachAll() {
    int w = 0;
    for (int j = 0; j < count_; ++j) {
      if (tags_[j] == kWhole) {
        ++w;
      } else {
        const short kind = tags_[j];
        InsertWhole(w++, kind, own_->NewestHandle(static_cast<short>(OppositeKind(kind))));
        tags_[j] = kWhole;
      }
    }
  }
  // After the own list's newest peer of kind OppositeKind(kind) became
  // `peer`: whole entries (kind, peer) need no longer be stored whole.
  void Attach(int kind, uint32_t peer) {
    if (wholeCount_ == 0 || kind < 0 || peer == CompartmentPool::kNull) return;
    int w = 0;
    for (int j = 0; j < count_; ++j) {
      if (tags_[j] != kWhole) continue;
      if (whole_[w].kind == kind && whole_[w].peer == peer) {
        EraseWhole(w);
        tags_[j] = static_cast<uint8_t>(kind);
      } else {
        ++w;
      }
    }
  }

 private:
  static constexpr uint8_t kWhole = 0xFF;
  struct Whole {
    uint32_t peer;
    short kind;
  };

  bool Implied(short kind, uint32_t peer) const {
    const int opposite = OppositeKind(kind);
    return own_ != nullptr && opposite >= 0 && peer != CompartmentPool::kNull &&
           own_->NewestHandle(static_cast<short>(opposite)) == peer;
  }

  // Position among the whole entries of the whole entry at storage index j.
  int WholeIndex(int j) const {
    int w = 0;
    for (int i = 0; i < j; ++i) w += tags_[i] == kWhole;
    return w;
  }
  uint32_t PeerHandle(int j) const {
    if (tags_[j] == kWhole) return whole_[WholeIndex(j)].peer;
    return own_->NewestHandle(static_cast<short>(OppositeKind(tags_[j])));
  }

  void InsertWhole(int at, short kind, uint32_t peer) {
    if (wholeCount_ == wholeCapacity_) {
      const int next = wholeCapacity_ < 4 ? 4 : wholeCapacity_ * 2;
      void* fresh = ConnectionArena::Allocate(sizeof(Whole) * static_cast<size_t>(next));
      if (fresh == nullptr) ConnectionsOutOfMemory();
      if (whole_ != nullptr) {
        std::memcpy(fresh, whole_, sizeof(Whole) * static_cast<size_t>(wholeCount_));
        ConnectionArena::Release(whole_, sizeof(Whole) * static_cast<size_t>(wholeCapacity_));
      }
      whole_ = static_cast<Whole*>(fresh);
      wholeCapacity_ = next;
    }
    std::memmove(whole_ + at + 1, whole_ + at, sizeof(Whole) * static_cast<size_t>(wholeCount_ - at));
    whole_[at] = Whole{peer, kind};
    ++wholeCount_;
  }

  void EraseWhole(int at) {
    std::memmove(whole_ + at, whole_ + at + 1, sizeof(Whole) * static_cast<size_t>(wholeCount_ - at - 1));
    if (--wholeCount_ == 0) {
      ConnectionArena::Release(whole_, sizeof(Whole) * static_cast<size_t>(wholeCapacity_));
      whole_ = nullptr;
      wholeCapacity_ = 0;
    }
  }

  void GrowTags(int next) {
    void* fresh = ConnectionArena::Allocate(static_cast<size_t>(next));
    if (fresh == nullptr) ConnectionsOutOfMemory();
    if (tags_ != nullptr) {
      std::memcpy(fresh, tags_, static_cast<size_t>(count_));
      ConnectionArena::Release(tags_, static_cast<size_t>(tagCapacity_));
    }
    tags_ = static_cast<uint8_t*>(fresh);
    tagCapacity_ = next;
  }

  const ConnectionList* own_ = nullptr;
  uint8_t* tags_ = nullptr;  // per entry its kind, or kWhole
  Whole* whole_ = nullptr;   // the whole entries, in storage order
  int count_ = 0;
  int tagCapacity_ = 0;
  int wholeCount_ = 0;
  int wholeCapacity_ = 0;
};

using ReverseConnectionList = ReverseConnectionStore;

template <bool kByKind>
void ConnectionStore<kByKind>::PushFront(short kind, Compartment* peer) {
  const uint32_t h = HandleOf(peer);
  if (peer == nullptr) nullPeers_ = true;
  if constexpr (kByKind) {
    // A new newest peer of the kind: reverse entries reading the old one
    // keep it.
    if (reverse_ != nullptr) {
      const uint32_t old = NewestHandle(kind);
      if (old != CompartmentPool::kNull && old != h) reverse_->Detach(OppositeKind(kind));
    }
  }
  if (count_ == capacity_) Grow();
  Peers()[count_] = h;
  Tags()[count_] = Narrow(kind) ? static_cast<uint8_t>(kind) : kWideKind;
  if (!Narrow(kind)) {
    Wide().push_back(kind);
    hasWide_ = true;
  }
  ++count_;
  if constexpr (kByKind) {
    if (kind >= 0 && kind < kKinds) slot_[kind] = Slot(count_);
    if (reverse_ != nullptr) reverse_->Attach(OppositeKind(kind), h);
  }
}

template <bool kByKind>
void ConnectionStore<kByKind>::Clear() {
  if constexpr (kByKind) {
    if (reverse_ != nullptr) reverse_->DetachAll();
  }
  if (hasWide_) WideKinds().erase(this);
  hasWide_ = false;
  ConnectionArena::Release(block_, BlockBytes(capacity_));
  block_ = nullptr;
  count_ = capacity_ = 0;
  nullPeers_ = false;
  if constexpr (kByKind) std::memset(slot_, 0, sizeof(slot_));
}

template <bool kByKind>
void ConnectionStore<kByKind>::RemoveAt(int at) {
  uint32_t* peers = Peers();
  uint8_t* kinds = Tags();
  const short kind = KindOf(at);
  if constexpr (kByKind) {
    // The newest peer of the kind changes unless an older entry of the kind
    // has the same peer.
    if (reverse_ != nullptr && OppositeKind(kind) >= 0 && NewestIndex(kind) == at) {
      int older = at - 1;
      while (older >= 0 && kinds[older] != kind) --older;  // kind is 9..34
      if (older < 0 || peers[older] != peers[at]) reverse_->Detach(OppositeKind(kind));
    }
  }
  if (kinds[at] == kWideKind) {
    std::vector<short>& wide = Wide();
    wide.erase(wide.begin() + WideRank(at));
    if (wide.empty()) {
      WideKinds().erase(this);
      hasWide_ = false;
    }
  }
  const size_t behind = static_cast<size_t>(count_ - at - 1);
  std::memmove(peers + at, peers + at + 1, sizeof(uint32_t) * behind);
  std::memmove(kinds + at, kinds + at + 1, sizeof(uint8_t) * behind);
  --count_;
  if constexpr (kByKind) {
    // Was the removed entry the newest of its kind? Then an older one
    // (below `at`, so unmoved) takes its place.
    const bool newest =
        kind >= 0 && kind < kKinds && slot_[kind] != kFar && slot_[kind] == at + 1;
    // The entries behind `at` moved down by one; those that are the newest
    // of their kind take their slots with them.
    for (int j = at; j < count_; ++j) {
      const short k = kinds[j];  // a wide kind has no slot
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
