#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

// How close a model written by reconstructor comes to the tree a synthetic
// stack was painted from: recall is the share of the true centre lines
// within reach of the model's sections, precision the share of the model's
// sections within reach of the true centre lines, both sampled densely
// along lines rather than at their points.

struct TreePoint {
  double x, y, z;  // in voxels: voxel (i, j, k) has its centre at (i, j, k)
  double r;
};

struct TrueTree {
  double body[3];
  double bodyRadius;
  std::vector<std::vector<TreePoint>> fibres;  // centre lines, each a polyline
};

// One section of a .hoc model: its name and its pt3dadd points as written
// (positions in spacing units, x, y, z and the diameter).
struct HocSection {
  std::string name;
  std::vector<TreePoint> points;  // r holds the diameter as written
};

// The sections of a model in the layout reconstructor writes: "{create N}"
// starts a section, "{pt3dadd(x, y, z, d)}" adds a point to the last one.
inline std::vector<HocSection> ReadHocSections(const std::string& text) {
  std::vector<HocSection> sections;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    char name[128];
    TreePoint p{};
    if (std::sscanf(line.c_str(), "{create %127[^}]}", name) == 1) {
      sections.push_back({name, {}});
    } else if (std::sscanf(line.c_str(), "{pt3dadd(%lf, %lf, %lf, %lf)}", &p.x, &p.y, &p.z,
                           &p.r) == 4 &&
               !sections.empty()) {
      sections.back().points.push_back(p);
    }
  }
  return sections;
}

// Points every `step` along each polyline, its corners included.
inline std::vector<TreePoint> SampleLines(const std::vector<std::vector<TreePoint>>& lines,
                                          double step) {
  std::vector<TreePoint> out;
  for (const std::vector<TreePoint>& l : lines) {
    if (l.size() == 1) out.push_back(l[0]);
    for (size_t i = 1; i < l.size(); ++i) {
      const TreePoint& a = l[i - 1];
      const TreePoint& b = l[i];
      const double len = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) +
                                   (b.z - a.z) * (b.z - a.z));
      const int n = static_cast<int>(std::ceil(len / step));
      for (int k = (i == 1 ? 0 : 1); k <= n; ++k) {
        const double t = n == 0 ? 0 : static_cast<double>(k) / n;
        out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z),
                       a.r + t * (b.r - a.r)});
      }
    }
  }
  return out;
}

// Nearest-point queries within a fixed reach, through a grid of cells as
// wide as the reach.
class PointGrid {
 public:
  PointGrid(const std::vector<TreePoint>& points, double reach) : points_(points), reach_(reach) {
    for (size_t i = 0; i < points_.size(); ++i) cells_[Key(Cell(points_[i].x), Cell(points_[i].y), Cell(points_[i].z))].push_back(i);
  }
  bool Near(double x, double y, double z) const {
    const int64_t cx = Cell(x), cy = Cell(y), cz = Cell(z);
    for (int64_t k = cz - 1; k <= cz + 1; ++k)
      for (int64_t j = cy - 1; j <= cy + 1; ++j)
        for (int64_t i = cx - 1; i <= cx + 1; ++i) {
          auto it = cells_.find(Key(i, j, k));
          if (it == cells_.end()) continue;
          for (size_t n : it->second) {
            const TreePoint& p = points_[n];
            const double d2 = (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y) + (p.z - z) * (p.z - z);
            if (d2 <= reach_ * reach_) return true;
          }
        }
    return false;
  }

 private:
  int64_t Cell(double v) const { return static_cast<int64_t>(std::floor(v / reach_)); }
  static int64_t Key(int64_t i, int64_t j, int64_t k) {
    return ((i + (1 << 20)) << 42) ^ ((j + (1 << 20)) << 21) ^ (k + (1 << 20));
  }
  std::vector<TreePoint> points_;
  double reach_;
  std::unordered_map<int64_t, std::vector<size_t>> cells_;
};

struct TreeScore {
  double recall = 0;     // share of the true tree near the model
  double precision = 0;  // share of the model near the true tree
  size_t modelPoints = 0;
  double F() const {
    return recall + precision > 0 ? 2 * recall * precision / (recall + precision) : 0;
  }
};

// Scores the sections of a model against the true tree. Model positions are
// divided by the spacing and moved by -0.5: reconstructor writes a voxel's
// centre at index + 0.5. The true tree's centre lines are counted outside
// the cell body; a model point inside the body (enlarged by the reach)
// counts as near the tree.
inline TreeScore ScoreModel(const std::vector<HocSection>& model, const TrueTree& truth,
                            double reach = 3.0, double spacing = 1.0, double step = 0.25) {
  std::vector<std::vector<TreePoint>> modelLines;
  for (const HocSection& s : model) {
    std::vector<TreePoint> l;
    for (const TreePoint& p : s.points)
      l.push_back({p.x / spacing - 0.5, p.y / spacing - 0.5, p.z / spacing - 0.5, p.r / 2});
    if (!l.empty()) modelLines.push_back(l);
  }
  const std::vector<TreePoint> modelSamples = SampleLines(modelLines, step);
  const std::vector<TreePoint> trueSamples = SampleLines(truth.fibres, step);
  auto inBody = [&](const TreePoint& p, double extra) {
    const double dx = p.x - truth.body[0], dy = p.y - truth.body[1], dz = p.z - truth.body[2];
    const double r = truth.bodyRadius + extra;
    return dx * dx + dy * dy + dz * dz <= r * r;
  };
  TreeScore score;
  score.modelPoints = modelSamples.size();
  const PointGrid modelGrid(modelSamples, reach);
  size_t counted = 0, reached = 0;
  for (const TreePoint& p : trueSamples) {
    if (inBody(p, 0)) continue;
    ++counted;
    if (modelGrid.Near(p.x, p.y, p.z)) ++reached;
  }
  score.recall = counted > 0 ? static_cast<double>(reached) / counted : 0;
  const PointGrid trueGrid(trueSamples, reach);
  size_t near = 0;
  for (const TreePoint& p : modelSamples)
    if (inBody(p, reach) || trueGrid.Near(p.x, p.y, p.z)) ++near;
  score.precision = modelSamples.empty() ? 0 : static_cast<double>(near) / modelSamples.size();
  return score;
}

// A .hoc in reconstructor's layout drawn from polylines in voxel
// coordinates: a cell body of two points and one section per line, each
// connected to the body; for checking the scorer and the loader.
inline std::string HocOfLines(const TrueTree& tree, double spacing = 1.0) {
  std::ostringstream os;
  auto point = [&](double x, double y, double z, double d) {
    os << "{pt3dadd(" << (x + 0.5) * spacing << ", " << (y + 0.5) * spacing << ", "
       << (z + 0.5) * spacing << ", " << d << ")}\n";
  };
  os << "{create Cellbody}\n{access Cellbody}\n{nseg=2}\n{pt3dclear()}\n";
  point(tree.body[0], tree.body[1], tree.body[2] - 0.5, 2 * tree.bodyRadius);
  point(tree.body[0], tree.body[1], tree.body[2], 2 * tree.bodyRadius);
  int id = 1;
  for (const std::vector<TreePoint>& l : tree.fibres) {
    os << "{create Dendrite" << id << "}\n{connect Dendrite" << id << "(0), Cellbody(1)}\n"
       << "{access Dendrite" << id << "}\n{nseg=" << l.size() << "}\n{pt3dclear()}\n";
    for (const TreePoint& p : l) point(p.x, p.y, p.z, 2 * p.r);
    os << '\n';
    ++id;
  }
  return os.str();
}
