/*
 * Compartments are boxes of voxels in a DataCube, joined into a graph by numbered links: kinds 0
 * to 8 lead to sons, 9 to 34 to neighbours and 35 to the father. A link is kept at both ends, in
 * connections of its source and reverseConnections of its target, which lets a dying compartment
 * remove itself from its peers. Neighbours are found in two passes: FindAndSetMyNeigbours6 goes
 * through the father for the six face kinds, and FindAndSetMyNeigbours27 composes the other twenty
 * from those. The surface and boundary checks leave their results in flags, and voxel reads go
 * through CubeVoxel, which checks the cube's bounds.
 */
#include "tree/compartment.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

int Compartment::IDCounter = 0;

namespace {

// Copies `from` into `v`, in `storage` (four elements) when it fits.
template <class T>
void Place(Vector<T>& v, T* storage, const Vector<T>& from) {
  // Values are stored at 1 to length, leaving index 0 unused, so the four elements have room for
  // three.
  if (from.length > 3) {
    v = from;
    return;
  }
  v.Borrow(storage, from.length);
  for (int i = 1; i <= from.length; ++i) storage[i] = from[i];
}

}  // namespace

Compartment::Compartment(DataCube* c, int lev, const Vector<int>& st, const Vector<int>& sz,
                         Compartment* father, int position)
    : Volume(NoVectors(), GEOMETRY_BOX, c->dim),
      cube(c),
      id(IDCounter++),
      level(lev),
      distance(kNotReached),
      shell(kNotReached),
      positionInFather(static_cast<short>(position)),
      handle_(CompartmentPool::Adopt(this)),
      flags(0),
      nrOfNeigbours(0),
      nrOfPassingThrough(0),
      nrOfBifurcations(0),
      link(nullptr),
      structure(nullptr) {
  // The lists are tied together before the first entry goes in, which happens at the end of this
  // constructor.
  connections.Pair(&reverseConnections);
  reverseConnections.Pair(&connections);
  Place(start, placedStart_, st);
  Place(size, placedSize_, sz);
  Place(spaceing, placedSpaceing_, c->spaceing);
  // Only the upward link is made here. The father's own link to this son comes from SetSon.
  if (father != nullptr) addToConnectionList(35, father);
}

namespace {

// Ends the process, since a graph whose two ends disagree cannot be repaired here. Callers rely on
// it not returning: they use pointers afterwards that they have just tested for null.
[[noreturn]] void GraphBroken() {
  std::cerr.flush();
  std::exit(1);
}

}  // namespace

Compartment::~Compartment() {
  // A member of a list being freed was unlinked from the survivors already;
  // its remaining peers are freed with it, some maybe before it.
  if (!dying_) {
    // Unlink reads both lists to find the peers, so it has to run before either is cleared.
    Unlink(false);
    // The reverse list first: its entries may read the own list.
    reverseConnections.Clear();
    connections.Clear();
  }
  // Pairs with Adopt in the constructor, so it is needed for members of a dying list too.
  CompartmentPool::Leave(this, handle_);
}

// The pool answers null when it does not supply the block, and the global heap takes over.
// operator delete has to tell the two apart again.
void* Compartment::operator new(size_t bytes) {
  void* p = CompartmentPool::Allocate(bytes);
  return p != nullptr ? p : ::operator new(bytes);
}

void* Compartment::operator new(size_t bytes, const std::nothrow_t& tag) noexcept {
  void* p = CompartmentPool::Allocate(bytes);
  return p != nullptr ? p : ::operator new(bytes, tag);
}

// Release returns false for a block that is not the pool's; only such a block may go to the global
// delete.
void Compartment::operator delete(void* p) noexcept {
  if (p != nullptr && !CompartmentPool::Release(p)) ::operator delete(p);
}

// The language calls this form when a constructor throws inside a nothrow new.
void Compartment::operator delete(void* p, const std::nothrow_t&) noexcept {
  Compartment::operator delete(p);
}

