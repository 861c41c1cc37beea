#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "tests/support/noisy_neuron.h"
#include "tests/support/sparse_neuron.h"
#include "tests/support/tree_score.h"
#include "volume/datacube.h"

// The stacks the road's options were measured on, of both kinds: sparse
// (background removed, dim fibres, and a few with fibres broken by gaps)
// and noisy (a grey background with noise, dendrites of even brightness),
// at a few sizes and seeds, with the cell body inside and at the first
// slice.

struct RoadStackSpec {
  const char* name;
  bool sparse;
  int sx, sy, sz;
  uint32_t seed;
  bool bodyAtFace;
  SparseFibres fibres = SparseFibres::kDim;
};

const RoadStackSpec kRoadStacks[] = {
    {"sparse-100-in", true, 100, 100, 30, 1, false},
    {"sparse-100-face", true, 100, 100, 30, 2, true},
    {"sparse-200-in", true, 200, 200, 60, 3, false},
    {"sparse-256-face", true, 256, 256, 64, 4, true},
    {"sparse-400-face", true, 400, 400, 120, 5, true},
    {"sparse-400-in", true, 400, 400, 120, 6, false},
    {"broken-100-in", true, 100, 100, 30, 1, false, SparseFibres::kBroken},
    {"broken-100-face", true, 100, 100, 30, 2, true, SparseFibres::kBroken},
    {"broken-256-face", true, 256, 256, 64, 4, true, SparseFibres::kBroken},
    {"broken-400-in", true, 400, 400, 120, 6, false, SparseFibres::kBroken},
    {"noisy-96-in", false, 96, 96, 16, 7, false},
    {"noisy-128-face", false, 128, 128, 32, 8, true},
    {"noisy-256-in", false, 256, 256, 64, 9, false},
    {"noisy-256-face", false, 256, 256, 64, 10, true},
};

// A stack as its user has it: the bytes cubepack reads, the size, the cell
// body's voxel and the tree it was painted from.
struct RoadStack {
  std::string bytes;
  int sx, sy, sz;
  int body[3];
  TrueTree tree;
};

// The voxels of a cube in 0..1 as bytes in the order cubepack reads.
inline std::string CubeAsCubepackBytes(const DataCube& c, int sx, int sy, int sz) {
  std::string out;
  out.reserve(static_cast<size_t>(sx) * sy * sz);
  for (int z = 0; z < sz; ++z)
    for (int y = sy - 1; y >= 0; --y)
      for (int x = 0; x < sx; ++x) {
        const double v = c.GetData(x, y, z);
        out.push_back(static_cast<char>(static_cast<unsigned char>(std::lround(255 * (v < 0 ? 0 : v > 1 ? 1 : v)))));
      }
  return out;
}

// A noisy neuron with three to six straight dendrites one to three voxels
// thick running from the body towards the sides, each broken twice.
inline NoisyNeuron NoisyRoadNeuron(const RoadStackSpec& s) {
  uint32_t r = s.seed * 747796405u + 2891336453u;
  auto uniform = [&r]() {
    r = r * 1664525u + 1013904223u;
    return (r >> 8) / 16777216.0;
  };
  const int small = s.sx < s.sy ? s.sx : s.sy;
  NoisyNeuron n{s.sx, s.sy, s.sz, {s.sx / 2.0, s.sy / 2.0, s.bodyAtFace ? 0.0 : s.sz / 2.0},
                small / 16.0, {}, {0.35, 0.7}, 1 + static_cast<int>(s.seed % 2), 0.12f, 0.45f,
                0.1f, s.seed};
  const int count = 3 + static_cast<int>(uniform() * 4);
  const double h0 = uniform() * 6.283;
  for (int k = 0; k < count; ++k) {
    const double h = h0 + 6.283 * k / count;
    const double len = small * (0.3 + 0.15 * uniform());
    const double zEnd = 2 + (s.sz - 5) * uniform();
    const double z0 = s.bodyAtFace ? 2.0 : n.body[2];
    n.dendrites.push_back({n.body[0], n.body[1], z0, n.body[0] + len * std::cos(h),
                           n.body[1] + len * std::sin(h), zEnd, 0.6 + 0.4 * uniform()});
  }
  return n;
}

// The centre lines of a noisy neuron's dendrites, from the body's rim out.
inline TrueTree NoisyNeuronTree(const NoisyNeuron& n) {
  TrueTree t{{n.body[0], n.body[1], n.body[2]}, n.bodyRadius, {}};
  for (const Rod& d : n.dendrites)
    t.fibres.push_back({{d.x0, d.y0, d.z0, d.radius}, {d.x1, d.y1, d.z1, d.radius}});
  return t;
}

