#include "tree/structure_output.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

#include "tree/compartment.h"

namespace {

const char* const kNoProximal = "Error no CELLBODY but proximal=0";

// Centre of a compartment in voxel units; a 2-D compartment lies in z = 0.
void Centre(const Compartment& c, double& x, double& y, double& z) {
  x = c.start[1] + 0.5 * c.size[1];
  y = c.start[2] + 0.5 * c.size[2];
  z = c.start.length >= 3 && c.size.length >= 3 ? c.start[3] + 0.5 * c.size[3] : 0.5;
}

double StartZ(const Compartment& c) { return c.start.length >= 3 ? c.start[3] : 0.0; }

void Spacing(const Compartment& c, double& sx, double& sy, double& sz) {
  sx = c.spaceing.length >= 1 ? c.spaceing[1] : 1.0;
  sy = c.spaceing.length >= 2 ? c.spaceing[2] : 1.0;
  sz = c.spaceing.length >= 3 ? c.spaceing[3] : 1.0;
}

bool LacksProximal(Structure const& s) {
  return s.kind != 1 && (s.proximalLink == nullptr || s.proximalLink->proximalStructure == nullptr);
}

// The compartment a section ends at: a dendrite's distal junction.
Compartment* OwnCompartment(Structure const& s) {
  if (s.kind == 2 && s.distalLink != nullptr) return s.distalLink->compartment;
  return s.compartment;
}

// A point of a dendrite or button section with its radius.
struct SectionPoint {
  Compartment* c;
  double r;
};

// The path from its last to its first compartment, then the own compartment,
// each paired with its radius counted from the back of `radii`. A radius
// that was never measured counts as 0.
std::vector<SectionPoint> SectionPoints(Structure const& s) {
  std::vector<SectionPoint> points;
  points.reserve(s.path.size() + 1);
  auto r = s.radii.rbegin();
  const double own = r != s.radii.rend() ? *r++ : 0.0;
  for (auto p = s.path.rbegin(); p != s.path.rend(); ++p) {
    const double radius = r != s.radii.rend() ? *r++ : 0.0;
    points.push_back({*p, radius});
  }
  Compartment* c = OwnCompartment(s);
  if (c != nullptr) points.push_back({c, own});
  return points;
}

void WritePt3d(std::ostream& os, const Compartment& c, double x, double y, double z, double r) {
  double sx, sy, sz;
  Spacing(c, sx, sy, sz);
  // NEURON takes the diameter.
  os << "{pt3dadd(" << x * sx << ", " << y * sy << ", " << z * sz << ", " << 2.0 * r << ")}\n";
}

void WriteDXPoint(std::ostream& radii, std::ostream& positions, int& counter, const Compartment& c,
                  double x, double y, double z, double r) {
  double sx, sy, sz;
  Spacing(c, sx, sy, sz);
  ++counter;
  radii << r << '\n';
  positions << x * sx << ' ' << y * sy << ' ' << z * sz << '\n';
}

}  // namespace

std::ostream& operator<<(std::ostream& os, Structure const& s) {
  if (LacksProximal(s)) {
    // Kept out of the commands: NEURON reads this text.
    os << "/* " << kNoProximal << " */\n";
    return os;
  }
  if (s.kind == 1) {
    os << "{create Cellbody}\n{access Cellbody}\n{nseg=2}\n{pt3dclear()}\n";
    if (s.compartment != nullptr) {
      Compartment& c = *s.compartment;
      double x, y, z;
      Centre(c, x, y, z);
      WritePt3d(os, c, x, y, StartZ(c), c.CalculateRadius(0.05, 1));
      WritePt3d(os, c, x, y, z, c.CalculateRadius(0.05, 1));
    }
  } else if (s.kind == 2 || s.kind == 3) {
    const Structure* p = s.proximalLink->proximalStructure;
    os << "{create Dendrite" << s.id << "}\n";
    if (p->kind == 1) {
      if (s.kind == 2)
        os << "{connect Dendrite" << s.id << "(0), Cellbody(1)}\n";
      else
        os << "{connect  Dendrite" << s.id << "(0), Cellbody(1)}\n\n";
    } else {
      os << "{connect Dendrite" << s.id << "(0), Dendrite" << p->id << "(1)}\n";
    }
    os << "{access Dendrite" << s.id << "}\n";
    os << "{nseg=" << (1 + s.path.size()) << "}\n";
    os << "{pt3dclear()}\n";
    for (const SectionPoint& pt : SectionPoints(s)) {
      double x, y, z;
      Centre(*pt.c, x, y, z);
      WritePt3d(os, *pt.c, x, y, z, pt.r);
    }
    os << '\n';
  }
  if (s.distalLink != nullptr) os << *s.distalLink;
  return os;
}

