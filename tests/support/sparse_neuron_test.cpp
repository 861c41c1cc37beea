#include "tests/support/sparse_neuron.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct StackCase {
  const char* name;
  SparseNeuronOptions options;
};

const StackCase kStacks[] = {
    {"smallest, body inside", {100, 100, 30, 1, false}},
    {"smallest, body at the first slice", {100, 100, 30, 2, true}},
    {"middle, body inside", {256, 256, 64, 3, false}},
    {"largest, body at the first slice", {400, 400, 120, 4, true}},
    {"smallest, broken fibres, body inside", {100, 100, 30, 1, false, SparseFibres::kBroken}},
    {"middle, broken fibres, body inside", {256, 256, 64, 3, false, SparseFibres::kBroken}},
    {"largest, broken fibres, body at the first slice", {400, 400, 120, 4, true, SparseFibres::kBroken}},
};

bool Broken(const StackCase& c) { return c.options.fibres == SparseFibres::kBroken; }

int Voxel(const SparseNeuron& n, const TreePoint& p) {
  return n.At(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)),
              static_cast<int>(std::lround(p.z)));
}

// Within reach of a gap of any fibre: a gap cuts through a branch or a
// crossing fibre as well.
bool NearGap(const SparseNeuron& n, size_t fibre, size_t i, double reach) {
  const TreePoint& p = n.tree.fibres[fibre][i];
  for (size_t g = 0; g < n.gapCentres.size(); ++g) {
    const TreePoint& q = n.tree.fibres[n.gapFibre[g]][static_cast<size_t>(std::lround(n.gapCentres[g]))];
    if (std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z)) < reach)
      return true;
  }
  return false;
}

TEST(SparseNeuron, AlmostEveryVoxelIsZeroAndTheRestIsStructure) {
  for (const StackCase& c : kStacks) {
    SCOPED_TRACE(c.name);
    const SparseNeuron n = MakeSparseNeuron(c.options);
    ASSERT_EQ(n.voxels.size(), static_cast<size_t>(c.options.sx) * c.options.sy * c.options.sz);
    const size_t zero = std::count(n.voxels.begin(), n.voxels.end(), 0);
    // A dim fibre's glow takes more voxels than a broken fibre's blur.
    EXPECT_GT(zero, (Broken(c) ? 0.99 : 0.95) * n.voxels.size());
    EXPECT_LT(zero, n.voxels.size());
    // Noise only on the structure: nothing is painted far from the centre
    // lines and the body (a dim fibre's glow reaches 4 voxels beyond its
    // tube in x and y and 6 in z), as a grid of probes shows.
    const double reach = Broken(c) ? 6.0 : 10.0;
    const PointGrid lines(SampleLines(n.tree.fibres, 0.5), reach);
    size_t probed = 0;
    for (int z = 0; z < n.sz; z += 3)
      for (int y = 0; y < n.sy; y += 3)
        for (int x = 0; x < n.sx; x += 3) {
          const double dx = x - n.tree.body[0], dy = y - n.tree.body[1], dz = z - n.tree.body[2];
          if (std::sqrt(dx * dx + dy * dy + dz * dz) < n.tree.bodyRadius + reach || lines.Near(x, y, z))
            continue;
          ++probed;
          ASSERT_EQ(n.At(x, y, z), 0) << x << ' ' << y << ' ' << z;
        }
    EXPECT_GT(probed, (Broken(c) ? 0.9 : 0.8) * n.voxels.size() / 27);
  }
}

// Along every broken fibre the brightness wanders: the tree spans about 20
// to 200, and a fibre of some length changes by more than half of that.
TEST(SparseNeuron, BrightnessWandersAlongEachBrokenFibre) {
  for (const StackCase& c : kStacks) {
    if (!Broken(c)) continue;
    SCOPED_TRACE(c.name);
    const SparseNeuron n = MakeSparseNeuron(c.options);
    int lowest = 255, highest = 0;
    for (size_t f = 0; f < n.tree.fibres.size(); ++f) {
      const auto& line = n.tree.fibres[f];
      int low = 255, high = 0;
      for (size_t i = 0; i < line.size(); ++i) {
        if (NearGap(n, f, i, 5.5)) continue;
        const int v = Voxel(n, line[i]);
        EXPECT_GT(v, 0) << "fibre " << f << " point " << i;
        low = std::min(low, v);
        high = std::max(high, v);
      }
      if (line.size() >= 40) {
        EXPECT_GT(high - low, 90) << "fibre " << f;
      }
      lowest = std::min(lowest, low);
      highest = std::max(highest, high);
    }
    EXPECT_GE(lowest, 12);
    EXPECT_LE(lowest, 45);
    EXPECT_GE(highest, 180);
  }
}

