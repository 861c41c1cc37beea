/*
 * Builds and owns a stack of compartment lists over one data cube, the coarsest at the front. The
 * constructor starts it with a single compartment covering the whole cube; further levels come
 * from splitting the last list or straight from the bright voxels, one compartment each. The later
 * steps (body, distances, maxima, skeleton, marks, most output) are handed to levels.back(), so
 * they act on the level added last. The levels therefore have to be complete before a body is set,
 * and the shell distances need that body.
 */
#include "tree/multi_compartment_list.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <new>

#include "tree/mark.h"
#include "tree/structure.h"

namespace {

// Voxel offsets of the neighbour codes 9..34 on the finest level.
const short kOffsets[26][3] = {
    {0, 1, 1},   {0, -1, 1},  {1, 1, 1},    {1, 0, 1},   {-1, 0, 1},  {-1, 1, 1},  {-1, -1, 1},
    {1, -1, 1},  {0, 0, 1},   {1, 0, 0},    {1, 1, 0},   {0, -1, 0},  {-1, 0, 0},  {-1, 1, 0},
    {-1, -1, 0}, {1, -1, 0},  {0, 1, 0},    {1, 0, -1},  {1, 1, -1},  {0, -1, -1}, {-1, 0, -1},
    {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {0, 1, -1},  {0, 0, -1},
};

// Axes count from 1. A vector too short to have axis a yields the fallback, so a 2-D size can be
// asked for its z extent.
int Axis(const Vector<int>& v, int a, int missing) { return v.length >= a ? v[a] : missing; }

// Edge lengths of a cube; a 2-D cube is one voxel deep.
void CubeSize(const DataCube& c, int& sx, int& sy, int& sz) {
  sx = Axis(c.size, 1, 1);
  sy = Axis(c.size, 2, 1);
  sz = c.dim >= 3 ? Axis(c.size, 3, 1) : 1;
}

// One empty edge is enough: a box of 4 x 0 x 3 covers nothing.
bool HoldsNoVoxel(const Compartment& c) {
  for (int a = 1; a <= c.size.length; ++a)
    if (c.size[a] <= 0) return true;
  return false;
}

}  // namespace

// Takes the place of a null callback, so the lists are given a function they can call.
int MultiCompartmentList::EmptyCallBackFunction(int) { return 0; }

MultiCompartmentList::MultiCompartmentList(DataCube* c, int (*cb)(int))
    : callback(cb != nullptr ? cb : &MultiCompartmentList::EmptyCallBackFunction),
      cube(c),
      level(1),
      maxLevel(1),
      body(nullptr) {
  CompartmentList* first = new (std::nothrow) CompartmentList(cube, 1, callback);
  if (first == nullptr) {
    std::cout << "Cant malloc!\n" << std::endl;
    std::exit(1);
  }
  levels.push_back(first);
  // Compartment starts are voxel indices from the cube's first voxel, as on
  // the finest level built from scratch; the cube's own start is where the
  // cube lies in the stack and says nothing about its voxels.
  Vector<int> origin(cube->start.length);
  for (int a = 1; a <= origin.length; ++a) origin[a] = 0;
  // The null parent and code -1 belong to a compartment that no split produced; the voxel
  // compartments of the finest level are built the same way.
  first->addElementFront(new Compartment(cube, 0, origin, cube->size, nullptr, -1));
}

MultiCompartmentList::MultiCompartmentList(DataCube* c)
    : MultiCompartmentList(c, &MultiCompartmentList::EmptyCallBackFunction) {}

MultiCompartmentList::~MultiCompartmentList() {
  // The cube was passed in by the caller and is not deleted here.
  for (CompartmentList* l : levels) delete l;
  levels.clear();
}

// Appends one level made by halving the compartments of the last one. The plain split returns 0 on
// success. The smart split returns the longest edge of the new front compartment instead, so its 1
// means either edges of one voxel or nothing left to split.
int MultiCompartmentList::SplitLevel(bool smart) {
  if (levels.empty()) {
    std::cout << "List is empty!\n";
    return 1;
  }
  CompartmentList* coarse = levels.back();
  if (coarse->compartments.empty()) {
    std::cout << "Coarse List is empty!\n";
    return 1;
  }
  // Raised before the loop because the split methods give maxLevel to the children they build.
  ++maxLevel;
  CompartmentList* fine = new CompartmentList(cube, maxLevel, callback);
  int wanted = 8;
  if (smart) {
    const Compartment* first = coarse->compartments.front();
    const int sz = Axis(first->size, 3, 1);
    // Flat stacks are cut in x and y only until the blocks are roughly as deep as wide. A 512 x
    // 512 x 100 block gives four of 256 x 256 x 100, then four of 128 x 128 x 100; 128 is not
    // above 200, so the next split is into eight. The front compartment decides for the whole
    // level.
    if (Axis(first->size, 1, 1) > 2 * sz || Axis(first->size, 2, 1) > 2 * sz) wanted = 4;
  }
  for (Compartment* parent : coarse->compartments) {
    Compartment** children = nullptr;
    int count = wanted;
    // Fails for a cube that is neither 2-D nor 3-D, before an array is allocated, so there is
    // nothing to free.
    if (splitCompartment(parent, &children, count) != 0) continue;
    for (int i = 0; i < count; ++i) {
      // Halving an edge of one voxel leaves an empty half. Kept, it would be
      // split again at every level (8^k blocks for a line of voxels) and
      // each filtered as a block of margin alone, writing nothing back.
      if (HoldsNoVoxel(*children[i]))
        delete children[i];  // leaves its parent's son list too
      else
        fine->addElementFront(children[i]);
    }
    // Frees the array of pointers alone; the compartments kept now live in the new list.
    delete[] children;
  }
  // The smart split leaves its level without this wiring.
  if (!smart) fine->EvaluateAndSetNeigboursForList();
  levels.push_back(fine);
  if (!smart) return 0;
  // Nothing to measure when the cube could not be split.
  if (fine->compartments.empty()) return 1;
  const Compartment* first = fine->compartments.front();
  int edge = Axis(first->size, 1, 0);
  edge = std::max(edge, Axis(first->size, 2, 0));
  if (cube->dim >= 3) edge = std::max(edge, Axis(first->size, 3, 0));
  return edge;
}

int MultiCompartmentList::createNextLevel() { return SplitLevel(false); }

int MultiCompartmentList::createNextLevelSmart() { return SplitLevel(true); }

int MultiCompartmentList::splitCompartment(Compartment* c, Compartment*** children, int& count) {
  // The count passed in is a request, the one passed back the number made. Asking for 4 in a 3-D
  // cube cuts x and y and leaves z whole; a 2-D cube gives 4 whatever was asked.
  if (cube->dim == 2 || (cube->dim == 3 && count == 4)) return splitCompartment2D(c, children, count);
  if (cube->dim == 3) return splitCompartment3D(c, children, count);
  return 1;
}

int MultiCompartmentList::splitCompartment3D(Compartment* c, Compartment*** children, int& count) {
  const int x = c->start[1], y = c->start[2], z = c->start[3];
  const int sx = c->size[1], sy = c->size[2], sz = c->size[3];
  // Lower halves round down and upper halves take the rest, so the children cover the parent
  // without gap or overlap: an edge of 5 starting at 10 becomes 10..11 and 12..14. An edge of 1
  // gives a lower half of 0, which SplitLevel drops.
  const int hx = sx / 2, hy = sy / 2, hz = sz / 2;
  Compartment** made = new Compartment*[8];
  for (int code = 0; code < 8; ++code) {
    // Each bit of the code picks the upper half on one axis: code 5 is upper in x and z, lower in
    // y.
    const bool ux = code & 1, uy = code & 2, uz = code & 4;
    Vector<int> start(3), size(3);
    start[1] = ux ? x + hx : x;
    start[2] = uy ? y + hy : y;
    start[3] = uz ? z + hz : z;
    size[1] = ux ? sx - hx : hx;
    size[2] = uy ? sy - hy : hy;
    size[3] = uz ? sz - hz : hz;
    made[code] = new Compartment(cube, maxLevel, start, size, c, code);
    c->SetSon(made[code], code);
  }
  *children = made;
  count = 8;
  return 0;
}

int MultiCompartmentList::splitCompartment2D(Compartment* c, Compartment*** children, int& count) {
  const int x = c->start[1], y = c->start[2];
  const int sx = c->size[1], sy = c->size[2];
  const int hx = sx / 2, hy = sy / 2;
  Compartment** made = new Compartment*[4];
  for (int code = 0; code < 4; ++code) {
    // Same bits as in the 3-D split without the one for z: code 2 is lower in x, upper in y.
    const bool ux = code & 1, uy = code & 2;
    // A 3-D compartment keeps its whole z extent.
    Vector<int> start(c->start), size(c->size);
    start[1] = ux ? x + hx : x;
    start[2] = uy ? y + hy : y;
    size[1] = ux ? sx - hx : hx;
    size[2] = uy ? sy - hy : hy;
    made[code] = new Compartment(cube, maxLevel, start, size, c, code);
  }
  *children = made;
  count = 4;
  return 0;
}

// The child covers the same box as its parent and gets code 8, the one after the split codes 0 to
// 7.
int MultiCompartmentList::singleChildCompartment(Compartment* c, Compartment** child) {
  *child = new Compartment(cube, maxLevel, c->start, c->size, c, 8);
  return 0;
}

// The table needs one slot per voxel of the cube, x running fastest, then y, then z.
Compartment* MultiCompartmentList::DirektAcessCompartment(Compartment** table, int x, int y, int z,
                                                          short dx, short dy, short dz) const {
  int sx, sy, sz;
  CubeSize(*cube, sx, sy, sz);
  // Widened before adding, so a coordinate near the int limit cannot overflow.
  const int64_t nx = static_cast<int64_t>(x) + dx;
  const int64_t ny = static_cast<int64_t>(y) + dy;
  const int64_t nz = static_cast<int64_t>(z) + dz;
  // Must come before the lookup: x = -1 would otherwise land on the last voxel of the previous
  // row. In a cube of 10 x 20 x 5 the voxel (3, 2, 1) has index 3 + 20 + 200 = 223.
  if (nx < 0 || ny < 0 || nz < 0 || nx >= sx || ny >= sy || nz >= sz) return nullptr;
  // 64-bit: a cube of more than 2^31 voxels must not wrap the index.
  return table[nx + ny * sx + nz * static_cast<int64_t>(sx) * sy];
}

Compartment* MultiCompartmentList::DirectNeigbourAccess(Compartment** table, int x, int y, int z,
                                                        int code) const {
  // Codes below 9 lead to children, not neighbours, and have no entry in the offset table.
  if (code < 9 || code > 34) return nullptr;
  // Code 9 is entry 0; code 18 is entry 9, the voxel at x + 1.
  const short* o = kOffsets[code - 9];
  return DirektAcessCompartment(table, x, y, z, o[0], o[1], o[2]);
}

namespace {

// The compartments of four consecutive z planes by voxel, for wiring a level
// plane by plane: a table of the whole cube would cost 8 bytes a voxel
// (200 MB for a 512 x 512 x 100 stack).
class PlaneWindow {
 public:
  // Wiring plane z reads planes z - 1 to z + 1, while reserving for plane z + 1 reads up to z + 2.
  // With three planes, loading z + 2 would overwrite z - 1 before it was used.
  static constexpr int kPlanes = 4;

