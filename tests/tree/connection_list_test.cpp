#include "tree/connection_list.h"

#include <gtest/gtest.h>

#include <list>
#include <random>
#include <utility>

namespace {

Compartment* Fake(int i) { return reinterpret_cast<Compartment*>(static_cast<uintptr_t>(16 * (i + 1))); }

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