// Each gap leaves one or two voxels of the centre line at 0, with structure
// on both sides of it; dim fibres have no gaps.
TEST(SparseNeuron, BrokenFibresBreakAtGapsOfOneOrTwoVoxels) {
  for (const StackCase& c : kStacks) {
    SCOPED_TRACE(c.name);
    if (!Broken(c)) {
      const SparseNeuron n = MakeSparseNeuron(c.options);
      EXPECT_TRUE(n.gapCentres.empty());
      for (const auto& line : n.tree.fibres)
        for (const TreePoint& p : line) EXPECT_GT(Voxel(n, p), 0);
      continue;
    }
    const SparseNeuron n = MakeSparseNeuron(c.options);
    ASSERT_GE(n.gapCentres.size(), 2u);
    for (size_t g = 0; g < n.gapCentres.size(); ++g) {
      EXPECT_TRUE(n.gapLength[g] == 1 || n.gapLength[g] == 2);
      const auto& line = n.tree.fibres[n.gapFibre[g]];
      const size_t at = static_cast<size_t>(n.gapCentres[g]);
      ASSERT_LT(at + 5, line.size());
      const double t = n.gapCentres[g] - at;
      const TreePoint& a = line[at];
      const TreePoint& b = line[at + 1];
      const TreePoint centre{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z), a.r};
      EXPECT_EQ(Voxel(n, centre), 0) << "gap " << g;
      EXPECT_GT(Voxel(n, line[at - 4]), 0) << "gap " << g;
      EXPECT_GT(Voxel(n, line[at + 4]), 0) << "gap " << g;
    }
  }
}

// The tree's length from the cell body to each centre line point.
std::vector<std::vector<double>> LengthsFromBody(const SparseNeuron& n) {
  std::vector<std::vector<double>> out;
  for (const auto& line : n.tree.fibres) {
    // A branch starts on the fibre whose point it starts at.
    double start = 0;
    for (size_t f = 0; f < out.size(); ++f)
      for (size_t i = 0; i < out[f].size(); ++i) {
        const TreePoint& p = n.tree.fibres[f][i];
        if (p.x == line[0].x && p.y == line[0].y && p.z == line[0].z) start = out[f][i];
      }
    std::vector<double> l{start};
    for (size_t i = 1; i < line.size(); ++i) {
      const TreePoint& a = line[i - 1];
      const TreePoint& b = line[i];
      l.push_back(l.back() + std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z)));
    }
    out.push_back(l);
  }
  return out;
}

// A dim fibre is brightest near the cell body and fades along the tree: the
// centre line far from the body is on average under half as bright as
// near it; and along each fibre swellings stand out of dim stretches.
TEST(SparseNeuron, DimFibresFadeWithTheDistanceFromTheBody) {
  for (const StackCase& c : kStacks) {
    if (Broken(c)) continue;
    SCOPED_TRACE(c.name);
    const SparseNeuron n = MakeSparseNeuron(c.options);
    const std::vector<std::vector<double>> lengths = LengthsFromBody(n);
    double longest = 0;
    for (const auto& l : lengths) longest = std::max(longest, l.back());
    double nearSum = 0, farSum = 0;
    int nearCount = 0, farCount = 0;
    for (size_t f = 0; f < n.tree.fibres.size(); ++f) {
      const auto& line = n.tree.fibres[f];
      int low = 255, high = 0;
      for (size_t i = 0; i < line.size(); ++i) {
        const int v = Voxel(n, line[i]);
        low = std::min(low, v);
        high = std::max(high, v);
        if (lengths[f][i] < longest / 4) {
          nearSum += v;
          ++nearCount;
        } else if (lengths[f][i] > 3 * longest / 4) {
          farSum += v;
          ++farCount;
        }
      }
      if (line.size() >= 40) {
        EXPECT_GT(high, 2 * low) << "fibre " << f;
      }
    }
    ASSERT_GT(nearCount, 0);
    ASSERT_GT(farCount, 0);
    EXPECT_LT(farSum / farCount, 0.5 * nearSum / nearCount);
  }
}

// The 26-connected pieces of the voxels at `least` or brighter: their
// number and the share of those voxels in the piece that holds the body.
struct Pieces {
  int count = 0;
  double bodyShare = 0;
};

