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

// Storage index of the last of tags[0..n) equal to `tag`, -1 when none;
// eight tags at a time.
inline int LastTag(const uint8_t* tags, int n, uint8_t tag) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  const uint64_t pattern = 0x0101010101010101ULL * tag;
  for (; n >= 8; n -= 8) {
    uint64_t word;
    std::memcpy(&word, tags + n - 8, sizeof(word));
    const uint64_t x = word ^ pattern;
    // The top bit of every byte that is zero in x, without carries between bytes.
    const uint64_t equal = ~(((x & kLow7) + kLow7) | x | kLow7);
    if (equal != 0) return n - 8 + (63 - __builtin_clzll(equal)) / 8;
  }
#endif
  while (n > 0)
    if (tags[--n] == tag) return n;
  return -1;
}

// Set bits of v; by halves, as the build does not assume a popcount instruction.
inline int SetBits(uint64_t v) {
  v = v - ((v >> 1) & 0x5555555555555555ULL);
  v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<int>((v * 0x0101010101010101ULL) >> 56);
}

// Index of the j-th set bit of m (j = 0 the lowest); m has more than j.
inline int NthSetBit(uint64_t m, int j) {
  for (; j > 0; --j) m &= m - 1;
  return __builtin_ctzll(m);
}

// Calls f(i, b) for the set bits b of m from the lowest, i counting them.
template <typename F>
void ForEachSetBit(uint64_t m, F f) {
  for (int i = 0; m != 0; m &= m - 1, ++i) f(i, __builtin_ctzll(m));
}

// A compartment's own and reverse lists lie this many bytes apart, the same
// for every compartment; the lists of a pair find each other by it rather
// than by a pointer each.
struct ConnectionPairGap {
  static inline ptrdiff_t bytes = 0;
  // Takes the gap of a new pair; every pair must have the same.
  static void Note(ptrdiff_t gap) {
    if (bytes == 0) bytes = gap;
    if (gap != bytes) {
      std::fputs("Connection lists paired out of place, quit!!!\n", stderr);
      std::exit(1);
    }
  }
};

// The connections of one compartment, newest first, stored as (kind, peer)
// pairs in a single block: a finest-level compartment holds up to 26 of them
// in each direction and there are hundreds of thousands of compartments, so
// there is no node per connection, peers are 32-bit compartment handles and
// blocks come from the connection arena. The peer is the target in an own
// list and the source in a reverse list; the holder is the other end.
//
// With kByKind the store also keeps which of the kinds 0..35 it holds, so
// Has(kind) reads no entry and Newest(kind) of a missing kind costs nothing,
// and it may be paired with the holder's reverse list (see
// ReverseConnectionStore), which it tells before the newest entry of a kind
// changes.
template <bool kByKind>
class ConnectionStore {
 public:
  static constexpr int kKinds = 36;

