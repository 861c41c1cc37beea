#include "tree/connection_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <list>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "tests/support/new_cube.h"
#include "tree/compartment.h"
#include "tree/multi_compartment_list.h"

namespace {

// Peers for the stores: five compartments of a small cube.
Compartment* Fake(int i) {
  static std::unique_ptr<DataCube> cube = NewCube(2, 2, 2);
  static std::vector<std::unique_ptr<Compartment>> peers = [] {
    std::vector<std::unique_ptr<Compartment>> made;
    for (int k = 0; k < 5; ++k)
      made.emplace_back(new Compartment(cube.get(), 1, Vec(k % 2, 0, 0), Vec(1, 1, 1), nullptr, -1));
    return made;
  }();
  return peers[static_cast<size_t>(i)].get();
}

}  // namespace

const short kOddKinds[] = {-32768, -7, -1, 254, 255, 300, 32767};

// The store must behave as the newest-first list it replaces, also past the
// sizes a byte-sized kind index can address, and once a null peer was added.
TEST(ConnectionStore, MatchesANewestFirstListUnderRandomEdits) {
  for (int sizeLimit : {30, 400}) {
    for (bool nulls : {false, true}) {
      SCOPED_TRACE(sizeLimit);
      SCOPED_TRACE(nulls);
      std::mt19937 rng(static_cast<unsigned>(sizeLimit));
      ConnectionList store;
      std::list<std::pair<short, Compartment*>> model;
      for (int step = 0; step < 20000; ++step) {
        // Some outside 0..35, a few outside what a byte holds.
        const short kind = rng() % 10 == 0 ? kOddKinds[rng() % std::size(kOddKinds)]
                                           : static_cast<short>(rng() % 40);
        Compartment* peer = nulls && step == 5000 ? nullptr : Fake(static_cast<int>(rng() % 5));
        if (model.size() < static_cast<size_t>(sizeLimit) && rng() % 3 != 0) {
          store.PushFront(kind, peer);
          model.emplace_front(kind, peer);
        } else {
          auto it = model.begin();
          while (it != model.end() && !(it->first == kind && it->second == peer)) ++it;
          const int expected = it == model.end() ? 1 : 0;
          if (it != model.end()) model.erase(it);
          ASSERT_EQ(store.RemoveFirst(kind, peer), expected);
        }
        ASSERT_EQ(store.Count(), static_cast<int>(model.size()));
        std::vector<short> kinds(std::begin(kOddKinds), std::end(kOddKinds));
        for (short k = 0; k < 40; ++k) kinds.push_back(k);
        for (short k : kinds) {
          Compartment* want = nullptr;
          for (const auto& e : model)
            if (e.first == k) {
              want = e.second;
              break;
            }
          ASSERT_EQ(store.Newest(k), want) << "step " << step << " kind " << k;
          ASSERT_EQ(store.Has(k), want != nullptr) << "step " << step << " kind " << k;
        }
      }
      int i = 0;
      for (const auto& e : model) {
        EXPECT_EQ(store.KindAt(i), e.first);
        EXPECT_EQ(store.PeerAt(i), e.second);
        ++i;
      }
    }
  }
}

namespace {

using Entries = std::vector<std::pair<short, Compartment*>>;

Entries OwnOf(const Compartment& c) {
  Entries e;
  for (int i = 0; i < c.connections.Count(); ++i)
    e.emplace_back(c.connections.KindAt(i), c.connections.PeerAt(i));
  return e;
}

Entries ReverseOf(const Compartment& c) {
  Entries e;
  for (int i = 0; i < c.reverseConnections.Count(); ++i)
    e.emplace_back(c.reverseConnections.KindAt(i), c.reverseConnections.PeerAt(i));
  return e;
}

bool RemoveFirstFrom(Entries& e, short kind, Compartment* peer) {
  for (auto it = e.begin(); it != e.end(); ++it)
    if (it->first == kind && it->second == peer) {
      e.erase(it);
      return true;
    }
  return false;
}

}  // namespace