Pieces PiecesAtOrAbove(const SparseNeuron& n, int least) {
  std::vector<int> piece(n.voxels.size(), 0);
  std::vector<size_t> sizes{0};
  std::vector<size_t> stack;
  size_t all = 0;
  for (size_t start = 0; start < n.voxels.size(); ++start) {
    if (n.voxels[start] < least || piece[start] != 0) continue;
    const int id = static_cast<int>(sizes.size());
    sizes.push_back(0);
    piece[start] = id;
    stack.push_back(start);
    while (!stack.empty()) {
      const size_t at = stack.back();
      stack.pop_back();
      ++sizes[id];
      ++all;
      const int x = static_cast<int>(at % n.sx), y = static_cast<int>(at / n.sx % n.sy),
                z = static_cast<int>(at / (static_cast<size_t>(n.sx) * n.sy));
      for (int dz = -1; dz <= 1; ++dz)
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int px = x + dx, py = y + dy, pz = z + dz;
            if (px < 0 || py < 0 || pz < 0 || px >= n.sx || py >= n.sy || pz >= n.sz) continue;
            const size_t next = n.Index(px, py, pz);
            if (n.voxels[next] < least || piece[next] != 0) continue;
            piece[next] = id;
            stack.push_back(next);
          }
    }
  }
  Pieces p;
  p.count = static_cast<int>(sizes.size()) - 1;
  const int body = piece[n.Index(static_cast<int>(n.tree.body[0]), static_cast<int>(n.tree.body[1]),
                                 static_cast<int>(n.tree.body[2]))];
  p.bodyShare = all > 0 && body > 0 ? static_cast<double>(sizes[body]) / all : 0;
  return p;
}

// Dim stretches part a dim tree at a high threshold (36 of 255, voxsplit's
// 0.14) into pieces apart from the body's; they join as the threshold falls,
// and all that is not background is one piece.
TEST(SparseNeuron, ADimTreeFallsApartAtAHighThresholdAndJoinsLower) {
  for (const StackCase& c : kStacks) {
    if (Broken(c)) continue;
    SCOPED_TRACE(c.name);
    const SparseNeuron n = MakeSparseNeuron(c.options);
    const Pieces high = PiecesAtOrAbove(n, 36), middle = PiecesAtOrAbove(n, 23), all = PiecesAtOrAbove(n, 1);
    EXPECT_GE(high.count, 3);
    EXPECT_LT(high.bodyShare, 0.95);
    EXPECT_GT(middle.bodyShare, high.bodyShare);
    EXPECT_EQ(all.count, 1);
    EXPECT_DOUBLE_EQ(all.bodyShare, 1.0);
  }
}

// The length of the run of structure through a centre line point: along z
// it is longer than across the fibre in x and y.
TEST(SparseNeuron, BlurReachesFurtherInZThanInXAndY) {
  struct BlurCase {
    const char* name;
    SparseFibres fibres;
    double longer;  // the runs in z over those in x and y, at least
  };
  // A dim fibre's glow reaches 4 voxels in x and y and 6 in z beyond its
  // tube, and so lengthens both.
  const BlurCase cases[] = {{"broken fibres", SparseFibres::kBroken, 1.4}, {"dim fibres", SparseFibres::kDim, 1.2}};
  for (const BlurCase& c : cases) {
  SCOPED_TRACE(c.name);
  const SparseNeuron n = MakeSparseNeuron({256, 256, 64, 3, false, c.fibres});
  auto run = [&](int x, int y, int z, int dx, int dy, int dz) {
    int length = 0;
    for (int s = -1; s <= 1; s += 2)
      for (int k = 1; k < 12; ++k) {
        const int px = x + s * k * dx, py = y + s * k * dy, pz = z + s * k * dz;
        if (px < 0 || py < 0 || pz < 0 || px >= n.sx || py >= n.sy || pz >= n.sz) break;
        if (n.At(px, py, pz) == 0) break;
        ++length;
      }
    return length;
  };
  double inZ = 0, inXY = 0;
  int points = 0;
  for (size_t f = 0; f < n.tree.fibres.size(); ++f) {
    const auto& line = n.tree.fibres[f];
    for (size_t i = 5; i + 1 < line.size(); i += 3) {
      if (NearGap(n, f, i, 5)) continue;
      const int x = static_cast<int>(std::lround(line[i].x)), y = static_cast<int>(std::lround(line[i].y)),
                z = static_cast<int>(std::lround(line[i].z));
      if (z < 4 || z > n.sz - 5 || Voxel(n, line[i]) == 0) continue;
      // Across the fibre: the axis of x and y it runs least along.
      const bool alongX = std::fabs(line[i + 1].x - line[i].x) > std::fabs(line[i + 1].y - line[i].y);
      inXY += alongX ? run(x, y, z, 0, 1, 0) : run(x, y, z, 1, 0, 0);
      inZ += run(x, y, z, 0, 0, 1);
      ++points;
    }
  }
  ASSERT_GT(points, 50);
  EXPECT_GT(inZ, c.longer * inXY);
  }
}