// The whole list must be marked dying_ before the first call, because Unlink recognises the peers
// to skip by that mark. The destructor then does no unlinking for marked members.
void Compartment::UnlinkFromSurvivors() { Unlink(true); }

// Whoever points at us forgets us, and we leave the reverse lists of
// everything we point at. With `survivorsOnly` the peers that die with us
// are left alone. Our own lists stay as they are.
void Compartment::Unlink(bool survivorsOnly) {
  const int nr = reverseConnections.Count();
  const int nc = connections.Count();
  // The entries read in one pass each rather than one by one; a coarse
  // compartment with more than fit here reads them one by one.
  constexpr int kRoom = 64;
  short reverseKinds[kRoom], ownKinds[kRoom];
  uint32_t reversePeers[kRoom], ownPeers[kRoom];
  // Both lists are copied or neither, so one flag serves all four readers below.
  const bool copied = nr <= kRoom && nc <= kRoom;
  if (copied) {
    reverseConnections.Entries(reverseKinds, reversePeers);
    connections.Entries(ownKinds, ownPeers);
  }
  auto reverseKind = [&](int i) { return copied ? reverseKinds[i] : reverseConnections.KindAt(i); };
  auto reversePeer = [&](int i) {
    return copied ? CompartmentPool::At(reversePeers[i]) : reverseConnections.PeerAt(i);
  };
  auto ownKind = [&](int i) { return copied ? ownKinds[i] : connections.KindAt(i); };
  auto ownPeer = [&](int i) { return copied ? CompartmentPool::At(ownPeers[i]) : connections.PeerAt(i); };
  // The peers lie all over the heap: ask for all of them at once rather than
  // waiting for each in turn.
  for (int i = 0; i < nr; ++i) __builtin_prefetch(reversePeer(i));
  // A target may be null here; prefetching a null address does not fault.
  for (int i = 0; i < nc; ++i) __builtin_prefetch(ownPeer(i));
  // Then the entries to remove; a list being freed mostly has peers that go
  // with it and need no removal.
  for (int i = 0; i < nr && !survivorsOnly; ++i) {
    const Compartment* from = reversePeer(i);
    if (from != nullptr && from != this) from->connections.Prefetch(reverseKind(i));
  }
  for (int i = 0; i < nc && !survivorsOnly; ++i) {
    const Compartment* to = ownPeer(i);
    if (to != nullptr && to != this) to->reverseConnections.Prefetch(ownKind(i));
  }
  // Only lists of other compartments shrink in these two loops, as links to itself are skipped, so
  // the index i stays valid without the copies too.
  for (int i = 0; i < nr; ++i) {
    Connection r(reverseKind(i), reversePeer(i), this);
    if (!survivorsOnly && r.to != this) {
      std::cerr << "Error, wrong connection! .to\n";
      GraphBroken();
    }
    if (r.from == nullptr) {
      std::cerr << " Error Referrence Points EMPTY!!!\n";
      GraphBroken();
    }
    if (survivorsOnly ? r.from->dying_ : r.from == this) continue;  // goes with us
    // A nonzero result means the peer has no matching entry, so the rule that links exist at both
    // ends was already broken.
    if (r.from->connections.RemoveFirst(r.kind, this) != 0) {
      std::cerr << "I was looking for:\n" << r << '\n' << "Could not find entry, quit!!!\n";
      GraphBroken();
    }
  }
  for (int i = 0; i < nc; ++i) {
    Connection c(ownKind(i), this, ownPeer(i));
    if (!survivorsOnly && c.from != this) {
      std::cerr << "Error, wrong connection! .from\n";
      GraphBroken();
    }
    // addToConnectionList(Connection&) accepts a null target and then makes no reverse entry, so
    // there is nothing to remove for one.
    if (c.to == nullptr || (survivorsOnly ? c.to->dying_ : c.to == this)) continue;
    if (c.to->reverseConnections.RemoveFirst(c.kind, this) != 0) {
      std::cerr << "Try to delete from ReverseConnection List!\n"
                << "I was looking:\n"
                << c << '\n'
                << "Could not find entry, quit!!!\n";
      GraphBroken();
    }
  }
}