// A reverse list reads most peers from its holder's own list; whatever is
// added and removed on either side, in either order, and whichever
// compartments are freed, both lists read as the newest-first lists of
// everything added to them.
TEST(ReverseConnectionStore, MatchesNewestFirstListsUnderRandomEdits) {
  std::unique_ptr<DataCube> cube = NewCube(4, 4, 1);
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    const int n = 6;
    std::vector<Compartment*> comps;
    std::vector<Entries> own(n), rev(n);
    for (int i = 0; i < n; ++i)
      comps.push_back(new Compartment(cube.get(), 1, Vec(i % 4, i / 4, 0), Vec(1, 1, 1), nullptr, -1));
    auto index = [&](Compartment* c) {
      for (int i = 0; i < n; ++i)
        if (comps[static_cast<size_t>(i)] == c) return i;
      return -1;
    };
    auto check = [&](int step) {
      for (int i = 0; i < n; ++i) {
        if (comps[static_cast<size_t>(i)] == nullptr) continue;
        ASSERT_EQ(OwnOf(*comps[static_cast<size_t>(i)]), own[static_cast<size_t>(i)]) << "step " << step << " own " << i;
        ASSERT_EQ(ReverseOf(*comps[static_cast<size_t>(i)]), rev[static_cast<size_t>(i)]) << "step " << step << " reverse " << i;
      }
    };
    for (int step = 0; step < 6000; ++step) {
      int a = static_cast<int>(rng() % n), b = static_cast<int>(rng() % n);
      Compartment* ca = comps[static_cast<size_t>(a)];
      Compartment* cb = comps[static_cast<size_t>(b)];
      // Mostly neighbour kinds, so that reverse entries can be implied.
      short kind = static_cast<short>(9 + rng() % 26);
      if (rng() % 8 == 0) kind = static_cast<short>(rng() % 40);
      const bool ownFirst = rng() % 2 == 0;
      const unsigned what = rng() % 10;
      if (what < 5) {  // add a connection a -> b, sometimes its opposite as well
        for (int twice = 0; twice < 2; ++twice) {
          Entries& o = own[static_cast<size_t>(a)];
          Entries& r = rev[static_cast<size_t>(b)];
          for (int half = 0; half < 2; ++half) {
            if ((half == 0) == ownFirst) {
              ca->connections.PushFront(kind, cb);
              o.insert(o.begin(), {kind, cb});
            } else {
              cb->reverseConnections.PushFront(kind, ca);
              r.insert(r.begin(), {kind, ca});
            }
            check(step);
          }
          if (OppositeKind(kind) < 0 || rng() % 2 == 0) break;
          std::swap(a, b);
          std::swap(ca, cb);
          kind = static_cast<short>(OppositeKind(kind));
        }
      } else if (what < 9 && !own[static_cast<size_t>(a)].empty()) {  // remove one of a's connections
        const auto& e = own[static_cast<size_t>(a)][rng() % own[static_cast<size_t>(a)].size()];
        const short k = e.first;
        Compartment* to = e.second;
        const int t = index(to);
        for (int half = 0; half < 2; ++half) {
          if ((half == 0) == ownFirst) {
            ASSERT_EQ(ca->connections.RemoveFirst(k, to), 0);
            ASSERT_TRUE(RemoveFirstFrom(own[static_cast<size_t>(a)], k, to));
          } else {
            ASSERT_EQ(to->reverseConnections.RemoveFirst(k, ca), 0);
            ASSERT_TRUE(RemoveFirstFrom(rev[static_cast<size_t>(t)], k, ca));
          }
          check(step);
        }
        EXPECT_EQ(to->reverseConnections.RemoveFirst(static_cast<short>(41), ca), 1);
      } else if (what == 9) {  // free a and put a new compartment in its place
        delete ca;
        for (int i = 0; i < n; ++i) {
          Entries& o = own[static_cast<size_t>(i)];
          Entries& r = rev[static_cast<size_t>(i)];
          o.erase(std::remove_if(o.begin(), o.end(), [&](const auto& x) { return x.second == ca; }), o.end());
          r.erase(std::remove_if(r.begin(), r.end(), [&](const auto& x) { return x.second == ca; }), r.end());
        }
        own[static_cast<size_t>(a)].clear();
        rev[static_cast<size_t>(a)].clear();
        comps[static_cast<size_t>(a)] = new Compartment(cube.get(), 1, Vec(0, 0, 0), Vec(1, 1, 1), nullptr, -1);
      }
      check(step);
    }
    for (size_t i = 0; i < comps.size(); ++i) {
      delete comps[i];
      comps[i] = nullptr;
    }
  }
}