  ConnectionStore() : capacity_(0), nullPeers_(0), hasWide_(0), paired_(0), sorted_(kByKind) {}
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
      if (kind >= 0 && kind < kKinds && !Holds(kind)) return CompartmentPool::kNull;
    }
    const int at = NewestIndex(kind);
    return at >= 0 ? Peers()[at] : CompartmentPool::kNull;
  }

  // Calls f(kind, handle) for the newest entry of every kind of 9..34 held
  // whose peer is not null, in rising kind order, in one pass over the
  // entries.
  template <typename F>
  void ForEachNewestNeighbour(F f) const {
    const uint32_t* peers = Peers();
    if (sorted_) {
      ForEachSetBit(held_, [&](int i, int k) {
        if (k >= 9 && k <= 34 && peers[i] != CompartmentPool::kNull) f(static_cast<short>(k), peers[i]);
      });
      return;
    }
    uint32_t newest[26];
    NewestNeighbourHandles(newest);
    for (short k = 9; k <= 34; ++k)
      if (newest[k - 9] != CompartmentPool::kNull) f(k, newest[k - 9]);
  }

  // NewestHandle(k) for every kind k of 9..34 into out[k - 9], in one pass
  // over the entries.
  void NewestNeighbourHandles(uint32_t (&out)[26]) const {
    for (uint32_t& h : out) h = CompartmentPool::kNull;
    uint64_t wanted = ((uint64_t{1} << 26) - 1) << 9;
    if constexpr (kByKind) wanted &= held_;
    const uint32_t* peers = Peers();
    if (sorted_) {
      ForEachSetBit(held_, [&](int i, int k) {
        if (k >= 9 && k <= 34) out[k - 9] = peers[i];
      });
      return;
    }
    const uint8_t* tags = Tags();
    for (int i = count_ - 1; i >= 0 && wanted != 0; --i) {
      const uint8_t k = tags[i];
      if (k < 64 && ((wanted >> k) & 1u)) {
        out[k - 9] = peers[i];
        wanted &= ~(uint64_t{1} << k);
      }
    }
  }

  // Starts loading the entries a removal of (kind, peer) reads: the newest
  // of the kind, or the newest end where the search begins.
  void Prefetch(short kind) const {
    if (block_ == nullptr) return;
    if (sorted_) {
      const int at = NewestIndex(kind);
      __builtin_prefetch(Peers() + (at >= 0 ? at : 0));
      return;
    }
    const int at = count_ - 1;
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

  // Whether Newest(kind) is not null, read from the kinds held alone while
  // no entry ever held a null peer (the peers' block stays untouched).
  bool Has(short kind) const {
    if constexpr (kByKind) {
      if (!nullPeers_ && kind >= 0 && kind < kKinds) return Holds(kind);
    }
    return Newest(kind) != nullptr;
  }

  inline void Clear();

  // Every entry's kind and peer handle, newest first, into kinds[0..Count())
  // and peers[0..Count()), in one pass.
  void Entries(short* kinds, uint32_t* peers) const {
    const uint32_t* p = Peers();
    const int last = count_ - 1;
    if (sorted_) {
      ForEachSetBit(held_, [&](int j, int k) {
        kinds[last - j] = static_cast<short>(k);
        peers[last - j] = p[j];
      });
      return;
    }
    for (int j = 0; j < count_; ++j) {
      kinds[last - j] = KindOf(j);
      peers[last - j] = p[j];
    }
  }

  // Whether the kinds take no bytes (see BlockBytes).
  bool KindsInMask() const { return sorted_; }

  // The reverse list whose entries may stand for peers of this list: the
  // holder's, at the same distance in every pair (ConnectionPairGap).
  void Pair(ReverseConnectionStore* reverse) {
    if constexpr (kByKind) {
      paired_ = reverse != nullptr;
      if (paired_) ConnectionPairGap::Note(reinterpret_cast<char*>(reverse) - reinterpret_cast<char*>(this));
    }
  }

 private:
  bool Holds(int kind) const { return (held_ >> kind) & 1u; }
  ReverseConnectionStore* Reverse() const {
    if (!paired_) return nullptr;
    char* self = reinterpret_cast<char*>(const_cast<ConnectionStore*>(this));
    return reinterpret_cast<ReverseConnectionStore*>(self + ConnectionPairGap::bytes);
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
    if (sorted_) return static_cast<short>(NthSetBit(held_, j));
    const uint8_t tag = Tags()[j];
    return tag != kWideKind ? tag : Wide()[static_cast<size_t>(WideRank(j))];
  }
  bool IsKind(int j, short kind) const {
    if (sorted_) return KindOf(j) == kind;
    const uint8_t tag = Tags()[j];
    return Narrow(kind) ? tag == kind : tag == kWideKind && KindOf(j) == kind;
  }

  // While the kinds rise, each held once, they are the bits of held_ in
  // order and the block keeps the peers alone; otherwise a tag per entry
  // follows the peers.
  static size_t BlockBytes(int capacity, bool tagged) {
    return (sizeof(uint32_t) + (tagged ? sizeof(uint8_t) : 0)) * static_cast<size_t>(capacity);
  }
  size_t BlockBytes(int capacity) const { return BlockBytes(capacity, !sorted_); }
  uint32_t* Peers() const { return static_cast<uint32_t*>(block_); }
  uint8_t* Tags() const {
    return reinterpret_cast<uint8_t*>(static_cast<char*>(block_) +
                                      sizeof(uint32_t) * static_cast<size_t>(capacity_));
  }

  // Storage index of the newest entry of a kind, -1 when none.
  int NewestIndex(short kind) const {
    if constexpr (kByKind) {
      // Entries in rising kind order, each kind once: the kinds held below
      // `kind` tell its place. The finest level is wired this way.
      if (sorted_)
        return kind >= 0 && kind < kKinds && Holds(kind) ? SetBits(held_ & ((uint64_t{1} << kind) - 1)) : -1;
    }
    if (Narrow(kind)) return LastTag(Tags(), count_, static_cast<uint8_t>(kind));
    if (!hasWide_) return -1;
    for (int i = count_ - 1; i >= 0; --i)
      if (IsKind(i, kind)) return i;
    return -1;
  }

  int FindNewest(short kind, uint32_t peer) const {
    const uint32_t* peers = Peers();
    if (count_ == 0) return -1;
    if (sorted_) {  // each kind once
      const int at = NewestIndex(kind);
      return at >= 0 && peers[at] == peer ? at : -1;
    }
    // Usually the entry sought is the newest of its kind.
    if (Narrow(kind)) {
      const int newest = NewestIndex(kind);
      if (newest < 0) return -1;
      if (peers[newest] == peer) return newest;
    }
    for (int i = count_ - 1; i >= 0; --i)
      if (peers[i] == peer && IsKind(i, kind)) return i;
    return -1;
  }

  inline void RemoveAt(int at);

  // Sizes fit the finest level (26 neighbours) and coarse levels (father,
  // children, faces) without waste, then grow by half.
  void Grow() { GrowTo(GrownCapacity(capacity_)); }
  static int GrownCapacity(int c) {
    return c < 6 ? 6 : c < 14 ? 14 : c < 26 ? 26 : c < 36 ? 36 : c + c / 2;
  }

  void GrowTo(int next) {
    if (next > kMaxCapacity) ConnectionsOutOfMemory();
    void* fresh = ConnectionArena::Allocate(BlockBytes(next));
    if (fresh == nullptr) ConnectionsOutOfMemory();
    if (block_ != nullptr) {
      std::memcpy(fresh, block_, sizeof(uint32_t) * count_);
      if (!sorted_)
        std::memcpy(static_cast<char*>(fresh) + sizeof(uint32_t) * static_cast<size_t>(next),
                    Tags(), sizeof(uint8_t) * count_);
      ConnectionArena::Release(block_, BlockBytes(capacity_));
    }
    block_ = fresh;
    capacity_ = next;
  }

  // From kinds read off held_ to a tag per entry, with room for one more.
  void TagEntries() {
    const int next = count_ < capacity_ ? capacity_ : GrownCapacity(capacity_);
    if (next > kMaxCapacity) ConnectionsOutOfMemory();
    void* fresh = ConnectionArena::Allocate(BlockBytes(next, true));
    if (fresh == nullptr) ConnectionsOutOfMemory();
    if (block_ != nullptr) std::memcpy(fresh, block_, sizeof(uint32_t) * count_);
    uint8_t* tags = reinterpret_cast<uint8_t*>(static_cast<char*>(fresh) + sizeof(uint32_t) * static_cast<size_t>(next));
    ForEachSetBit(held_, [tags](int i, int k) { tags[i] = static_cast<uint8_t>(k); });
    ConnectionArena::Release(block_, BlockBytes(capacity_, false));
    block_ = fresh;
    capacity_ = next;
    sorted_ = false;
  }

  // Room for at most kMaxCapacity entries: the flags share a word with it.
  static constexpr int kMaxCapacity = (1 << 28) - 1;

  void* block_ = nullptr;
  uint64_t held_ = 0;  // bit k: an entry of kind k (0..35) is held; only with kByKind
  int count_ = 0;
  uint32_t capacity_ : 28;
  uint32_t nullPeers_ : 1;
  uint32_t hasWide_ : 1;
  uint32_t paired_ : 1;  // only with kByKind
  uint32_t sorted_ : 1;  // kinds rise with storage index, all below kKinds; see BlockBytes
};