// The list supplies only the kind and the peer; its owner is filled in as the source.
Connection Compartment::OwnConnection(int i) const {
  return Connection(connections.KindAt(i), const_cast<Compartment*>(this), connections.PeerAt(i));
}

Connection Compartment::ReverseConnection(int i) const {
  return Connection(reverseConnections.KindAt(i), reverseConnections.PeerAt(i),
                    const_cast<Compartment*>(this));
}

// The entry goes into this compartment's list whatever c.from says, but the reverse entry records
// c.from. The two must be the same compartment, or the later removal looks in the wrong list.
int Compartment::addToConnectionList(Connection& c) {
  connections.PushFront(c.kind, c.to);
  if (c.to != nullptr) c.to->addToReverseConnectionList(c);
  return 0;
}

int Compartment::addToConnectionList(short kind, Compartment* to) {
  if (to == nullptr) return 1;
  Connection c(kind, this, to);
  return addToConnectionList(c);
}

int Compartment::addToReverseConnectionList(Connection& c) {
  reverseConnections.PushFront(c.kind, c.from);
  return 0;
}

// The link runs one way: c gains only a reverse entry, and its own neighbour link back needs a
// separate call.
int Compartment::SetNeigbour(Compartment* c, int kind) {
  if (kind < 9 || kind > 34 || c == nullptr) return 1;
  return addToConnectionList(static_cast<short>(kind), c);
}

int Compartment::SetSon(Compartment* c, int position) {
  if (position < 0 || position > 8 || c == nullptr) return 1;
  return addToConnectionList(static_cast<short>(position), c);
}

// Removes this end only. The target's reverse entry has to be removed as well with
// deleteFromReverseConnectionList; if it stays, the target's destructor finds no match here and
// ends the process.
int Compartment::deleteFromConnectionList(Connection& c) {
  if (c.from != this) return 1;
  return connections.RemoveFirst(c.kind, c.to);
}

int Compartment::deleteFromReverseConnectionList(Connection& c) {
  if (c.to != this) return 1;
  return reverseConnections.RemoveFirst(c.kind, c.from);
}

// With a = -1 this gives the sibling at position b. Otherwise it goes to the father's neighbour of
// kind a and takes that one's son b, or the neighbour itself when it has no such son, so the
// result can be coarser than this compartment.
Compartment* Compartment::GetNeigbourThrouhPositionIdentifier(int a, int b) {
  Compartment* father = GetConnection(35);
  if (father == nullptr) {
    std::cerr << "Cant find father, quit!!!\n";
    GraphBroken();
  }
  if (a == -1) return father->GetConnection(static_cast<short>(b));
  Compartment* x = father->GetConnection(static_cast<short>(a));
  if (x == nullptr) return nullptr;
  Compartment* child = x->GetConnection(static_cast<short>(b));
  return child != nullptr ? child : x;
}

// The order b, a is tried only when there is no neighbour a at all. A neighbour a that lacks a
// neighbour b gives null.
Compartment* Compartment::NeigbourOfNeigbour(short a, short b) const {
  if (Compartment* n = GetConnection(a)) return n->GetConnection(b);
  if (Compartment* n = GetConnection(b)) return n->GetConnection(a);
  return nullptr;
}

Compartment* Compartment::NeigbourOfNeigbourOfNeigbour(short a, short b, short c) const {
  // Each row fixes the first step and the loop tries the other two both ways round, so all six
  // orders are covered. Unlike the two-step search, a dead end moves on to the next order.
  const short orders[3][3] = {{a, b, c}, {b, a, c}, {c, a, b}};
  for (const auto& o : orders) {
    Compartment* first = GetConnection(o[0]);
    if (first == nullptr) continue;
    Compartment* g = first->GetConnection(o[1]);
    Compartment* gh = g != nullptr ? g->GetConnection(o[2]) : nullptr;
    if (gh != nullptr) return gh;
    Compartment* h = first->GetConnection(o[2]);
    Compartment* hg = h != nullptr ? h->GetConnection(o[1]) : nullptr;
    if (hg != nullptr) return hg;
  }
  return nullptr;
}