  PlaneWindow(int sx, int sy, int sz) : sx_(sx), sy_(sy), sz_(sz) {
    plane_ = static_cast<int64_t>(sx) * sy;
    // A cube of fewer than four planes needs only its own: z % kPlanes is then z itself. For 512 x
    // 512 voxels the full window takes 8 MB with 8-byte pointers.
    const int64_t n = plane_ * std::min(sz, kPlanes);
    slots_ = new (std::nothrow) Compartment*[n > 0 ? n : 1]();
  }
  ~PlaneWindow() { delete[] slots_; }
  PlaneWindow(const PlaneWindow&) = delete;
  PlaneWindow& operator=(const PlaneWindow&) = delete;

  // The allocation returns null instead of throwing, so ask this before using the window.
  bool ok() const { return slots_ != nullptr; }

  // Takes plane z in place of plane z - kPlanes.
  void Clear(int z) {
    // Voxels without a compartment are never Put, so pointers left from the old plane would turn
    // up as neighbours.
    std::fill(slots_ + Slot(z), slots_ + Slot(z) + plane_, nullptr);
  }
  void Put(int x, int y, int z, Compartment* c) { slots_[Slot(z) + x + y * static_cast<int64_t>(sx_)] = c; }

  // The neighbour of code 9..34 of the voxel (x, y, z), or null.
  Compartment* Neigbour(int x, int y, int z, int code) const {
    const short* o = kOffsets[code - 9];
    const int nx = x + o[0], ny = y + o[1], nz = z + o[2];
    if (nx < 0 || ny < 0 || nz < 0 || nx >= sx_ || ny >= sy_ || nz >= sz_) return nullptr;
    // Correct only for planes still held: planes 1 and 5 share a slot, and nothing here tells them
    // apart.
    return slots_[Slot(nz) + nx + ny * static_cast<int64_t>(sx_)];
  }