using ConnectionList = ConnectionStore<true>;

// The reverse connections of one compartment, newest first. Most of them
// mirror a connection the holder has itself: at the finest level the
// neighbour B that holds (k, A) is the newest own peer of A of the opposite
// kind. Such an entry keeps only its kind and reads its peer from the
// holder's own list; any other entry is stored whole beside the kinds. The
// own list turns the entries that stand for its newest peer of a kind into
// whole ones before that peer changes, so every entry reads as it was added.
//
// A finest level wired voxel by voxel gives every compartment its reverse
// entries in one order of the neighbour kinds (its neighbours' voxel order,
// kRankOfKind), each kind once. While a list keeps to that order its kinds
// are bits of a mask and take no bytes; a kind out of that order turns them
// into a tag per entry.
class ReverseConnectionStore {
 public:
  ReverseConnectionStore() : tagCapacity_(0), paired_(0), ranked_(1) { kinds_.ranks = {0, 0}; }
  ~ReverseConnectionStore() { Clear(); }
  ReverseConnectionStore(const ReverseConnectionStore&) = delete;
  ReverseConnectionStore& operator=(const ReverseConnectionStore&) = delete;

  // The holder's own list, which implied entries read; at the same distance
  // in every pair (ConnectionPairGap).
  void Pair(const ConnectionList* own) {
    paired_ = own != nullptr;
    if (paired_) ConnectionPairGap::Note(reinterpret_cast<const char*>(this) - reinterpret_cast<const char*>(own));
  }