inline RoadStack MakeRoadStack(const RoadStackSpec& s) {
  RoadStack out;
  out.sx = s.sx;
  out.sy = s.sy;
  out.sz = s.sz;
  if (s.sparse) {
    const SparseNeuron n = MakeSparseNeuron({s.sx, s.sy, s.sz, s.seed, s.bodyAtFace, s.fibres});
    out.bytes = n.CubepackBytes();
    out.tree = n.tree;
  } else {
    const NoisyNeuron n = NoisyRoadNeuron(s);
    out.bytes = CubeAsCubepackBytes(*PaintNoisyNeuron(n), s.sx, s.sy, s.sz);
    out.tree = NoisyNeuronTree(n);
  }
  for (int i = 0; i < 3; ++i) out.body[i] = static_cast<int>(std::lround(out.tree.body[i]));
  return out;
}

// A real stack with a reference trace, read from its folder when it is
// there: the TIFF (or the one TIFF in a zip), the trace's SWC, the cell
// body as the road gives it and the body's radius for the score.
struct RealStackSpec {
  const char* name;
  const char* file;   // in the folder of the real stacks
  const char* trace;
  int body[3];        // column, row from the top, page
  double bodyRadius;
};

// crop1's root node is its body, radius 10; lite256 has no body node, and
// its trace's nodes within 4 voxels of the body have radii 9.4 to 11.6.
const RealStackSpec kRealStacks[] = {
    {"crop1", "crop1/crop1.tif", "crop1/crop1.trace.swc", {109, 38, 12}, 10},
    {"lite256", "lite256/lite256.tif.zip", "lite256/lite256.trace.swc", {128, 127, 62}, 10},
};

// The pages of an 8-bit grey TIFF as `convert cell.tif -depth 8 gray:cell.raw`
// writes them: every page, top row first. False for any other TIFF or when
// the pages differ in size.
inline bool ReadTiffPages(const std::string& path, std::string* bytes, int* sx, int* sy, int* sz) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) return false;
  bool ok = true;
  *sz = 0;
  bytes->clear();
  do {
    uint32_t w = 0, h = 0;
    uint16_t bits = 8, samples = 1;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (bits != 8 || samples != 1 || w == 0 || h == 0 || (*sz > 0 && (static_cast<int>(w) != *sx || static_cast<int>(h) != *sy)) ||
        TIFFScanlineSize(tif) != static_cast<tmsize_t>(w)) {
      ok = false;
      break;
    }
    *sx = static_cast<int>(w);
    *sy = static_cast<int>(h);
    std::vector<char> row(w);
    for (uint32_t r = 0; r < h && ok; ++r) {
      ok = TIFFReadScanline(tif, row.data(), r, 0) == 1;
      bytes->append(row.data(), w);
    }
    ++*sz;
  } while (ok && TIFFReadDirectory(tif));
  TIFFClose(tif);
  return ok;
}

// A trace's segments, parent to node, in the model's frame: y turned to
// height - 1 - row. Only the positions and parents are read.
inline std::vector<std::vector<TreePoint>> ReadSwcSegments(const std::string& path, int sy) {
  std::ifstream in(path);
  std::vector<std::vector<TreePoint>> out;
  std::vector<long> ids, parents;
  std::vector<TreePoint> points;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    long id = 0, type = 0, parent = 0;
    TreePoint p{};
    if (!(words >> id >> type >> p.x >> p.y >> p.z >> p.r >> parent)) continue;
    p.y = sy - 1 - p.y;
    ids.push_back(id);
    parents.push_back(parent);
    points.push_back(p);
  }
  std::unordered_map<long, size_t> at;
  for (size_t i = 0; i < ids.size(); ++i) at[ids[i]] = i;
  for (size_t i = 0; i < ids.size(); ++i) {
    const auto p = at.find(parents[i]);
    if (parents[i] >= 0 && p != at.end()) out.push_back({points[p->second], points[i]});
  }
  return out;
}

// The real stack from `folder`, a zipped TIFF unzipped into `scratch` first;
// false when the stack is not there or cannot be read.
inline bool MakeRealStack(const RealStackSpec& s, const std::string& folder, const std::string& scratch,
                          RoadStack* out) {
  std::string tif = folder + "/" + s.file;
  if (access(tif.c_str(), R_OK) != 0) return false;
  const std::string zip = ".zip";
  if (tif.size() > zip.size() && tif.compare(tif.size() - zip.size(), zip.size(), zip) == 0) {
    const std::string inside = tif.substr(tif.rfind('/') + 1, tif.size() - tif.rfind('/') - 1 - zip.size());
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execlp("unzip", "unzip", "-o", "-q", "-j", tif.c_str(), inside.c_str(), "-d", scratch.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return false;
    tif = scratch + "/" + inside;
  }
  const bool read = ReadTiffPages(tif, &out->bytes, &out->sx, &out->sy, &out->sz);
  if (tif.compare(0, scratch.size(), scratch) == 0) std::remove(tif.c_str());
  if (!read) return false;
  out->body[0] = s.body[0];
  out->body[1] = out->sy - 1 - s.body[1];
  out->body[2] = s.body[2];
  out->tree = TrueTree{{static_cast<double>(out->body[0]), static_cast<double>(out->body[1]),
                        static_cast<double>(out->body[2])},
                       s.bodyRadius,
                       ReadSwcSegments(folder + "/" + s.trace, out->sy)};
  return !out->tree.fibres.empty();
}
