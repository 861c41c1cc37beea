/*
 * Grows a region outward from a start voxel, taking voxels in order of arrival time and marking
 * them 1 in the output cube. SetStartPoint has to come before calculateRegionGrowing, which
 * alternates two steps: the neighbours of the last accepted point get a time and enter the trial
 * list, then the earliest entry is accepted. The state cube links these steps: a negative value
 * means untouched, any other is an arrival time. The input cube is also shared with Point3D
 * through a static pointer.
 */
#include "segmentation/region_growing.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

// One pointer serves all points, so constructing another RegionGrowing changes the cube that
// value() and breakvalue() read, also for existing points.
DataCube* Point3D::datcube = nullptr;

namespace {

const float kNotReached = 100000.0f;

bool Is3D(const DataCube* c) {
  return c != nullptr && c->dim == 3 && c->size.length >= 3;
}

// v^n by repeated squaring, so the speed law does not depend on how a
// library's pow treats integer exponents.
double IntPow(double v, int n) {
  // For v = 2 and n = 5 (binary 101) the result becomes 2, the base goes 4, 16, and the last bit
  // gives 2 * 16 = 32. An n of 0 gives 1.
  double result = 1.0;
  double base = v;
  while (n > 0) {
    if (n & 1) result *= base;
    base *= base;
    n >>= 1;
  }
  return result;
}

// The six face neighbours in the order the growing visits them.
const int kFace[6][3] = {{1, 0, 0}, {0, -1, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}};

}  // namespace

float Point3D::value() const {
  if (!Is3D(datcube) || datcube->data == nullptr) return 0.0f;
  return datcube->GetData(x, y, z);
}

float Point3D::breakvalue() const {
  if (!Is3D(datcube) || datcube->data == nullptr) return 0.0f;
  const float v = value();
  const float n[6] = {datcube->GetData(x - 1, y, z), datcube->GetData(x + 1, y, z),
                      datcube->GetData(x, y - 1, z), datcube->GetData(x, y + 1, z),
                      datcube->GetData(x, y, z - 1), datcube->GetData(x, y, z + 1)};
  double best = 0;
  for (int i = 0; i < 6; ++i) {
    // An equal neighbour would make the quotient 0/0, so the voxel's own value is used as the
    // term.
    const double term = n[i] == v ? static_cast<double>(v)
                                  : IntPow((std::log(static_cast<double>(v)) -
                                            std::log(static_cast<double>(n[i]))) /
                                               (static_cast<double>(v) - n[i]),
                                           30);
    if (i == 0 || term > best) best = term;
  }
  return static_cast<float>(best);
}

std::ostream& operator<<(std::ostream& os, const Point3D& p) {
  os << "x: " << p.x << " y: " << p.y << " z: " << p.z << " t: " << p.time << " v: "
     << p.value() << '\n';
  return os;
}

void TrialList::Insert(const Point3D& p) {
  // The running number next_ records the order of insertion beside the point.
  heap_.push_back(Entry{p, next_++});
  std::push_heap(heap_.begin(), heap_.end(), &TrialList::After);
}

void TrialList::PopFront() {
  // pop_heap only moves the front entry to the end, where pop_back removes it. The list must not
  // be empty; GetSmallest checks that.
  std::pop_heap(heap_.begin(), heap_.end(), &TrialList::After);
  heap_.pop_back();
}

std::vector<Point3D> TrialList::InOrder() const {
  // A copy is sorted, so listing the points leaves the heap untouched.
  std::vector<Entry> sorted(heap_);
  std::sort(sorted.begin(), sorted.end(),
            [](const Entry& a, const Entry& b) { return After(b, a); });
  std::vector<Point3D> points;
  points.reserve(sorted.size());
  for (const Entry& e : sorted) points.push_back(e.point);
  return points;
}

RegionGrowing::RegionGrowing(DataCube* in, DataCube* o, RegionGrowingTypes t, int l)
    : out(o), type(t), limit(l), extraCube(nullptr), stateCube(nullptr) {
  Init(in);
}