  int Count() const { return count_; }
  bool Empty() const { return count_ == 0; }

  short KindAt(int i) const {
    const int j = count_ - 1 - i;
    if (ranked_) return kKindOfRank[NthSetBit(kinds_.ranks.held, j)];
    return kinds_.tags[j] == kWhole ? Wholes()[WholeIndex(j)].kind : kinds_.tags[j];
  }
  Compartment* PeerAt(int i) const { return CompartmentPool::At(PeerHandle(count_ - 1 - i)); }

  void PushFront(short kind, Compartment* peer) {
    const uint32_t h = HandleOf(peer);
    const int rank = RankOf(kind);
    if (!ranked_ && count_ == 0 && rank >= 0) {  // empty: back to the mask
      ConnectionArena::Release(kinds_.tags, static_cast<size_t>(tagCapacity_));
      kinds_.ranks = {0, 0};
      tagCapacity_ = 0;
      ranked_ = 1;
    }
    if (ranked_) {
      Ranks& r = kinds_.ranks;
      if (rank >= 0 && (r.held >> rank) == 0) {
        if (!Implied(kind, h)) {
          InsertWhole(WholeCount(), kind, h);
          r.whole |= 1u << rank;
        }
        r.held |= 1u << rank;
        ++count_;
        return;
      }
      TagEntries();
    }
    if (count_ == tagCapacity_) GrowTags(GrownTagRoom(tagCapacity_));
    if (Implied(kind, h)) {
      kinds_.tags[count_++] = static_cast<uint8_t>(kind);
    } else {
      InsertWhole(WholeCount(), kind, h);
      kinds_.tags[count_++] = kWhole;
    }
  }

  // Removes the first entry (in list order) equal to (kind, peer): 0, or 1
  // when there is none.
  int RemoveFirst(short kind, Compartment* peer) {
    const uint32_t h = HandleOf(peer);
    if (ranked_) {
      const int rank = RankOf(kind);
      Ranks& r = kinds_.ranks;
      if (rank < 0 || ((r.held >> rank) & 1u) == 0 || RankPeer(rank) != h) return 1;
      if ((r.whole >> rank) & 1u) {
        EraseWhole(WholeOfRank(rank));
        r.whole &= ~(1u << rank);
      }
      r.held &= ~(1u << rank);
      --count_;
      return 0;
    }
    uint8_t* tags = kinds_.tags;
    int w = WholeCount();
    for (int j = count_ - 1; j >= 0; --j) {
      if (tags[j] == kWhole) {
        --w;
        if (Wholes()[w].kind != kind || Wholes()[w].peer != h) continue;
        EraseWhole(w);
      } else if (tags[j] != kind || PeerHandle(j) != h) {
        continue;
      }
      std::memmove(tags + j, tags + j + 1, static_cast<size_t>(count_ - j - 1));
      --count_;
      return 0;
    }
    return 1;
  }

