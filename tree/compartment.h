#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <list>
#include <new>
#include <ostream>
#include <string>

#include "core/array.h"
#include "tree/compartment_pool.h"
#include "tree/compartment_refs.h"
#include "tree/connection.h"
#include "tree/connection_list.h"
#include "tree/shell_index.h"
#include "volume/datacube.h"
#include "volume/volume.h"

class Link;
class Structure;
class CompartmentList;
class ShellBucket;
class CompartmentSequence;

// Flag word of a compartment.
constexpr int STRUCTUREONMYSURFACE = 0x1;  // some surface voxel above the threshold
constexpr int SINGLE = 0x2;                // no neighbour has structure on its surface
constexpr int LOCKED = 0x4;                // every surface voxel above the threshold
constexpr int BOUNDARYCOMP = 0x8;          // a neighbour of the tested neighbourhood is missing
constexpr int BODY = 0x10;                 // the cell-body compartment
constexpr int ENDPOINT = 0x20;             // a dendrite termination
constexpr int SKELETONCOMP = 0x40;         // reserved
constexpr int JUNCTION = 0x80;             // downhill walks meet here, or a walk's end
constexpr int NOTCONNECTED = 0x100;        // not reached from the body
constexpr int CELLBODY = 0x200;            // part of the detected cell body

// Distance and shell value of a compartment that is not set or not reached:
// above every true distance, however long the path. Texts show it as 30000.
constexpr int kNotReached = std::numeric_limits<int>::max();
constexpr int kNotReachedShown = 30000;

// DataCube::DCNorm (index offsets scaled by the spacing), also for plane
// cubes, whose spacing has no z component.
inline double CubeNorm(const DataCube& cube, double a, double b, double c) {
  const double x = a * cube.spaceing[1];
  const double y = cube.dim >= 2 ? b * cube.spaceing[2] : 0.0;
  const double z = cube.dim >= 3 ? c * cube.spaceing[3] : 0.0;
  return std::sqrt(x * x + y * y + z * z);
}

// An axis-aligned box of voxels of one cube and a node of the multi-level
// compartment graph; at the finest level a single voxel.
//
// Connection kinds: 0..7 children by octant (bit 0 upper x half, bit 1 upper
// y, bit 2 upper z), 8 the single child, 9..34 the 26 neighbours, 35 the
// father. At the finest level the neighbour offsets (dx, dy, dz) are
//   9 (0,+1,+1)   10 (0,-1,+1)  11 (+1,+1,+1) 12 (+1,0,+1)  13 (-1,0,+1)
//   14 (-1,+1,+1) 15 (-1,-1,+1) 16 (+1,-1,+1) 17 (0,0,+1)   18 (+1,0,0)
//   19 (+1,+1,0)  20 (0,-1,0)   21 (-1,0,0)   22 (-1,+1,0)  23 (-1,-1,0)
//   24 (+1,-1,0)  25 (0,+1,0)   26 (+1,0,-1)  27 (+1,+1,-1) 28 (0,-1,-1)
//   29 (-1,0,-1)  30 (-1,+1,-1) 31 (-1,-1,-1) 32 (+1,-1,-1) 33 (0,+1,-1)
//   34 (0,0,-1)
// (17 top, 18 right, 20 back, 21 left, 25 front, 34 bottom).
//
// Every connection a compartment holds is mirrored in the reverse list of its
// target; the destructor uses the mirrors to unlink the compartment from
// everything that points at it.
//
// Connections are read through GetConnection(kind) (the newest of a kind, in
// constant time) or entry by entry: connections.Count(), KindAt(i), PeerAt(i)
// with i = 0 the newest, or OwnConnection(i) / ReverseConnection(i) as
// records. Add them with SetNeigbour, SetSon or addToConnectionList only, so
// the mirrors stay in step.
class Compartment : public Volume {
 public:
  static int IDCounter;

  DataCube* cube;         // not owned
  int id;                 // from IDCounter
  int level;              // level in the multi-level list
  int distance;           // from the body compartment; kNotReached when unset
  int shell;              // shell number; kNotReached when unset
  ShellIndex shellIndex;  // label path of the shell model, own piece first
  short positionInFather; // 0..7 octant, 8 single child, -1 no father

 private:
  // Here rather than below, where they would leave holes in the layout: the
  // finest level has one compartment per structure voxel.
  bool dying_ = false;
  uint32_t handle_;

 public:
  int flags;
  int nrOfNeigbours;      // present neighbours, valid after AmIABoundaryComp
  ConnectionList connections;                // own, newest first
  ReverseConnectionList reverseConnections;  // mirrors of others', newest first
  CompartmentRefs passingThroughs;           // terminations whose walk passed here
  int nrOfPassingThrough;
  int nrOfBifurcations;
  Link* link;             // junction of the neuron tree; not owned
  Structure* structure;   // tree section of this compartment; not owned