// The last tag equal to the one sought, for matches in every byte of a word,
// across word ends and in the bytes before the first whole word.
TEST(LastTag, FindsTheLastEqualTag) {
  std::vector<uint8_t> tags;
  for (int i = 0; i < 27; ++i) tags.push_back(static_cast<uint8_t>(i % 9 == 4 ? 200 : 9 + i));
  struct Case {
    const char* name;
    int n;
    uint8_t tag;
    int expected;
  };
  const Case kCases[] = {
      {"empty", 0, 9, -1},
      {"first of all", 27, 9, 0},
      {"last of all", 27, 35, 26},
      {"repeated, last wins", 27, 200, 22},
      {"repeated, within the first bytes", 5, 200, 4},
      {"beyond n is not seen", 26, 35, -1},
      {"absent", 27, 1, -1},
      {"high bit set", 27, 0x80, -1},
      {"at a word end", 16, 24, 15},
      {"one byte past a word", 17, 25, 16},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LastTag(tags.data(), c.n, c.tag), c.expected);
  }
  // Bytes that differ from the tag only in their top bit or by a borrow.
  const uint8_t near[] = {0x81, 0x00, 0x02, 0x01, 0x80, 0x01, 0x7F, 0xFF, 0x01};
  EXPECT_EQ(LastTag(near, 9, 0x01), 8);
  EXPECT_EQ(LastTag(near, 8, 0x01), 5);
  EXPECT_EQ(LastTag(near, 8, 0x00), 1);
  EXPECT_EQ(LastTag(near, 8, 0xFF), 7);
}

// Lists wired as the finest level is, kinds rising, then edited: removals
// keep the rising order, a push of a lower kind ends it. Newest, Has and the
// batch of neighbour peers read as the newest-first list throughout.
TEST(ConnectionStore, RisingKindsAndTheirEditsReadAsTheList) {
  std::mt19937 rng(15);
  for (int round = 0; round < 300; ++round) {
    ConnectionList store;
    std::list<std::pair<short, Compartment*>> model;
    for (short k = 0; k < 36; ++k)
      if (rng() % 3 != 0) {
        Compartment* peer = Fake(static_cast<int>(rng() % 5));
        store.PushFront(k, peer);
        model.emplace_front(k, peer);
      }
    for (int step = 0; step < 40; ++step) {
      const int what = static_cast<int>(rng() % 10);
      const short kind = static_cast<short>(rng() % 40);
      Compartment* peer = Fake(static_cast<int>(rng() % 5));
      if (what < 6 && !model.empty()) {
        auto it = std::next(model.begin(), static_cast<long>(rng() % model.size()));
        ASSERT_EQ(store.RemoveFirst(it->first, it->second), 0);
        // The first equal entry goes, which need not be `it`.
        auto first = model.begin();
        while (!(first->first == it->first && first->second == it->second)) ++first;
        model.erase(first);
      } else if (what < 8) {
        store.PushFront(kind, peer);
        model.emplace_front(kind, peer);
      } else {
        const bool held =
            std::find(model.begin(), model.end(), std::make_pair(kind, peer)) != model.end();
        ASSERT_EQ(store.RemoveFirst(kind, peer), held ? 0 : 1);
        for (auto it = model.begin(); it != model.end(); ++it)
          if (it->first == kind && it->second == peer) {
            model.erase(it);
            break;
          }
      }
      uint32_t batch[26];
      store.NewestNeighbourHandles(batch);
      std::vector<std::pair<short, Compartment*>> visited, expected;
      store.ForEachNewestNeighbour(
          [&](short k, uint32_t h) { visited.emplace_back(k, CompartmentPool::At(h)); });
      for (short k = 9; k <= 34; ++k)
        for (const auto& e : model)
          if (e.first == k) {
            expected.push_back(e);
            break;
          }
      ASSERT_EQ(visited, expected) << "round " << round << " step " << step;
      for (short k = 0; k < 40; ++k) {
        Compartment* want = nullptr;
        for (const auto& e : model)
          if (e.first == k) {
            want = e.second;
            break;
          }
        ASSERT_EQ(store.Newest(k), want) << "round " << round << " step " << step << " kind " << k;
        ASSERT_EQ(store.Has(k), want != nullptr);
        if (k >= 9 && k <= 34) {
          ASSERT_EQ(CompartmentPool::At(batch[k - 9]), want);
        }
      }
    }
  }
}