  Compartment* Newest(short kind) const {
    if (ranked_) {
      const int rank = RankOf(kind);
      if (rank < 0 || ((kinds_.ranks.held >> rank) & 1u) == 0) return nullptr;
      return CompartmentPool::At(RankPeer(rank));
    }
    for (int i = 0; i < count_; ++i)
      if (KindAt(i) == kind) return PeerAt(i);
    return nullptr;
  }
  bool Has(short kind) const { return Newest(kind) != nullptr; }

  // Starts loading what a removal of an entry of `kind` reads.
  void Prefetch(short kind) const {
    if (!ranked_) {
      if (kinds_.tags != nullptr) __builtin_prefetch(kinds_.tags + (count_ > 0 ? count_ - 1 : 0));
    } else if (whole_ != nullptr) {
      __builtin_prefetch(whole_);
    } else if (paired_ && OppositeKind(kind) >= 0) {
      Own()->Prefetch(static_cast<short>(OppositeKind(kind)));
    }
  }

  void Reserve(int n) {
    if (!ranked_ && n > tagCapacity_) GrowTags(n);
  }

  void Clear() {
    if (!ranked_) ConnectionArena::Release(kinds_.tags, static_cast<size_t>(tagCapacity_));
    if (whole_ != nullptr) ConnectionArena::Release(whole_, WholeBytes(whole_->capacity));
    kinds_.ranks = {0, 0};
    ranked_ = 1;
    whole_ = nullptr;
    count_ = 0;
    tagCapacity_ = 0;
  }

  // Before the own list's newest peer of kind OppositeKind(kind) changes:
  // the entries of `kind` that read it keep it stored whole.
  void Detach(int kind) {
    if (kind < 0) return;
    if (ranked_) {
      const int rank = RankOf(static_cast<short>(kind));
      Ranks& r = kinds_.ranks;
      if (rank < 0 || ((r.held & ~r.whole) >> rank & 1u) == 0) return;
      InsertWhole(WholeOfRank(rank), static_cast<short>(kind),
                  Own()->NewestHandle(static_cast<short>(OppositeKind(kind))));
      r.whole |= 1u << rank;
      return;
    }
    int w = 0;
    for (int j = 0; j < count_; ++j) {
      if (kinds_.tags[j] == kWhole) {
        ++w;
      } else if (kinds_.tags[j] == kind) {
        InsertWhole(w++, static_cast<short>(kind), Own()->NewestHandle(static_cast<short>(OppositeKind(kind))));
        kinds_.tags[j] = kWhole;
      }
    }
  }
  // Every implied entry, before the own list goes.
  void DetachAll() {
    if (ranked_) {
      Ranks& r = kinds_.ranks;
      // Entries before each one are whole by the time it is reached.
      ForEachSetBit(r.held, [&](int w, int rank) {
        if (((r.whole >> rank) & 1u) == 0) {
          const short kind = kKindOfRank[rank];
          InsertWhole(w, kind, Own()->NewestHandle(static_cast<short>(OppositeKind(kind))));
        }
      });
      r.whole = r.held;
      return;
    }
    int w = 0;
    for (int j = 0; j < count_; ++j) {
      if (kinds_.tags[j] == kWhole) {
        ++w;
      } else {
        const short kind = kinds_.tags[j];
        InsertWhole(w++, kind, Own()->NewestHandle(static_cast<short>(OppositeKind(kind))));
        kinds_.tags[j] = kWhole;
      }
    }
  }
  // After the own list's newest peer of kind OppositeKind(kind) became
  // `peer`: whole entries (kind, peer) need no longer be stored whole.
  void Attach(int kind, uint32_t peer) {
    if (whole_ == nullptr || kind < 0 || peer == CompartmentPool::kNull) return;
    if (ranked_) {
      const int rank = RankOf(static_cast<short>(kind));
      Ranks& r = kinds_.ranks;
      if (rank < 0 || ((r.whole >> rank) & 1u) == 0) return;
      const int w = WholeOfRank(rank);
      if (Wholes()[w].peer != peer) return;
      EraseWhole(w);
      r.whole &= ~(1u << rank);
      return;
    }
    int w = 0;
    for (int j = 0; j < count_; ++j) {
      if (kinds_.tags[j] != kWhole) continue;
      if (Wholes()[w].kind == kind && Wholes()[w].peer == peer) {
        EraseWhole(w);
        kinds_.tags[j] = static_cast<uint8_t>(kind);
      } else {
        ++w;
      }
    }
  }