 private:
  int64_t Slot(int z) const { return (z % kPlanes) * plane_; }

  int sx_, sy_, sz_;
  int64_t plane_ = 0;
  Compartment** slots_ = nullptr;
};

// Compartments of a 2-D cube have no third start entry and all lie in plane 0.
int PlaneOf(const Compartment* c) { return c->start.length >= 3 ? c->start[3] : 0; }

}  // namespace

// Adds a level with one compartment per voxel above 0.1 and connects those that touch by face,
// edge or corner. Returns 1 when memory runs out.
int MultiCompartmentList::createFinestCompartmentListFromScratch() {
  int sx, sy, sz;
  CubeSize(*cube, sx, sy, sz);
  const int64_t plane = static_cast<int64_t>(sx) * sy;
  // Allocated before maxLevel and levels change, so a failure here leaves the object as it was.
  PlaneWindow window(sx, sy, sz);
  if (!window.ok()) {
    std::cerr << "multicompartmentlist: create from scratch : Can not malloc quit!\n";
    return 1;
  }
  level = maxLevel = maxLevel + 1;
  CompartmentList* fine = new CompartmentList(cube, maxLevel, callback);
  // Added while still empty, so the destructor frees it even after an early return.
  levels.push_back(fine);
  std::cout << "Create compartments\n" << std::flush;
  const float* voxels = cube->data;
  const int dims = cube->dim >= 3 ? 3 : 2;
  for (int z = 0; z < sz; ++z)
    for (int y = 0; y < sy; ++y)
      for (int x = 0; x < sx; ++x) {
        const int64_t at = x + y * static_cast<int64_t>(sx) + z * plane;
        // Compared in double, where a voxel stored as the float 0.1 lies slightly above 0.1 and is
        // kept. The negated test also skips NaN.
        if (!(static_cast<double>(voxels[at]) > 0.1)) continue;
        Vector<int> start(dims), size(dims);
        start[1] = x;
        start[2] = y;
        size[1] = size[2] = 1;
        if (dims == 3) {
          start[3] = z;
          size[3] = 1;
        }
        Compartment* c = new (std::nothrow) Compartment(cube, level, start, size, nullptr, -1);
        if (c == nullptr) {
          std::cerr << "multicompartmentlist: create from scratch : Can not malloc quit!\n";
          return 1;
        }
        fine->addElementFront(c);
      }
  std::cout << "Created: " << fine->nrOfCompartments << " compartments\n" << std::flush;
  std::cout << "Set neigbours\n" << std::flush;
  // The list runs backwards from the last voxel, so from its back it gives
  // the compartments in voxel order, plane by plane. Wiring plane z needs
  // planes z - 1 to z + 1; before it, the compartments of plane z + 1, which
  // it gives their first reverse entries, get room for all their
  // connections: as many own as reverse ones, one per neighbour.
  auto filler = fine->compartments.rbegin();
  // The iterators behind fill, reserve and the wiring loop only move forward, each stopping at the
  // first compartment of a later plane. Planes must therefore be asked for in rising order with
  // none left out; a skipped plane would hold its iterator there for good. A plane without
  // compartments moves nothing.
  auto fill = [&](int z) {
    if (z >= sz) return;
    window.Clear(z);
    for (; filler != fine->compartments.rend() && PlaneOf(*filler) == z; ++filler)
      window.Put((*filler)->start[1], (*filler)->start[2], z, *filler);
  };
  auto reserver = fine->compartments.rbegin();
  auto reserve = [&](int z) {
    for (; reserver != fine->compartments.rend() && PlaneOf(*reserver) == z; ++reserver) {
      Compartment* c = *reserver;
      int n = 0;
      for (int code = 9; code <= 34; ++code)
        n += window.Neigbour(c->start[1], c->start[2], z, code) != nullptr;
      c->connections.Reserve(n);
      c->reverseConnections.Reserve(n);
    }
  };
  // The loop reserves one plane ahead, so plane 0 is done here, and counting its neighbours needs
  // planes 0 and 1 loaded.
  fill(0);
  fill(1);
  reserve(0);
  auto wirer = fine->compartments.rbegin();
  for (int z = 0; z < sz; ++z) {
    // At z = 5 this loads plane 7 over plane 3, leaving 4 to 7. It has to precede reserve(6),
    // which counts neighbours in plane 7.
    fill(z + 2);
    reserve(z + 1);
    for (; wirer != fine->compartments.rend() && PlaneOf(*wirer) == z; ++wirer) {
      Compartment* c = *wirer;
      for (int code = 9; code <= 34; ++code) {
        Compartment* n = window.Neigbour(c->start[1], c->start[2], z, code);
        if (n != nullptr) c->SetNeigbour(n, code);
      }
    }
  }
  fine->neigbourhoodType = 26;
  std::cout << *fine << '\n';
  return 0;
}

// Tests the compartments of the last level one by one. This suits a level made from scratch, whose
// compartments are built without a parent and so cannot be reached by descending from the first
// level. A position on a voxel that got no compartment gives null.
Compartment* MultiCompartmentList::FindFinestCompartmentSurroundingInFinestList(Vector<int> position) {
  if (levels.empty()) {
    std::cout << "List is empty!\n";
    return nullptr;
  }
  Compartment* found = nullptr;
  for (Compartment* c : levels.back()->compartments)
    if (c->IsPointInCompartment(position)) {
      found = c;
      break;
    }
  std::cout << "Found compartment surrounding" << position << '\n';
  std::cout << "Compartment at " << static_cast<const void*>(found) << '\n';
  if (found == nullptr) std::cout << "Did not find any compartments surrounding this position\n";
  return found;
}

// Finds the compartment of the first level that holds the position, then follows children down, so
// it relies on levels linked by splitting.
Compartment* MultiCompartmentList::FindFinestCompartmentSurrounding(Vector<int> position) {
  if (levels.empty()) {
    std::cout << "List is empty!\n";
    return nullptr;
  }
  Compartment* found = nullptr;
  for (Compartment* c : levels.front()->compartments)
    if (c->IsPointInCompartment(position)) {
      found = c;
      break;
    }
  std::cout << "Found compartment surrounding" << position << '\n';
  std::cout << "Compartment at " << static_cast<const void*>(found) << '\n';
  if (found == nullptr) {
    std::cout << "Did not find any compartments surrounding this position\n";
    return nullptr;
  }
  return FindFinestCompartmentSurrounding(found, position);
}

Compartment* MultiCompartmentList::FindFinestCompartmentSurrounding(Compartment* c,
                                                                    Vector<int> position) {
  // Iterative descent: one level per step.
  for (;;) {
    Compartment* next = nullptr;
    // Codes 0 to 7 are split children and 8 the single child with its parent's box. Codes from 9
    // on are neighbours and must not be followed, or the search would leave the branch.
    for (short code = 0; code <= 8 && next == nullptr; ++code) {
      Compartment* son = c->GetConnection(code);
      if (son != nullptr && son->IsPointInCompartment(position)) next = son;
    }
    // With no child holding the position, c is the answer even if it lies above the last level;
    // SetBodyFrom checks for that.
    if (next == nullptr) return c;
    std::cout << "Is in Comp!!!\n";
    c = next;
  }
}

// Shared end of both body searches. Either refusal returns 11002 and leaves the current body
// unchanged.
int MultiCompartmentList::SetBodyFrom(Compartment* found) {
  if (found == nullptr) {
    std::cerr << "Cant find Origin!!!\n";
    return 11002;
  }
  // A descent can stop early on a coarse compartment, but the later steps run on the last list, so
  // its body must come from there.
  if (found->level < maxLevel) {
    std::cerr << "Does not belong to maxlevel=" << maxLevel << '\n'
              << "Level of Comp is:" << found->level << '\n';
    return 11002;
  }
  std::cout << "Body Compartment:\n" << *found << '\n';
  found->flags |= BODY;
  body = found;
  // The list keeps a body pointer of its own besides the one in this object.
  levels.back()->body = found;
  return 0;
}

int MultiCompartmentList::SetBodyDirectFromFinestList(Vector<int> position) {
  std::cout << "Search for finest compartment surrounding body at : \n" << position << '\n';
  return SetBodyFrom(FindFinestCompartmentSurroundingInFinestList(position));
}

int MultiCompartmentList::SetBody(Vector<int> position) {
  std::cout << "Search for finest compartment surrounding body at : \n" << position << '\n';
  return SetBodyFrom(FindFinestCompartmentSurrounding(position));
}

// This and the following calls use levels.back() without a check: the constructor adds the first
// list and only the destructor removes any. The fixed 0 carries no result from the list.
int MultiCompartmentList::ReduceFinestList(double threshold) {
  levels.back()->reduceList(threshold);
  return 0;
}

int MultiCompartmentList::DeleteNonConnectedFromFinestList() {
  levels.back()->deleteNonConnected();
  return 0;
}

// The three distance calls starting here return the list's own result, so the caller can test it.
int MultiCompartmentList::CalcualteAndSetDistancesFromBodyCompartment() {
  return levels.back()->CalcualteAndSetDistancesFromBodyCompartment();
}

int MultiCompartmentList::CalcualteAndSetDistancesFromBodyCompartment27() {
  return levels.back()->CalcualteAndSetDistancesFromBodyCompartment27();
}

int MultiCompartmentList::CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction() {
  return levels.back()->CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction();
}

int MultiCompartmentList::CalcualteAndSetDistancesFromBodyCompartment_ShellModel() {
  CompartmentList* l = levels.back();
  // Without a body there are no shells to label.
  if (l->CalcualteAndSetDistancesFromBodyCompartment_shellModel() != 0) return 1;
  // Runs only once the shell distances have been computed without error.
  l->CalcualteAndSetIndex_shellModel();
  return 0;
}

int MultiCompartmentList::DetectCellbody(std::list<Vector<double>>* out, double percent) {
  levels.back()->DetectCellbody(out, percent);
  return 0;
}

int MultiCompartmentList::DetectCellbody(CellBodyPoints* out, double percent) {
  levels.back()->DetectCellbody(out, percent);
  return 0;
}

// A literal nullptr converts equally well to both pointer types above, which would make the call
// ambiguous; this overload resolves it.
int MultiCompartmentList::DetectCellbody(std::nullptr_t, double percent) {
  levels.back()->DetectCellbody(nullptr, percent);
  return 0;
}

int MultiCompartmentList::SearchLokalMaximaOfDistance6AndCreateButtonCompList() {
  levels.back()->SearchLokalMaximaOfDistance6AndCreateButtonCompList();
  return 0;
}

int MultiCompartmentList::SearchLokalMaximaOfDistance27AndCreateButtonCompList() {
  levels.back()->SearchLokalMaximaOfDistance27AndCreateButtonCompList();
  return 0;
}

int MultiCompartmentList::SearchLokalMaximaOfDistance27SharpAndCreateButtonCompList() {
  levels.back()->SearchLokalMaximaOfDistance27SharpAndCreateButtonCompList();
  return 0;
}

int MultiCompartmentList::SearchLokalMaximaAndCreateButtonCompList_ShellModel() {
  levels.back()->SearchLokalMaximaAndCreateButtonCompList_ShellModel();
  return 0;
}

int MultiCompartmentList::CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther(
    double minDistance, double r) {
  levels.back()->CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther(minDistance, r);
  return 0;
}

int MultiCompartmentList::CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther_ShellModel(
    double a, double b) {
  levels.back()->CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther_ShellModel(a, b);
  return 0;
}

int MultiCompartmentList::MarkBoundaryCompartments() {
  levels.back()->MarkBoundaryCompartments();
  return 0;
}

int MultiCompartmentList::SetNeigbour27() {
  levels.back()->SetNeigbours27();
  return 0;
}

int MultiCompartmentList::ExtractSkeleton() {
  levels.back()->extractSkeleton();
  return 0;
}

int MultiCompartmentList::ExtractSkeleton2() {
  levels.back()->extractSkeleton2();
  return 0;
}

int MultiCompartmentList::WalkFromButtonsToBodyAndCreateNeuronStructure() {
  return levels.back()->WalkFromButtonsToBodyAndCreateNeuronStructure();
}

int MultiCompartmentList::createMarkList(std::list<Mark*>& marks) {
  return levels.back()->createMarkList(marks);
}

int MultiCompartmentList::AddMark(Mark& mark) { return levels.back()->AddMark(mark); }

// Takes the id of a compartment, not the mark's own id; Mark keeps the two in separate fields.
int MultiCompartmentList::DeleteMark(int compartmentId) {
  return levels.back()->DeleteMark(compartmentId);
}

// The writers pass on the list's result, so a file that could not be opened
// is not reported as written.
int MultiCompartmentList::writeQuirvA(int, char* path) { return levels.back()->writeQuirvA(path); }

// The first argument is ignored: the last level is written whatever number is passed.
int MultiCompartmentList::writeDX(int, char* path) { return levels.back()->writeDX(path); }

int MultiCompartmentList::writeToDataCube(DataCube* target) {
  levels.back()->writeToDataCube(target);
  return 0;
}

int MultiCompartmentList::writeButtonCompListToDataCube(DataCube* target) {
  levels.back()->writeButtonCompListToDataCube(target);
  return 0;
}

int MultiCompartmentList::writeTestOutPut() {
  // Has the same effect on the level as calling MarkBoundaryCompartments, so this does more than
  // print.
  levels.back()->MarkBoundaryCompartments();
  levels.back()->TestOutPut();
  return 0;
}

// Read from the last list at each call, so adding a level changes which list answers.
Cellbody* MultiCompartmentList::GetCellBody() { return levels.back()->cellbody; }

// Levels count from 1, the coarsest first, and unlike the other writers this one can reach any of
// them. The result is 1 only when there is no such level; 0 does not tell whether the file was
// written.
int MultiCompartmentList::writeSlicesPPM(int lev, char* path, int index, int orientation) {
  int n = 1;
  for (CompartmentList* l : levels) {
    if (n == lev) {
      l->writeSlicesPPM(path, index, orientation);
      return 0;
    }
    ++n;
  }
  return 1;
}

// Numbers the levels from 1 as writeSlicesPPM does, so a printed number can be passed there.
std::ostream& operator<<(std::ostream& os, const MultiCompartmentList& m) {
  os << "#####MultiCompartemtList#####\n";
  int n = 1;
  for (const CompartmentList* l : m.levels) os << "Level:" << n++ << '\n' << *l << '\n';
  os << "#############################\n";
  return os;
}
