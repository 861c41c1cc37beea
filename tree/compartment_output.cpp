#include "tree/compartment.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

const char* const kKindNames[36] = {
    "STopLeftFront ",    "STopRightFront",     "STopLeftRear",       "STopRightRear",
    "SBottomLeftFront ", "SBottomRightFront",  "SBottomLeftRear ",   "SBottomRightRear ",
    "SSingleChild",      "NTopFront",          "NTopBack",           "NTopFrontRight",
    "NTopRight",         "NTopLeft",           "NTopFrontLeft",      "NTopBackLeft",
    nullptr,             "NTop",               "N Right",            "NFrontRight",
    "NBack",             "NLeft",              "NFrontLeft",         "NBackLeft",
    "NBackRight",        "NFront",             "N_BottomRight",      " N_BottomFrontRight",
    "N_BottomBack",      "N_BottomLeft",       "N_BottomFrontLeft",  "N_BottomBackLef",
    " N_BottomBackRight", "N_BottomFront",     "NBottom",            "Father",
};

// value * 255 as an integer, low 8 bits; values beyond any integer give 0.
unsigned char GreyByte(float v) {
  const double x = static_cast<double>(v) * 255.0;
  if (!(std::fabs(x) < 9.0e18)) return 0;
  return static_cast<unsigned char>(static_cast<int64_t>(x) & 0xFF);
}

void PutGrey(std::vector<unsigned char>& row, float v) {
  const unsigned char b = GreyByte(v);
  row.push_back(b);
  row.push_back(b);
  row.push_back(b);
}

}  // namespace

void Compartment::cleartext(int kind, std::string& text) {
  text = std::to_string(kind) + "=";
  const char* name = kind >= 0 && kind <= 35 ? kKindNames[kind] : nullptr;
  text += name != nullptr ? name : "Unknown!:";
}

void Compartment::cleartextFlag(int f, std::string& text) {
  static const char* const kNames[7] = {"STRUCTUREONMYSURFACE ", "SINGLE ", "LOCKED ",
                                        "BOUNDARYCOMP ",         "BODY ",   "ENDPOINT ",
                                        "SKELETONCOMP "};
  text = "Flags:";
  for (int b = 0; b < 7; ++b)
    if (f & (1 << b)) text += kNames[b];
}

std::ostream& operator<<(std::ostream& os, const Compartment& c) {
  std::string text;
  Compartment::cleartextFlag(c.flags, text);
  os << "----Compartment----\n"
     << "id:" << c.id << '\n'
     << "Dimension:" << c.dim << '\n'
     << "Start:\n"
     << c.start << '\n'
     << "Size:\n"
     << c.size << '\n'
     << "d:\n"
     << c.spaceing << '\n'
     << "Flags:" << c.flags << '\n'
     << text << '\n'
     << "d:" << (c.distance == kNotReached ? kNotReachedShown : c.distance) << '\n'
     << "Connections:";
  for (int i = 0; i < c.connections.Count(); ++i) {
    Compartment::cleartext(c.connections.KindAt(i), text);
    os << "(k:" << text << " id:" << c.connections.PeerAt(i)->id << ")";
  }
  os << "There are" << c.connections.Count() << "Elements in the connection list\n\n"
     << "Reverseconnections:";
  for (int i = 0; i < c.reverseConnections.Count(); ++i) {
    Compartment::cleartext(c.reverseConnections.KindAt(i), text);
    os << "(k:" << text << " id:" << c.reverseConnections.PeerAt(i)->id << ")";
  }
  os << "There are" << c.reverseConnections.Count()
     << "Elements in the reverse connection list\n\n"
     << "-------------------\n";
  return os;
}

int Compartment::writePPM2D(char* path) {
  FILE* f = path != nullptr ? std::fopen(path, "wb") : stdout;
  if (f == nullptr) return 1;
  const int sx = size[1], sy = dim >= 2 ? size[2] : 1;
  std::fprintf(f, "P6\n%d %d\n255\n", sx, sy);
  std::vector<unsigned char> row;
  row.reserve(static_cast<size_t>(sx > 0 ? sx : 0) * 3);
  for (int y = 0; y < sy; ++y) {
    row.clear();
    for (int x = 0; x < sx; ++x) {
      const float* v = CubeVoxel(start[1] + x, start[2] + y, 0);
      PutGrey(row, v != nullptr ? *v : 0.0f);
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  if (path != nullptr) std::fclose(f);
  return 0;
}

int Compartment::writeSlicePPM(char* path, int index, int orientation) {
  if (dim == 2) return writePPM2D(path);
  FILE* f = path != nullptr ? std::fopen(path, "wb") : stdout;
  if (f == nullptr) return 1;
  const int sx = size[1], sy = size[2], sz = SizeZ();
  int width = 0, height = 0;
  if (orientation == 3) {
    width = sx;
    height = sy;
  } else if (orientation == 2) {
    width = sx;
    height = sz;
  } else if (orientation == 1) {
    width = sy;
    height = sz;
  } else {
    std::fputs("P6\n", f);
    if (path != nullptr) std::fclose(f);
    return 0;
  }
  std::fprintf(f, "P6\n%d %d\n255\n", width, height);
  std::vector<unsigned char> row;
  row.reserve(static_cast<size_t>(width > 0 ? width : 0) * 3);
  for (int r = 0; r < height; ++r) {
    row.clear();
    for (int col = 0; col < width; ++col) {
      float v = 0;
      if (orientation == 3)
        v = VoxelOrZero(col, r, index);
      else if (orientation == 2)
        v = VoxelOrZero(col, index, r);
      else
        v = VoxelOrZero(index, col, r);
      PutGrey(row, v);
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  if (path != nullptr) std::fclose(f);
  return 0;
}

int Compartment::writeToDataCube(DataCube* target) {
  if (target == nullptr || target->data == nullptr) return 1;
  float value = 0.9f;
  if (flags & (BODY | ENDPOINT | JUNCTION))
    value = 1.0f;
  else if (flags & NOTCONNECTED)
    value = 0.5f;
  // The target may be smaller than promised: only voxels inside it are set.
  const int tx = target->size[1];
  const int ty = target->dim >= 2 ? target->size[2] : 1;
  const int tz = target->dim >= 3 ? target->size[3] : 1;
  const int x0 = start[1], y0 = dim >= 2 ? start[2] : 0, z0 = StartZ();
  const int sx = size[1], sy = dim >= 2 ? size[2] : 1, sz = SizeZ();
  for (int z = z0; z < z0 + sz; ++z) {
    if (z < 0 || z >= tz) continue;
    for (int y = y0; y < y0 + sy; ++y) {
      if (y < 0 || y >= ty) continue;
      for (int x = x0; x < x0 + sx; ++x)
        if (x >= 0 && x < tx) target->data[(static_cast<long>(z) * ty + y) * tx + x] = value;
    }
  }
  return 0;
}