  // Every entry's kind and peer handle, newest first, into kinds[0..Count())
  // and peers[0..Count()), in one pass.
  void Entries(short* kinds, uint32_t* peers) const {
    const int last = count_ - 1;
    int w = 0;
    if (ranked_) {
      const Ranks& r = kinds_.ranks;
      ForEachSetBit(r.held, [&](int j, int rank) {
        const short kind = kKindOfRank[rank];
        kinds[last - j] = kind;
        peers[last - j] = (r.whole >> rank) & 1u ? Wholes()[w++].peer
                                                 : Own()->NewestHandle(static_cast<short>(OppositeKind(kind)));
      });
      return;
    }
    for (int j = 0; j < count_; ++j) {
      const uint8_t tag = kinds_.tags[j];
      if (tag == kWhole) {
        kinds[last - j] = Wholes()[w].kind;
        peers[last - j] = Wholes()[w++].peer;
      } else {
        kinds[last - j] = tag;
        peers[last - j] = Own()->NewestHandle(static_cast<short>(OppositeKind(tag)));
      }
    }
  }

  // Whether the kinds take no bytes (see the class comment).
  bool KindsInMask() const { return ranked_; }

 private:
  static constexpr uint8_t kWhole = 0xFF;
  struct Whole {
    uint32_t peer;
    short kind;
  };
  // Bit r of held: an entry of kind kKindOfRank[r]; of whole: it is stored whole.
  struct Ranks {
    uint32_t held;
    uint32_t whole;
  };
  // Neighbour kinds in the voxel order of the neighbour holding them: the
  // one below-front-right first, the one above-back-left last.
  static constexpr short kKindOfRank[26] = {11, 9,  14, 12, 17, 13, 16, 10, 15, 19, 25, 22, 18,
                                            21, 24, 20, 23, 27, 33, 30, 26, 34, 29, 32, 28, 31};
  static int RankOf(short kind) {
    static constexpr signed char kRanks[26] = {1,  7,  0,  3,  5,  2,  8,  6,  4,  12, 9,  15, 13,
                                               11, 16, 14, 10, 20, 17, 24, 22, 19, 25, 23, 18, 21};
    return kind >= 9 && kind <= 34 ? kRanks[kind - 9] : -1;
  }
  // Position among the whole entries of the one of kind kKindOfRank[rank].
  int WholeOfRank(int rank) const { return SetBits(kinds_.ranks.whole & ((1u << rank) - 1)); }

  bool Implied(short kind, uint32_t peer) const {
    const int opposite = OppositeKind(kind);
    return paired_ && opposite >= 0 && peer != CompartmentPool::kNull &&
           Own()->NewestHandle(static_cast<short>(opposite)) == peer;
  }

  // The peer of the entry of kind kKindOfRank[rank], which is held.
  uint32_t RankPeer(int rank) const {
    const Ranks& r = kinds_.ranks;
    if ((r.whole >> rank) & 1u) return Wholes()[WholeOfRank(rank)].peer;
    return Own()->NewestHandle(static_cast<short>(OppositeKind(kKindOfRank[rank])));
  }