int Compartment::FindAndSetMyNeigbours27() {
  struct Composition {
    short kind;
    short n;
    short parts[3];
  };
  // A row holds the kind to set, the number of steps and the face kinds to walk: kind 9 is reached
  // by 17 and 25, kind 11 by 17, 25 and 18. The walk reads links of the neighbours too, so their
  // face kinds must be set before this runs.
  static const Composition kCompositions[] = {
      {9, 2, {17, 25, 0}},   {10, 2, {17, 20, 0}},  {11, 3, {17, 25, 18}}, {12, 2, {17, 18, 0}},
      {13, 2, {17, 21, 0}},  {14, 3, {17, 25, 21}}, {15, 3, {17, 20, 21}}, {16, 3, {17, 20, 18}},
      {19, 2, {25, 18, 0}},  {22, 2, {25, 21, 0}},  {23, 2, {20, 21, 0}},  {24, 2, {20, 18, 0}},
      {26, 2, {34, 18, 0}},  {27, 3, {34, 25, 18}}, {28, 2, {34, 20, 0}},  {29, 2, {34, 21, 0}},
      {30, 3, {34, 25, 21}}, {31, 3, {34, 20, 21}}, {32, 3, {34, 20, 18}}, {33, 2, {34, 25, 0}},
  };
  for (const Composition& c : kCompositions) {
    Compartment* n = c.n == 2 ? NeigbourOfNeigbour(c.parts[0], c.parts[1])
                              : NeigbourOfNeigbourOfNeigbour(c.parts[0], c.parts[1], c.parts[2]);
    if (n != nullptr) SetNeigbour(n, c.kind);
  }
  return 0;
}

int Compartment::FindAndSetMyNeigbours6() {
  // Per child position, the (a, b) pairs for the kinds 25, 21, 20, 18, 17, 34.
  static const short kKinds[6] = {25, 21, 20, 18, 17, 34};
  // For position 0, kind 25 is {25, 2}: son 2 of the father's neighbour 25. Kind 20 is {-1, 2},
  // the sibling at position 2. The father needs its sons and its own face neighbours first, so
  // levels are handled from coarse to fine.
  static const short kPairs[8][6][2] = {
      {{25, 2}, {21, 1}, {-1, 2}, {-1, 1}, {17, 4}, {-1, 4}},
      {{25, 3}, {-1, 0}, {-1, 3}, {18, 0}, {17, 5}, {-1, 5}},
      {{-1, 0}, {21, 3}, {20, 0}, {-1, 3}, {17, 6}, {-1, 6}},
      {{-1, 1}, {-1, 2}, {20, 1}, {18, 2}, {17, 7}, {-1, 7}},
      {{25, 6}, {21, 5}, {-1, 6}, {-1, 5}, {-1, 0}, {34, 0}},
      {{25, 7}, {-1, 4}, {-1, 7}, {18, 4}, {-1, 1}, {34, 1}},
      {{-1, 4}, {21, 7}, {20, 4}, {-1, 7}, {-1, 2}, {34, 2}},
      {{-1, 5}, {-1, 6}, {20, 5}, {18, 6}, {-1, 3}, {34, 3}},
  };
  // This also keeps a compartment without a valid position from reaching the lookup, which ends
  // the process when there is no father.
  if (positionInFather < 0 || positionInFather > 8) return 0;
  // A single child has no table of its own and takes the last octant's.
  const int row = positionInFather == 8 ? 7 : positionInFather;
  for (int k = 0; k < 6; ++k) {
    Compartment* n = GetNeigbourThrouhPositionIdentifier(kPairs[row][k][0], kPairs[row][k][1]);
    if (n != nullptr) SetNeigbour(n, kKinds[k]);
  }
  return 0;
}

int Compartment::SetShellIndex(std::list<int> labels) {
  shellIndex.Assign(labels);
  return 0;
}

int Compartment::SetShellIndex(const ShellIndex& labels) {
  shellIndex = labels;
  return 0;
}