namespace {

// Kinds 9..34 in the order in which a finest level wired voxel by voxel
// hands a compartment its reverse entries: the centre of a full 3 x 3 x 3
// cube, oldest entry first.
std::vector<short> WiringOrder() {
  std::unique_ptr<DataCube> cube = NewCube(3, 3, 3);
  cube->SetAll(1.0f);
  MultiCompartmentList m(cube.get());
  testing::internal::CaptureStdout();
  m.createFinestCompartmentListFromScratch();
  testing::internal::GetCapturedStdout();
  std::vector<short> order;
  for (Compartment* c : m.Finest()->compartments)
    if (c->start[1] == 1 && c->start[2] == 1 && c->start[3] == 1)
      for (int i = c->reverseConnections.Count() - 1; i >= 0; --i)
        order.push_back(c->reverseConnections.KindAt(i));
  return order;
}

}  // namespace

// A level wired from scratch keeps every kind in the lists' masks, holes in
// the structure or not; so the finest level costs no byte per kind.
TEST(ConnectionStores, WiringFromScratchKeepsTheKindsInMasks) {
  ASSERT_EQ(WiringOrder().size(), 26u);
  std::unique_ptr<DataCube> cube = NewCube(7, 6, 5);
  std::mt19937 rng(4);
  for (int i = 0; i < cube->NrOfElements(); ++i) cube->data[i] = rng() % 10 < 7 ? 1.0f : 0.0f;
  MultiCompartmentList m(cube.get());
  testing::internal::CaptureStdout();
  ASSERT_EQ(m.createFinestCompartmentListFromScratch(), 0);
  testing::internal::GetCapturedStdout();
  int wired = 0;
  for (Compartment* c : m.Finest()->compartments) {
    EXPECT_TRUE(c->connections.KindsInMask());
    EXPECT_TRUE(c->reverseConnections.KindsInMask());
    wired += c->reverseConnections.Count();
  }
  EXPECT_GT(wired, 1000);
}

