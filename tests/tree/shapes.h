#pragma once

// The hand-made neurons of the tree tests: a straight rod, a Y and a ball
// with two rods, plus an independent shortest-path reference.

#include <cmath>
#include <queue>
#include <vector>

#include "tests/support/synthetic_neuron.h"
#include "tests/tree/finest_level.h"

namespace treetest {

// A rod along x at y = z = 1 of a 3-voxel-thick cube, x from x0 to x1.
inline std::unique_ptr<DataCube> RodCube(int length) {
  auto cube = MakeCube(length, 3, 3);
  for (int x = 0; x < length; ++x) (*cube)(x, 1, 1) = 1.0f;
  return cube;
}

// A Y in the plane z = 1: a stem up y from (10, 0) to (10, 10), then two
// arms diagonally to (3, 17) and (17, 17).
inline std::unique_ptr<DataCube> YCube() {
  auto cube = MakeCube(21, 19, 3);
  for (int y = 0; y <= 10; ++y) (*cube)(10, y, 1) = 1.0f;
  for (int k = 1; k <= 7; ++k) {
    (*cube)(10 - k, 10 + k, 1) = 1.0f;
    (*cube)(10 + k, 10 + k, 1) = 1.0f;
  }
  return cube;
}

// A ball of radius 4 around (12, 12, 6) with a rod to +x and a rod to -y.
inline std::unique_ptr<DataCube> BallWithRodsCube() {
  auto cube = MakeCube(26, 26, 13);
  PaintBall(*cube, 12, 12, 6, 4);
  for (int x = 16; x < 26; ++x) (*cube)(x, 12, 6) = 1.0f;
  for (int y = 0; y < 8; ++y) (*cube)(12, y, 6) = 1.0f;
  return cube;
}

// Dijkstra over the wired graph with weights per kind; kNotReached for unreached.
template <class Weight>
std::vector<int> ReferenceDistances(const std::vector<Compartment*>& table, Compartment* body,
                                    Weight weight) {
  std::vector<int> out(table.size(), kNotReached);
  auto index = [&](const Compartment* c) {
    for (size_t i = 0; i < table.size(); ++i)
      if (table[i] == c) return i;
    return table.size();
  };
  using Item = std::pair<int, Compartment*>;
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
  std::vector<int> best(table.size(), 1 << 30);
  best[index(body)] = 0;
  queue.emplace(0, body);
  while (!queue.empty()) {
    auto [d, c] = queue.top();
    queue.pop();
    if (d > best[index(c)]) continue;
    for (short k = 9; k <= 34; ++k) {
      Compartment* n = c->GetConnection(k);
      if (n == nullptr || weight(k) <= 0) continue;
      const int nd = d + weight(k);
      if (nd < best[index(n)]) {
        best[index(n)] = nd;
        queue.emplace(nd, n);
      }
    }
  }
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i] != nullptr) out[i] = best[i] < (1 << 30) ? best[i] : kNotReached;
  return out;
}

}  // namespace treetest