// Looks at the six faces of the box. One voxel above the threshold sets STRUCTUREONMYSURFACE, and
// one that is not clears LOCKED, so LOCKED survives only if the whole surface is above it. Edges
// are visited more than once, which changes nothing. An empty box returns early with LOCKED still
// set.
int Compartment::IsThereStructureOnMySurface(double threshold) {
  flags &= ~STRUCTUREONMYSURFACE;
  flags |= LOCKED;
  const int sx = size[1], sy = size[2], sz = SizeZ();
  if (sx <= 0 || sy <= 0 || sz <= 0) return 0;
  auto visit = [&](int x, int y, int z) {
    if (VoxelOrZero(x, y, z) > threshold)
      flags |= STRUCTUREONMYSURFACE;
    else
      flags &= ~LOCKED;
  };
  for (int x = 0; x < sx; ++x)
    for (int y = 0; y < sy; ++y) {
      visit(x, y, 0);
      visit(x, y, sz - 1);
    }
  for (int z = 0; z < sz; ++z)
    for (int y = 0; y < sy; ++y) {
      visit(0, y, z);
      visit(sx - 1, y, z);
    }
  for (int x = 0; x < sx; ++x)
    for (int z = 0; z < sz; ++z) {
      visit(x, 0, z);
      visit(x, sy - 1, z);
    }
  return 0;
}

// Reads the neighbours' STRUCTUREONMYSURFACE flags, so IsThereStructureOnMySurface must have run
// on them first.
int Compartment::AmIASingleOrDoIHaveNeigbours() {
  flags |= SINGLE;
  for (int i = 0; i < connections.Count(); ++i) {
    const short k = connections.KindAt(i);
    if (k >= 9 && k <= 34 && (connections.PeerAt(i)->flags & STRUCTUREONMYSURFACE)) {
      flags &= ~SINGLE;
      break;
    }
  }
  return 0;
}

int Compartment::AmIABoundaryComp() { return AmIABoundaryComp(6); }

// nrOfNeigbours starts at the full number and drops by one per missing kind: type 6 with two faces
// missing leaves 4 and sets BOUNDARYCOMP. A type other than 6, 18 or 26 returns 1 and changes
// nothing.
int Compartment::AmIABoundaryComp(short neigbourhoodType) {
  static const short kFaces[] = {17, 18, 20, 21, 25, 34};
  static const short k18[] = {17, 18, 20, 21, 25, 34, 9, 10, 12, 13, 19, 22, 23, 24, 26, 28, 29, 33};
  const short* kinds = nullptr;
  int n = 0;
  // Declared outside the branch that fills it because kinds still points to it in the loop below.
  short all[26];
  if (neigbourhoodType == 6) {
    kinds = kFaces;
    n = 6;
  } else if (neigbourhoodType == 18) {
    kinds = k18;
    n = 18;
  } else if (neigbourhoodType == 26) {
    for (int k = 0; k < 26; ++k) all[k] = static_cast<short>(9 + k);
    kinds = all;
    n = 26;
  } else {
    return 1;
  }
  nrOfNeigbours = neigbourhoodType;
  flags &= ~BOUNDARYCOMP;
  for (int i = 0; i < n; ++i)
    if (!HasConnection(kinds[i])) {
      flags |= BOUNDARYCOMP;
      --nrOfNeigbours;
    }
  return 0;
}

// Tries all 26 * 26 pairs of kinds and stops at the first larger distance. Paths that lead back
// here do no harm, as a distance is not larger than itself.
int Compartment::isTheDistanceFromASecondOrderNeigbourBigger() const {
  for (short i = 9; i <= 34; ++i)
    for (short j = 9; j <= 34; ++j) {
      const Compartment* n = NeigbourOfNeigbour(i, j);
      if (n != nullptr && n->distance > distance) return 1;
    }
  return 0;
}

int Compartment::isTheDistanceFromAThirdNeigbourBigger() const {
  for (short i = 9; i <= 34; ++i)
    for (short j = 9; j <= 34; ++j)
      for (short k = 9; k <= 34; ++k) {
        const Compartment* n = NeigbourOfNeigbourOfNeigbour(i, j, k);
        if (n != nullptr && n->distance > distance) return 1;
      }
  return 0;
}