std::ostream& operator<<(std::ostream& os, Link const& l) {
  for (const Structure* s : l.distalStructures) os << *s;
  return os;
}

int createDataForDX(std::ostream& radii, std::ostream& positions, std::ostream& connections,
                    int& counter, int& parent, Structure const& s) {
  if (LacksProximal(s)) {
    std::cout << kNoProximal << '\n';
    return 1;
  }
  if (s.kind == 1) {
    if (s.compartment != nullptr) {
      Compartment& c = *s.compartment;
      double x, y, z;
      Centre(c, x, y, z);
      WriteDXPoint(radii, positions, counter, c, x, y, StartZ(c), c.CalculateRadius(0.05, 1));
      WriteDXPoint(radii, positions, counter, c, x, y, z, c.CalculateRadius(0.05, 1));
      connections << counter - 1 << ' ' << counter << '\n';
    }
  } else if (s.kind == 2 || s.kind == 3) {
    int prev = parent;
    for (const SectionPoint& pt : SectionPoints(s)) {
      double x, y, z;
      Centre(*pt.c, x, y, z);
      WriteDXPoint(radii, positions, counter, *pt.c, x, y, z, pt.r);
      connections << prev << ' ' << counter << '\n';
      prev = counter;
    }
  }
  if (s.distalLink != nullptr) createDataForDX(radii, positions, connections, counter, *s.distalLink);
  return 0;
}

int createDataForDX(std::ostream& radii, std::ostream& positions, std::ostream& connections,
                    int& counter, Link const& l) {
  // Every section starting here hangs on the junction's point.
  const int junction = counter;
  int result = 0;
  for (const Structure* s : l.distalStructures) {
    int parent = junction;
    if (createDataForDX(radii, positions, connections, counter, parent, *s) != 0) result = 1;
  }
  return result;
}

int writeToDataCube(DataCube* cube, Structure const& s) {
  if (LacksProximal(s)) {
    std::cout << kNoProximal << '\n';
    return 1;
  }
  if (s.kind == 1) {
    if (s.compartment != nullptr) {
      Compartment& c = *s.compartment;
      Vector<double> p(3);
      Centre(c, p[1], p[2], p[3]);
      const double z = p[3];
      p[3] = StartZ(c);
      drawBall(cube, p, c.CalculateRadius(0.05, 1));
      p[3] = z;
      drawBall(cube, p, c.CalculateRadius(0.05, 1));
    }
  } else if (s.kind == 2 || s.kind == 3) {
    Vector<double> p(3);
    for (const SectionPoint& pt : SectionPoints(s)) {
      Centre(*pt.c, p[1], p[2], p[3]);
      drawBall(cube, p, pt.r);
    }
  }
  if (s.distalLink != nullptr) writeToDataCube(cube, *s.distalLink);
  return 0;
}

int writeToDataCube(DataCube* cube, Link const& l) {
  int result = 0;
  for (const Structure* s : l.distalStructures)
    if (writeToDataCube(cube, *s) != 0) result = 1;
  return result;
}

int drawBall(DataCube* cube, Vector<double> centre, double radius) {
  if (std::isnan(radius)) return 0;
  // Offsets reach one voxel beyond the radius truncated, and on an axis whose
  // spacing is below 1 as far as the radius (in the spacing's units) reaches.
  // The box is worked out in doubles and clipped to the cube before any index
  // is formed, so that no centre or radius, however far off or large, makes
  // an index overflow or the loops run past the cube.
  double c[3];
  int lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    if (!std::isfinite(centre[a + 1])) return 0;
    c[a] = std::trunc(centre[a + 1]);
    double reach = std::trunc(radius);
    const double s = std::fabs(cube->spaceing[a + 1]);
    if (s > 0.0 && s < 1.0 && radius > 0.0) reach = std::max(reach, std::floor(radius / s));
    reach += 1.0;
    const double first = std::max(c[a] - reach, 0.0);
    const double last = std::min(c[a] + reach, static_cast<double>(cube->size[a + 1]) - 1.0);
    if (!(first <= last)) return 0;
    lo[a] = static_cast<int>(std::ceil(first));
    hi[a] = static_cast<int>(std::floor(last));
  }
  const double r2 = radius * radius;
  for (int x = lo[0]; x <= hi[0]; ++x)
    for (int y = lo[1]; y <= hi[1]; ++y)
      for (int z = lo[2]; z <= hi[2]; ++z) {
        const double d = cube->DCNorm(x - c[0], y - c[1], z - c[2]);
        if (d * d > r2) continue;
        cube->SetData(x, y, z, 1.0f);
      }
  return 0;
}