// Reverse entries added in the wiring order (mostly) and own entries in
// rising kinds, then edited on either side: both lists read as the
// newest-first lists of what was added, while the kinds are in the masks
// and after an entry out of order turned them into tags.
TEST(ConnectionStores, MaskedKindsAndTheirEditsReadAsTheLists) {
  const std::vector<short> order = WiringOrder();
  ASSERT_EQ(order.size(), 26u);
  std::unique_ptr<DataCube> cube = NewCube(2, 2, 2);
  int masked = 0, tagged = 0;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    Compartment holder(cube.get(), 1, Vec(0, 0, 0), Vec(1, 1, 1), nullptr, -1);
    Entries own, rev;
    size_t next = 0;  // place in `order` of the next reverse kind
    short ownKind = 9;
    for (int step = 0; step < 120; ++step) {
      const unsigned what = rng() % 12;
      Compartment* peer = Fake(static_cast<int>(rng() % 5));
      if (what < 4) {
        short kind;
        if (rng() % 25 == 0) {
          kind = static_cast<short>(rng() % 40);  // out of order
        } else {
          next += rng() % 3;
          if (next >= order.size()) continue;
          kind = order[next++];
        }
        holder.reverseConnections.PushFront(kind, peer);
        rev.insert(rev.begin(), {kind, peer});
      } else if (what < 7) {
        // Own entries make reverse entries of the opposite kind implied.
        if (rng() % 30 == 0) ownKind = static_cast<short>(rng() % 36);
        if (ownKind > 35) continue;
        const short kind = ownKind++;
        if (rng() % 2 == 0 && !rev.empty()) {
          const auto& e = rev[rng() % rev.size()];
          if (OppositeKind(e.first) >= 0) {
            holder.connections.PushFront(static_cast<short>(OppositeKind(e.first)), e.second);
            own.insert(own.begin(), {static_cast<short>(OppositeKind(e.first)), e.second});
            continue;
          }
        }
        holder.connections.PushFront(kind, peer);
        own.insert(own.begin(), {kind, peer});
      } else if (what < 9 && !rev.empty()) {
        const auto e = rev[rng() % rev.size()];
        ASSERT_EQ(holder.reverseConnections.RemoveFirst(e.first, e.second), 0);
        ASSERT_TRUE(RemoveFirstFrom(rev, e.first, e.second));
      } else if (what < 11 && !own.empty()) {
        const auto e = own[rng() % own.size()];
        ASSERT_EQ(holder.connections.RemoveFirst(e.first, e.second), 0);
        ASSERT_TRUE(RemoveFirstFrom(own, e.first, e.second));
      } else if (what == 11) {
        const short kind = static_cast<short>(9 + rng() % 26);
        const bool held = std::find(rev.begin(), rev.end(), std::make_pair(kind, peer)) != rev.end();
        ASSERT_EQ(holder.reverseConnections.RemoveFirst(kind, peer), held ? 0 : 1);
        if (held) RemoveFirstFrom(rev, kind, peer);
      }
      (holder.reverseConnections.KindsInMask() ? masked : tagged)++;
      ASSERT_EQ(OwnOf(holder), own) << "step " << step;
      ASSERT_EQ(ReverseOf(holder), rev) << "step " << step;
      for (short k = 0; k < 40; ++k) {
        Compartment* want = nullptr;
        for (const auto& e : rev)
          if (e.first == k) {
            want = e.second;
            break;
          }
        ASSERT_EQ(holder.reverseConnections.Newest(k), want) << "step " << step << " kind " << k;
      }
    }
    // Leaving the compartments unlinked: the peers are shared by the rounds.
    holder.connections.Clear();
    holder.reverseConnections.Clear();
  }
  EXPECT_GT(masked, 10000);
  EXPECT_GT(tagged, 3000);
}

// Freeing a compartment with more entries than it reads in one pass (a
// coarse compartment can have that many) leaves no entry of it with the
// others, whichever list held it, and theirs among each other.
TEST(ConnectionStores, FreeingAManyConnectedCompartmentLeavesNoEntryOfIt) {
  std::unique_ptr<DataCube> cube = NewCube(4, 4, 4);
  for (int n : {10, 64, 65, 150}) {
    SCOPED_TRACE(n);
    std::mt19937 rng(static_cast<unsigned>(n));
    auto* hub = new Compartment(cube.get(), 1, Vec(0, 0, 0), Vec(1, 1, 1), nullptr, -1);
    std::vector<std::unique_ptr<Compartment>> others;
    Entries toFirst;  // the first one's reverse entries from the others, newest first
    std::vector<short> kindToFirst(static_cast<size_t>(n), -1);
    for (int i = 0; i < n; ++i) {
      others.emplace_back(new Compartment(cube.get(), 1, Vec(1, 1, 1), Vec(1, 1, 1), nullptr, -1));
      Compartment* o = others.back().get();
      hub->addToConnectionList(static_cast<short>(rng() % 36), o);
      o->addToConnectionList(static_cast<short>(rng() % 36), hub);
      if (i % 3 == 1) {
        const short kind = static_cast<short>(9 + rng() % 26);
        o->addToConnectionList(kind, others.front().get());
        toFirst.insert(toFirst.begin(), {kind, o});
        kindToFirst[static_cast<size_t>(i)] = kind;
      }
    }
    ASSERT_EQ(hub->connections.Count(), n);
    ASSERT_EQ(hub->reverseConnections.Count(), n);
    delete hub;
    for (size_t i = 0; i < others.size(); ++i) {
      const Compartment& o = *others[i];
      Entries own;
      if (kindToFirst[i] >= 0) own.emplace_back(kindToFirst[i], others.front().get());
      EXPECT_EQ(OwnOf(o), own);
      EXPECT_EQ(ReverseOf(o), i == 0 ? toFirst : Entries{});
    }
  }
}