RegionGrowing::RegionGrowing(DataCube* in, DataCube* o, DataCube* extra, RegionGrowingTypes t,
                             int l)
    : out(o), type(t), limit(l), extraCube(extra), stateCube(nullptr) {
  Init(in);
}

// Only the state cube is owned; the input, output and extra cubes are left to the caller.
RegionGrowing::~RegionGrowing() { delete stateCube; }

void RegionGrowing::Init(DataCube* in) {
  Point3D::datcube = in;
  in_ = in;
  if (Is3D(in) && in->data != nullptr) {
    sx_ = in->size[1];
    sy_ = in->size[2];
    sz_ = in->size[3];
    if (sx_ < 0 || sy_ < 0 || sz_ < 0) sx_ = sy_ = sz_ = 0;
  }
  stateCube = in != nullptr ? new DataCube(*in) : new DataCube(3);
  if (stateCube->data != nullptr) {
    // -2 marks a voxel as untouched: GetTime reports any negative state as kNotReached.
    stateCube->SetAll(-2.0f);
  } else {
    noMemory_ = sx_ > 0 && sy_ > 0 && sz_ > 0;
    sx_ = sy_ = sz_ = 0;  // no state, so nothing lies inside
  }
}

int RegionGrowing::CheckCubes() const {
  // Asked first, because Init sets the sizes to 0 when the state has no memory, and the size check
  // would then print the wrong reason.
  if (noMemory_) return 1003;
  if (sx_ == 0 || sy_ == 0 || sz_ == 0 || !Is3D(out) || out->data == nullptr ||
      out->size[1] != sx_ || out->size[2] != sy_ || out->size[3] != sz_) {
    std::cerr << "RegionGrowing: input and output must be 3-D cubes of one size\n";
    return 1;
  }
  return 0;
}

int RegionGrowing::is_in_datacube(int x, int y, int z) const {
  return x >= 0 && x < sx_ && y >= 0 && y < sy_ && z >= 0 && z < sz_ ? 1 : 0;
}

int RegionGrowing::isnot_in_statecube(int x, int y, int z) const {
  // Does no range check of its own, so callers test is_in_datacube first.
  return stateCube->data[Index(x, y, z)] <= 0 ? 1 : 0;
}

float RegionGrowing::GetState(int x, int y, int z) const {
  return is_in_datacube(x, y, z) ? stateCube->data[Index(x, y, z)] : 0.0f;
}

void RegionGrowing::SetState(int x, int y, int z, double value) {
  if (is_in_datacube(x, y, z)) stateCube->data[Index(x, y, z)] = static_cast<float>(value);
}

float RegionGrowing::GetTime(int x, int y, int z) const {
  if (!is_in_datacube(x, y, z)) return kNotReached;
  const float s = stateCube->data[Index(x, y, z)];
  return s >= 0 ? s : kNotReached;
}

// The result is the time to cross a voxel, not a speed: for v = 2 the intensity type gives 1/32,
// so high values are crossed quickly. The default type returns v itself, which makes high values
// slow.
double RegionGrowing::GetVelo(int, int, int, double v) {
  switch (type) {
    case REGIONGROWING_RATIO:
      return 1.0 / IntPow(v, 25);
    case REGIONGROWING_INTENSITY:
      return 1.0 / IntPow(v, 5);
    default:
      return v;
  }
}

float RegionGrowing::Time(int x, int y, int z, double value) {
  // Adding the same crossing time to every neighbour keeps their order, so
  // the smallest neighbour time is taken first.
  float nearest = kNotReached;
  // Trial points count as well as accepted ones, since both have a state of 0 or more. With a
  // nearest time of 2 and a crossing time of 0.5 the result is 2.5.
  for (const int* d : kFace) {
    const float t = GetTime(x + d[0], y + d[1], z + d[2]);
    if (t < nearest) nearest = t;
  }
  return static_cast<float>(nearest + GetVelo(x, y, z, value));
}