  // start and size in absolute voxel indices of the cube; a non-null father
  // becomes the connection of kind 35.
  Compartment(DataCube* cube, int level, const Vector<int>& start, const Vector<int>& size,
              Compartment* father, int position);
  ~Compartment();
  // Compartments made with new share slabs (see CompartmentPool).
  static void* operator new(size_t bytes);
  static void* operator new(size_t bytes, const std::nothrow_t&) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, const std::nothrow_t&) noexcept;
  Compartment(const Compartment&) = delete;
  Compartment& operator=(const Compartment&) = delete;

  // Connections. addToConnectionList(kind, to) returns 1 for a null target.
  int addToConnectionList(Connection& c);
  int addToConnectionList(short kind, Compartment* to);
  int addToReverseConnectionList(Connection& c);
  int SetNeigbour(Compartment* c, int kind);  // 9 <= kind <= 34, else 1
  int SetSon(Compartment* c, int position);   // 0 <= position <= 8, else 1
  int deleteFromConnectionList(Connection& c);
  int deleteFromReverseConnectionList(Connection& c);
  // Newest connection of a kind, or null; constant time.
  Compartment* GetConnection(short kind) const { return connections.Newest(kind); }
  // GetConnection(kind) != nullptr, without reading the connection entries.
  bool HasConnection(short kind) const { return connections.Has(kind); }
  // The i-th own or reverse connection (i = 0 newest) as a record.
  Connection OwnConnection(int i) const;
  Connection ReverseConnection(int i) const;

  // Lookups through the graph.
  Compartment* GetNeigbourThrouhPositionIdentifier(int a, int b);
  Compartment* NeigbourOfNeigbour(short a, short b) const;
  Compartment* NeigbourOfNeigbourOfNeigbour(short a, short b, short c) const;

  // Wiring: faces of a child from its father's connections, then edges and
  // corners from the faces.
  int FindAndSetMyNeigbours6();
  int FindAndSetMyNeigbours27();

  int SetShellIndex(std::list<int> labels);
  int SetShellIndex(const ShellIndex& labels);

  // Flag tests.
  int IsThereStructureOnMySurface(double threshold);
  int AmIASingleOrDoIHaveNeigbours();
  int AmIABoundaryComp();
  int AmIABoundaryComp(short neigbourhoodType);  // 6, 18 or 26; else 1
  int isTheDistanceFromASecondOrderNeigbourBigger() const;
  int isTheDistanceFromAThirdNeigbourBigger() const;

  // Downhill marches on `distance`: each step goes to the neighbour with the
  // strictly smallest distance (lowest kind wins ties), as far as the graph
  // goes down.
  int MarchToAndAddPassingThroughs(Compartment* target);
  int MarchToCalcNrOfPasingThrouhAndDetectBifurations(Compartment* target);
  int MarchTo6(Compartment* target);
  Compartment* MarchToNext(int mask, std::list<Compartment*>& path);
  Compartment* MarchToNext6(int mask, std::list<Compartment*>& path);
  Compartment* MarchtToNextAndMeasureDistance(int mask, int& length);
  int addPassingThrough(Compartment* c);

  int IsPointInCompartment(int x, int y, int z) const;
  int IsPointInCompartment(const Vector<int>& p) const;

  // Voxels of the cube at compartment-relative positions. A position outside
  // the compartment is reported on standard error; one outside the cube as
  // well yields a scratch value instead of memory past the cube.
  float& operator()(int x, int y, int z);
  float& operator()(int x, int y);
  float& operator[](const Vector<int>& p);

  int writePPM2D(char* path);
  int writeSlicePPM(char* path, int index, int orientation);
  int writeToDataCube(DataCube* target);

  // Radius by ball growing in the cube around the centre voxel.
  double CalculateRadius(double threshold, int method);
  double BigestBallAroundBeginningWithSmallBall(double threshold);
  double BigestBallAroundBeginningWithHugeBall(double threshold);

  static void cleartext(int kind, std::string& text);
  static void cleartextFlag(int flags, std::string& text);

  // Voxel at a compartment-relative position, 0 outside the cube; never
  // prints. `inside` tells whether the position lies in the cube.
  float VoxelOrZero(int x, int y, int z, bool* inside = nullptr) const;

  // The handle the connection lists store for this compartment.
  uint32_t Handle() const { return handle_; }

 private:
  friend class CompartmentList;
  friend class ShellBucket;
  friend class CompartmentSequence;

  int SizeZ() const { return dim >= 3 ? size[3] : 1; }
  int StartZ() const { return dim >= 3 ? start[3] : 0; }
  float* CubeVoxel(int ax, int ay, int az) const;
  template <int kFaces>
  Compartment* DownhillStep() const;
  template <int kFaces>
  int MarchAdding(Compartment* target);
  template <int kFaces>
  Compartment* MarchNext(int mask, std::list<Compartment*>& path);

  // Freeing a whole list: first every member leaves the compartments that
  // stay (UnlinkFromSurvivors), then the members are freed without touching
  // each other.
  void UnlinkFromSurvivors();
  void Unlink(bool survivorsOnly);

  // The owning list's shell bucket holding this compartment, -1 for none,
  // and the neighbours in it. The shell is kept in element 0 of the placed
  // start, which the vector never uses.
  int& BucketShell() { return placedStart_[0]; }
  int BucketShell() const { return placedStart_[0]; }
  uint32_t bucketPrev_ = CompartmentPool::kNull;
  uint32_t bucketNext_ = CompartmentPool::kNull;
  // Neighbours in the owning list's sequence of compartments.
  uint32_t listPrev_ = CompartmentPool::kNull;
  uint32_t listNext_ = CompartmentPool::kNull;
  // start, size and spaceing of up to three axes live here rather than in
  // heap blocks: the finest level has one compartment per structure voxel.
  int placedStart_[4] = {-1, 0, 0, 0};  // [0]: BucketShell()
  int placedSize_[4] = {};
  double placedSpaceing_[4] = {};
};

inline uint32_t HandleOf(const Compartment* c) {
  return c != nullptr ? c->Handle() : CompartmentPool::kNull;
}

std::ostream& operator<<(std::ostream& os, const Compartment& c);
