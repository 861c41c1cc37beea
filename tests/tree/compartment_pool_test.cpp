#include "tree/compartment_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <vector>

#include "tests/support/new_cube.h"
#include "tree/compartment.h"

namespace {

template <class T>
std::vector<T> Elements(const Vector<T>& v) {
  return std::vector<T>(v.data + 1, v.data + 1 + v.length);
}

Compartment* Made(DataCube* cube, int x) {
  return new Compartment(cube, 1, Vec(x % 8, (x / 8) % 8, 0), Vec(1, 1, 1), nullptr, -1);
}

// Compartments from new, from new (nothrow) and on the stack are told apart
// by their handles and turned back into themselves, across several slabs.
TEST(CompartmentPool, HandlesLeadBackToTheirCompartments) {
  std::unique_ptr<DataCube> cube = NewCube(8, 8, 1);
  std::vector<std::unique_ptr<Compartment>> made;
  const int n = 3 * (1 << CompartmentPool::kSlabShift) + 17;
  for (int i = 0; i < n; ++i) {
    if (i % 2 == 0) {
      made.emplace_back(Made(cube.get(), i));
    } else {
      made.emplace_back(new (std::nothrow)
                            Compartment(cube.get(), 1, Vec(1, 1, 0), Vec(1, 1, 1), nullptr, -1));
    }
  }
  Compartment onStack(cube.get(), 1, Vec(2, 2, 0), Vec(1, 1, 1), nullptr, -1);
  std::vector<uint32_t> seen;
  for (const auto& c : made) {
    ASSERT_LT(c->Handle(), CompartmentPool::kForeign);
    ASSERT_EQ(CompartmentPool::At(c->Handle()), c.get());
    seen.push_back(c->Handle());
  }
  EXPECT_GE(onStack.Handle(), CompartmentPool::kForeign);
  EXPECT_NE(onStack.Handle(), CompartmentPool::kNull);
  EXPECT_EQ(CompartmentPool::At(onStack.Handle()), &onStack);
  EXPECT_EQ(CompartmentPool::At(CompartmentPool::kNull), nullptr);
  EXPECT_EQ(HandleOf(nullptr), CompartmentPool::kNull);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

// A freed compartment's handle may be given again; connections made after
// that lead to the new compartment, and the old peers kept none to it.
TEST(CompartmentPool, FreedSlotsAndEntriesAreReused) {
  std::unique_ptr<DataCube> cube = NewCube(8, 8, 1);
  Compartment keeper(cube.get(), 1, Vec(0, 0, 0), Vec(1, 1, 1), nullptr, -1);
  Compartment* first = Made(cube.get(), 1);
  keeper.SetNeigbour(first, 18);
  first->SetNeigbour(&keeper, 21);
  const uint32_t handle = first->Handle();
  delete first;
  EXPECT_EQ(keeper.connections.Count(), 0);
  EXPECT_EQ(keeper.reverseConnections.Count(), 0);
  Compartment* second = Made(cube.get(), 2);
  EXPECT_EQ(second->Handle(), handle);
  keeper.SetNeigbour(second, 18);
  EXPECT_EQ(keeper.GetConnection(18), second);
  EXPECT_EQ(second->reverseConnections.PeerAt(0), &keeper);
  delete second;
  EXPECT_EQ(keeper.GetConnection(18), nullptr);

  // Foreign compartments give their table entries back as well.
  uint32_t foreign;
  {
    Compartment a(cube.get(), 1, Vec(3, 0, 0), Vec(1, 1, 1), nullptr, -1);
    foreign = a.Handle();
  }
  Compartment b(cube.get(), 1, Vec(4, 0, 0), Vec(1, 1, 1), nullptr, -1);
  EXPECT_EQ(b.Handle(), foreign);
  EXPECT_EQ(CompartmentPool::At(foreign), &b);
}

// The geometry a compartment keeps in place equals what it was given, for
// plane and volume cubes, and stays its own when changed afterwards.
TEST(CompartmentPool, GeometryIsKeptInPlace) {
  std::unique_ptr<DataCube> cube = NewCube(8, 8, 4, 0.5, 1.5, 2.5);
  std::unique_ptr<Compartment> c(
      new Compartment(cube.get(), 3, Vec(1, 2, 3), Vec(4, 5, 1), nullptr, -1));
  EXPECT_EQ(c->dim, 3);
  EXPECT_EQ(Elements(c->start), Elements(Vec(1, 2, 3)));
  EXPECT_EQ(Elements(c->size), Elements(Vec(4, 5, 1)));
  EXPECT_EQ(Elements(c->spaceing), Elements(VecD(0.5, 1.5, 2.5)));
  c->spaceing[1] = 9.0;
  EXPECT_EQ(cube->spaceing[1], 0.5);
  Vector<int> two(2);
  two[1] = 6;
  two[2] = 7;
  c->SetStart(two);
  EXPECT_EQ(Elements(c->start), Elements(two));
  std::unique_ptr<Compartment> d(
      new Compartment(cube.get(), 3, Vec(0, 0, 0), Vec(1, 1, 1), nullptr, -1));
  EXPECT_EQ(Elements(d->spaceing), Elements(VecD(0.5, 1.5, 2.5)));
  EXPECT_EQ(Elements(d->start), Elements(Vec(0, 0, 0)));

  // Vectors longer than the room in place get blocks of their own.
  Vector<int> four(4);
  for (int i = 1; i <= 4; ++i) four[i] = 10 * i;
  Compartment e(cube.get(), 3, four, Vec(1, 1, 1), nullptr, -1);
  EXPECT_EQ(Elements(e.start), Elements(four));
  EXPECT_GE(e.start.capacity, 4);
  EXPECT_EQ(e.size.capacity, Array<int>::kBorrowed);
}

// Pages on which every slot is free go back to the system after most
// compartments are deleted; the compartments left keep their handles, their
// fields and their connections, and the freed slots are all given out again
// before the pool grows, each once.
TEST(CompartmentPool, PagesHandedBackKeepTheLiveAndReuseTheFree) {
  std::unique_ptr<DataCube> cube = NewCube(8, 8, 1);
  const int n = 2 * (1 << CompartmentPool::kSlabShift) + 333;
  std::vector<Compartment*> made;
  for (int i = 0; i < n; ++i) made.push_back(Made(cube.get(), i));
  // Every 97th stays, with its left neighbour among those kept as a peer.
  std::vector<Compartment*> kept;
  std::set<uint32_t> freed;
  for (int i = 0; i < n; ++i) {
    if (i % 97 == 0) {
      made[i]->distance = i;
      made[i]->flags = 0x40;
      if (!kept.empty()) {
        kept.back()->SetNeigbour(made[i], 18);
        made[i]->SetNeigbour(kept.back(), 21);
      }
      kept.push_back(made[i]);
    } else {
      freed.insert(made[i]->Handle());
      delete made[i];
    }
  }
  const size_t freeBefore = CompartmentPool::FreeSlots();
  const size_t slotBytes = sizeof(Compartment);
  const size_t handedBack = CompartmentPool::ReturnFreePages();
  EXPECT_GE(handedBack, freed.size() * slotBytes / 2);
  EXPECT_EQ(CompartmentPool::FreeSlots(), freeBefore);
  // A second call finds the same pages and loses no slot.
  CompartmentPool::ReturnFreePages();
  EXPECT_EQ(CompartmentPool::FreeSlots(), freeBefore);

  auto expectKept = [&] {
    for (size_t k = 0; k < kept.size(); ++k) {
      SCOPED_TRACE(k);
      const Compartment* c = kept[k];
      ASSERT_EQ(CompartmentPool::At(c->Handle()), c);
      EXPECT_EQ(c->distance, static_cast<int>(97 * k));
      EXPECT_EQ(c->flags, 0x40);
      EXPECT_EQ(Elements(c->start), Elements(Vec(97 * k % 8, (97 * k / 8) % 8, 0)));
      EXPECT_EQ(c->GetConnection(18), k + 1 < kept.size() ? kept[k + 1] : nullptr);
      EXPECT_EQ(c->GetConnection(21), k > 0 ? kept[k - 1] : nullptr);
    }
  };
  expectKept();

  // Freed slots come back first, each once, whether their pages went back
  // or not; the new compartments are whole.
  std::vector<Compartment*> again;
  std::set<uint32_t> given;
  for (size_t i = 0; i < freeBefore; ++i) {
    Compartment* c = Made(cube.get(), static_cast<int>(i));
    c->distance = -static_cast<int>(i);
    again.push_back(c);
    EXPECT_TRUE(given.insert(c->Handle()).second);
  }
  EXPECT_EQ(CompartmentPool::FreeSlots(), 0u);
  for (uint32_t h : freed) EXPECT_EQ(given.count(h), 1u) << h;
  for (size_t i = 0; i < again.size(); ++i) {
    ASSERT_EQ(CompartmentPool::At(again[i]->Handle()), again[i]);
    EXPECT_EQ(again[i]->distance, -static_cast<int>(i));
    EXPECT_EQ(again[i]->connections.Count(), 0);
  }
  expectKept();

  // Half of them go again and pages are handed back a second time around
  // slots given out from pages handed back before.
  for (size_t i = 0; i < again.size(); i += 2) {
    delete again[i];
    again[i] = nullptr;
  }
  const size_t freeNow = CompartmentPool::FreeSlots();
  CompartmentPool::ReturnFreePages();
  EXPECT_EQ(CompartmentPool::FreeSlots(), freeNow);
  for (size_t i = 1; i < again.size(); i += 2) EXPECT_EQ(again[i]->distance, -static_cast<int>(i));
  expectKept();
  for (Compartment* c : again) delete c;
  for (Compartment* c : kept) delete c;
  CompartmentPool::ReturnFreePages();
  Compartment* last = Made(cube.get(), 5);
  EXPECT_EQ(CompartmentPool::At(last->Handle()), last);
  delete last;
}

// Pooled connection blocks of any size, carved one after the other, each
// written full, keep their bytes: a size rounded down would let a block run
// into the next one (two of 9 bytes overlapping).
TEST(ConnectionArena, BlocksWrittenFullKeepTheirBytes) {
  constexpr int kBlocks = 8;
  for (size_t bytes = 1; bytes <= ConnectionArena::kPooledBytes + 1; ++bytes) {
    SCOPED_TRACE(bytes);
    unsigned char* blocks[kBlocks];
    for (int b = 0; b < kBlocks; ++b) {
      blocks[b] = static_cast<unsigned char*>(ConnectionArena::Allocate(bytes));
      ASSERT_NE(blocks[b], nullptr);
    }
    // Overlapping blocks are told before they are written: writing them
    // would break the free lists the other sizes take their blocks from.
    for (int a = 0; a < kBlocks; ++a)
      for (int b = a + 1; b < kBlocks; ++b)
        ASSERT_TRUE(blocks[a] + bytes <= blocks[b] || blocks[b] + bytes <= blocks[a])
            << "blocks " << a << " and " << b << " overlap";
    for (int b = 0; b < kBlocks; ++b) std::memset(blocks[b], 0x11 * (b + 1), bytes);
    for (int b = 0; b < kBlocks; ++b) {
      unsigned char* end = blocks[b] + bytes;
      const auto kept = std::count(blocks[b], end, static_cast<unsigned char>(0x11 * (b + 1)));
      EXPECT_EQ(kept, static_cast<std::ptrdiff_t>(bytes)) << "block " << b;
    }
    for (int b = kBlocks - 1; b >= 0; --b) ConnectionArena::Release(blocks[b], bytes);
  }
}

}  // namespace