int Compartment::addPassingThrough(Compartment* c) {
  passingThroughs.push_back(c);
  ++nrOfPassingThrough;
  return 0;
}

// The upper bound is exclusive: start 8 with size 4 covers 8 to 11. Axes beyond dim are not
// checked.
int Compartment::IsPointInCompartment(int x, int y, int z) const {
  const int p[3] = {x, y, z};
  const int n = dim < 3 ? dim : 3;
  for (int a = 0; a < n; ++a)
    if (p[a] < start[a + 1] || p[a] >= start[a + 1] + size[a + 1]) return 0;
  return 1;
}

int Compartment::IsPointInCompartment(const Vector<int>& p) const {
  const int n = dim < 3 ? dim : 3;
  // A point with too few coordinates counts as outside.
  if (p.length < n) return 0;
  for (int a = 1; a <= n; ++a)
    if (p[a] < start[a] || p[a] >= start[a] + size[a]) return 0;
  return 1;
}

float* Compartment::CubeVoxel(int ax, int ay, int az) const {
  if (cube == nullptr || cube->data == nullptr) return nullptr;
  const int cx = cube->size[1];
  const int cy = cube->dim >= 2 ? cube->size[2] : 1;
  const int cz = cube->dim >= 3 ? cube->size[3] : 1;
  if (ax < 0 || ay < 0 || az < 0 || ax >= cx || ay >= cy || az >= cz) return nullptr;
  // x runs fastest, then y, then z: in a cube 10 wide and 20 high, voxel (3, 2, 1) is at (1 * 20 +
  // 2) * 10 + 3 = 223. The cast comes first so that the products are computed as long.
  return cube->data + (static_cast<long>(az) * cy + ay) * cx + ax;
}

// Coordinates are relative to start. The inside flag lets a caller tell a stored 0 from a position
// outside the cube.
float Compartment::VoxelOrZero(int x, int y, int z, bool* inside) const {
  const float* v = CubeVoxel(start[1] + x, start[2] + y, StartZ() + z);
  if (inside != nullptr) *inside = v != nullptr;
  return v != nullptr ? *v : 0.0f;
}

namespace {
// Stands in for a voxel outside the cube so that a stray access cannot reach
// memory beyond it.
float scratchVoxel = 0.0f;
}  // namespace

float& Compartment::operator()(int x, int y, int z) {
  // A position outside the box is only reported. If it still lies in the cube, the reference
  // returned is to that voxel of the cube.
  if (x < 0 || y < 0 || z < 0 || x >= size[1] || y >= size[2] || z >= SizeZ()) {
    std::cerr << "Access without a valid range!\n"
              << "x,y,z=" << x << "," << y << "," << z << '\n'
              << "Size\n"
              << size << '\n';
  }
  float* v = CubeVoxel(start[1] + x, start[2] + y, StartZ() + z);
  if (v == nullptr) {
    // Reset on each stray access so that a value written through an earlier reference is not read
    // back.
    scratchVoxel = 0.0f;
    return scratchVoxel;
  }
  return *v;
}

float& Compartment::operator()(int x, int y) {
  // The cube's plane accessor: the first slice.
  float* v = CubeVoxel(start[1] + x, start[2] + y, 0);
  if (v == nullptr) {
    scratchVoxel = 0.0f;
    return scratchVoxel;
  }
  return *v;
}

float& Compartment::operator[](const Vector<int>& p) {
  if (p.length < 2) {
    scratchVoxel = 0.0f;
    return scratchVoxel;
  }
  // Without a third component the first slice of this compartment is used, while the two-argument
  // operator() takes the first slice of the cube.
  const int z = p.length >= 3 ? p[3] : 0;
  float* v = CubeVoxel(start[1] + p[1], start[2] + p[2], StartZ() + z);
  if (v == nullptr) {
    scratchVoxel = 0.0f;
    return scratchVoxel;
  }
  return *v;
}