  // Position among the whole entries of the whole entry at storage index j.
  int WholeIndex(int j) const {
    int w = 0;
    for (int i = 0; i < j; ++i) w += kinds_.tags[i] == kWhole;
    return w;
  }
  uint32_t PeerHandle(int j) const {
    if (ranked_) return RankPeer(NthSetBit(kinds_.ranks.held, j));
    if (kinds_.tags[j] == kWhole) return Wholes()[WholeIndex(j)].peer;
    return Own()->NewestHandle(static_cast<short>(OppositeKind(kinds_.tags[j])));
  }

  // The whole entries' block: their count and room, then the entries.
  struct WholeHead {
    uint32_t count;
    uint32_t capacity;
  };
  static size_t WholeBytes(uint32_t capacity) {
    return sizeof(WholeHead) + sizeof(Whole) * static_cast<size_t>(capacity);
  }
  int WholeCount() const { return whole_ != nullptr ? static_cast<int>(whole_->count) : 0; }
  Whole* Wholes() const { return reinterpret_cast<Whole*>(whole_ + 1); }

  void InsertWhole(int at, short kind, uint32_t peer) {
    const uint32_t count = whole_ != nullptr ? whole_->count : 0;
    const uint32_t capacity = whole_ != nullptr ? whole_->capacity : 0;
    if (count == capacity) {
      const uint32_t next = capacity < 4 ? 4 : capacity * 2;
      if (next < capacity) ConnectionsOutOfMemory();
      auto* fresh = static_cast<WholeHead*>(ConnectionArena::Allocate(WholeBytes(next)));
      if (fresh == nullptr) ConnectionsOutOfMemory();
      fresh->count = count;
      fresh->capacity = next;
      if (whole_ != nullptr) {
        std::memcpy(fresh + 1, whole_ + 1, sizeof(Whole) * count);
        ConnectionArena::Release(whole_, WholeBytes(capacity));
      }
      whole_ = fresh;
    }
    Whole* w = Wholes();
    std::memmove(w + at + 1, w + at, sizeof(Whole) * static_cast<size_t>(count - at));
    w[at] = Whole{peer, kind};
    ++whole_->count;
  }

  void EraseWhole(int at) {
    Whole* w = Wholes();
    std::memmove(w + at, w + at + 1, sizeof(Whole) * static_cast<size_t>(whole_->count - at - 1));
    if (--whole_->count == 0) {
      ConnectionArena::Release(whole_, WholeBytes(whole_->capacity));
      whole_ = nullptr;
    }
  }

  static int GrownTagRoom(int n) { return n < 26 ? 26 : n + n / 2; }

  void GrowTags(int next) {
    if (next >= (1 << 30)) ConnectionsOutOfMemory();
    void* fresh = ConnectionArena::Allocate(static_cast<size_t>(next));
    if (fresh == nullptr) ConnectionsOutOfMemory();
    if (kinds_.tags != nullptr) {
      std::memcpy(fresh, kinds_.tags, static_cast<size_t>(count_));
      ConnectionArena::Release(kinds_.tags, static_cast<size_t>(tagCapacity_));
    }
    kinds_.tags = static_cast<uint8_t*>(fresh);
    tagCapacity_ = next;
  }

  // From the mask to a tag per entry, with room for one more.
  void TagEntries() {
    const int next = GrownTagRoom(count_);
    if (next >= (1 << 30)) ConnectionsOutOfMemory();
    uint8_t* tags = static_cast<uint8_t*>(ConnectionArena::Allocate(static_cast<size_t>(next)));
    if (tags == nullptr) ConnectionsOutOfMemory();
    const Ranks r = kinds_.ranks;
    ForEachSetBit(r.held, [&](int j, int rank) {
      tags[j] = (r.whole >> rank) & 1u ? kWhole : static_cast<uint8_t>(kKindOfRank[rank]);
    });
    kinds_.tags = tags;
    tagCapacity_ = next;
    ranked_ = 0;
  }

  const ConnectionList* Own() const {
    return reinterpret_cast<const ConnectionList*>(reinterpret_cast<const char*>(this) -
                                                   ConnectionPairGap::bytes);
  }

