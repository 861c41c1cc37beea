#include "tree/connection_list.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "tests/support/new_cube.h"
#include "tree/compartment.h"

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
        const short kind = static_cast<short>(rng() % 40);  // some outside 0..35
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
        for (short k = 0; k < 40; ++k) {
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