int RegionGrowing::SetStartPoint(int x, int y, int z) {
  const int code = CheckCubes();
  if (code != 0) return code;
  if (!is_in_datacube(x, y, z)) {
    std::cerr << "RegionGrowing: start point " << x << ' ' << y << ' ' << z
              << " lies outside the cube\n";
    return 1;
  }
  startPoint = Point3D(x, y, z);
  stateCube->data[Index(x, y, z)] = 0.0f;
  // The growing loop starts from lastPoint, so the seed has to be stored there too.
  lastPoint = startPoint;
  (*out)(x, y, z) = 1.0f;
  seeded_ = true;
  std::cout << "Startpunkt gesetzt\n";
  return 0;
}

int RegionGrowing::Einfuegen(Point3D* p) {
  if (!is_in_datacube(p->x, p->y, p->z)) return 1;
  const float t = Time(p->x, p->y, p->z, in_->data[Index(p->x, p->y, p->z)]);
  p->time = t;
  trialList.Insert(*p);
  // The state gets the same time as the list entry. Once it is positive, InsertNeighbours skips
  // the voxel, which keeps this first time.
  stateCube->data[Index(p->x, p->y, p->z)] = t;
  return 0;
}

void RegionGrowing::InsertNeighbours(const Point3D& p) {
  for (const int* d : kFace) {
    Point3D n(p.x + d[0], p.y + d[1], p.z + d[2]);
    if (is_in_datacube(n.x, n.y, n.z) && isnot_in_statecube(n.x, n.y, n.z)) Einfuegen(&n);
  }
}

int RegionGrowing::SetNeighbourPoints(Point3D* p) {
  static const char kLine[] = "set neighbourpoints\n";
  std::cout.write(kLine, sizeof(kLine) - 1);
  InsertNeighbours(*p);
  return 0;
}

void RegionGrowing::Accept() {
  // Copied before PopFront, which removes the entry.
  lastPoint = trialList.Front();
  trialList.PopFront();
  const long i = Index(lastPoint.x, lastPoint.y, lastPoint.z);
  stateCube->data[i] = static_cast<float>(lastPoint.time);
  // Only points inside the cube enter the list; the output is checked
  // against the input's size before the growing starts.
  if (Is3D(out) && out->data != nullptr && out->size[1] == sx_ && out->size[2] == sy_ &&
      out->size[3] == sz_)
    out->data[i] = 1.0f;
}

int RegionGrowing::GetSmallest() {
  static const char kLine[] = "Get smallest\n";
  std::cout.write(kLine, sizeof(kLine) - 1);
  if (trialList.Empty()) return 1;
  Accept();
  return 0;
}

int RegionGrowing::calculateRegionGrowing() {
  const int code = CheckCubes();
  if (code != 0) return code;
  if (!seeded_) {
    std::cerr << "RegionGrowing: no start point set\n";
    return 1;
  }
  const long n = static_cast<long>(sx_) * sy_ * sz_;
  for (long i = 0; i < n; ++i) {
    const float v = in_->data[i];
    // Written as a negation so that a NaN, for which every comparison is false, is refused too.
    if (!(v >= 0) || std::isinf(v)) {
      std::cerr << "RegionGrowing: the cube holds a value below 0, infinite or not a number\n";
      return 1;
    }
  }
  // The test looks at the point accepted last. With a limit of 3, a point at time 2.5 lets the
  // growing go on, while one at 3.2 has already been marked in the output when it ends the loop.
  while (GetState(lastPoint.x, lastPoint.y, lastPoint.z) < static_cast<double>(limit)) {
    SetNeighbourPoints(&lastPoint);
    if (trialList.Empty()) break;
    GetSmallest();
  }
  std::cout << "regiongrowing end\n";
  return 0;
}

int RegionGrowing::PrintListe() {
  for (const Point3D& p : trialList.InOrder()) std::cout << p << ' ';
  std::cout << '\n';
  return 0;
}