  union Kinds {
    uint8_t* tags;  // per entry its kind, or kWhole; while !ranked_
    Ranks ranks;    // while ranked_
  } kinds_;
  WholeHead* whole_ = nullptr;  // the whole entries, in storage order; null while none
  int count_ = 0;
  uint32_t tagCapacity_ : 30;
  uint32_t paired_ : 1;  // Own() is the holder's own list
  uint32_t ranked_ : 1;  // the kinds are kinds_.ranks
};

using ReverseConnectionList = ReverseConnectionStore;

template <bool kByKind>
void ConnectionStore<kByKind>::PushFront(short kind, Compartment* peer) {
  const uint32_t h = HandleOf(peer);
  if (peer == nullptr) nullPeers_ = 1;
  if constexpr (kByKind) {
    // A new newest peer of the kind: reverse entries reading the old one
    // keep it.
    if (ReverseConnectionStore* reverse = Reverse()) {
      const uint32_t old = NewestHandle(kind);
      if (old != CompartmentPool::kNull && old != h) reverse->Detach(OppositeKind(kind));
    }
  }
  if constexpr (kByKind) {
    const bool rises = kind >= 0 && kind < kKinds && (count_ == 0 || (sorted_ && 63 - __builtin_clzll(held_) < kind));
    if (rises && !sorted_) {  // an empty tagged block: start over without tags
      ConnectionArena::Release(block_, BlockBytes(capacity_));
      block_ = nullptr;
      capacity_ = 0;
      sorted_ = true;
    } else if (!rises && sorted_) {
      TagEntries();
    }
  }
  if (count_ == capacity_) Grow();
  Peers()[count_] = h;
  if (!sorted_) {
    Tags()[count_] = Narrow(kind) ? static_cast<uint8_t>(kind) : kWideKind;
    if (!Narrow(kind)) {
      Wide().push_back(kind);
      hasWide_ = 1;
    }
  }
  ++count_;
  if constexpr (kByKind) {
    if (kind >= 0 && kind < kKinds) held_ |= uint64_t{1} << kind;
    if (ReverseConnectionStore* reverse = Reverse()) reverse->Attach(OppositeKind(kind), h);
  }
}

template <bool kByKind>
void ConnectionStore<kByKind>::Clear() {
  if constexpr (kByKind) {
    if (ReverseConnectionStore* reverse = Reverse()) reverse->DetachAll();
  }
  if (hasWide_) WideKinds().erase(this);
  hasWide_ = false;
  ConnectionArena::Release(block_, BlockBytes(capacity_));
  block_ = nullptr;
  count_ = capacity_ = 0;
  nullPeers_ = false;
  held_ = 0;
  sorted_ = kByKind;
}

template <bool kByKind>
void ConnectionStore<kByKind>::RemoveAt(int at) {
  uint32_t* peers = Peers();
  const short kind = KindOf(at);
  if (sorted_) {  // each kind once
    if (ReverseConnectionStore* reverse = Reverse(); reverse != nullptr && OppositeKind(kind) >= 0)
      reverse->Detach(OppositeKind(kind));
    std::memmove(peers + at, peers + at + 1, sizeof(uint32_t) * static_cast<size_t>(count_ - at - 1));
    --count_;
    held_ &= ~(uint64_t{1} << kind);
    return;
  }
  uint8_t* kinds = Tags();
  if constexpr (kByKind) {
    // The newest peer of the kind changes unless an older entry of the kind
    // has the same peer.
    ReverseConnectionStore* reverse = Reverse();
    if (reverse != nullptr && OppositeKind(kind) >= 0 && NewestIndex(kind) == at) {
      const int older = LastTag(kinds, at, static_cast<uint8_t>(kind));  // kind is 9..34
      if (older < 0 || peers[older] != peers[at]) reverse->Detach(OppositeKind(kind));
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
    if (kind >= 0 && kind < kKinds && LastTag(kinds, count_, static_cast<uint8_t>(kind)) < 0)
      held_ &= ~(uint64_t{1} << kind);
  }
}