TEST(SparseNeuron, TheCellBodyLiesInsideOrAtTheFirstSlice) {
  for (const StackCase& c : kStacks) {
    SCOPED_TRACE(c.name);
    const SparseNeuron n = MakeSparseNeuron(c.options);
    const int bx = static_cast<int>(n.tree.body[0]), by = static_cast<int>(n.tree.body[1]),
              bz = static_cast<int>(n.tree.body[2]);
    EXPECT_GT(n.At(bx, by, bz), 150);
    if (c.options.bodyAtFace) {
      EXPECT_EQ(bz, 0);
    } else {
      EXPECT_GT(bz, n.tree.bodyRadius + 2);
      EXPECT_LT(bz, n.sz - n.tree.bodyRadius - 2);
      EXPECT_EQ(n.At(bx, by, 0), 0);
      EXPECT_EQ(n.At(bx, by, n.sz - 1), 0);
    }
    const std::vector<std::string> args = n.BodyArgs();
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0], "-bx:" + std::to_string(bx));
    EXPECT_EQ(args[1], "-by:" + std::to_string(by));
    EXPECT_EQ(args[2], "-bz:" + std::to_string(bz));
    // Every centre line point lies inside the stack.
    for (const auto& line : n.tree.fibres)
      for (const TreePoint& p : line) {
        EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.z >= 0 && p.x <= n.sx - 1 && p.y <= n.sy - 1 &&
                    p.z <= n.sz - 1);
        EXPECT_TRUE(p.r >= 0.5 && p.r <= 1.5);
      }
  }
}

TEST(SparseNeuron, TheTreeBranchesAndItsFibresCurve) {
  const SparseNeuron n = MakeSparseNeuron({256, 256, 64, 3, false});
  size_t fromBody = 0;
  for (const auto& line : n.tree.fibres) {
    const double dx = line[0].x - n.tree.body[0], dy = line[0].y - n.tree.body[1];
    if (std::hypot(dx, dy) <= n.tree.bodyRadius + 0.5) ++fromBody;
  }
  EXPECT_GE(fromBody, 3u);
  EXPECT_GT(n.tree.fibres.size(), fromBody);  // branches start on fibres
  // A curved fibre: its ends are closer than its length.
  size_t curved = 0;
  for (const auto& line : n.tree.fibres) {
    const TreePoint& a = line.front();
    const TreePoint& b = line.back();
    const double chord = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
    if (chord < 0.95 * (line.size() - 1)) ++curved;
  }
  EXPECT_GE(curved, n.tree.fibres.size() / 2);
}

TEST(SparseNeuron, TheSameSeedGivesTheSameBytesInCubepacksOrder) {
  const SparseNeuron a = MakeSparseNeuron({100, 100, 30, 5, false});
  const SparseNeuron b = MakeSparseNeuron({100, 100, 30, 5, false});
  const SparseNeuron other = MakeSparseNeuron({100, 100, 30, 6, false});
  EXPECT_EQ(a.voxels, b.voxels);
  EXPECT_NE(a.voxels, other.voxels);
  const std::string bytes = a.CubepackBytes();
  ASSERT_EQ(bytes.size(), a.voxels.size());
  // Each slice starts at its top row, y = sy - 1.
  for (int z : {0, 7, 29})
    for (int y : {0, 41, 99})
      for (int x : {0, 50, 99})
        EXPECT_EQ(static_cast<unsigned char>(bytes[static_cast<size_t>(z) * 100 * 100 + (99 - y) * 100 + x]),
                  a.At(x, y, z));
  size_t differ = 0;
  for (size_t i = 0; i < bytes.size(); ++i) differ += static_cast<unsigned char>(bytes[i]) != a.voxels[i];
  EXPECT_GT(differ, 0u);
  const std::vector<std::string> size = a.SizeArgs();
  EXPECT_EQ(size, (std::vector<std::string>{"-sx:100", "-sy:100", "-sz:30"}));
}

}  // namespace
