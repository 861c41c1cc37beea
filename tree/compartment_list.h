#pragma once

#include <cstddef>
#include <list>
#include <ostream>
#include <vector>

#include "core/array.h"
#include "tree/cell_body_points.h"
#include "tree/compartment.h"
#include "tree/compartment_sequence.h"
#include "tree/neuron_tree_store.h"
#include "tree/shell_bucket.h"
#include "volume/datacube.h"

class Cellbody;
class FilterOptions;
class Mark;

// 100 * k / n for progress reports, exact for counts far beyond int range
// (a 512 x 512 x 100 volume has 26 million voxels); 0 for n <= 0.
inline int ProgressPercent(long long k, long long n) {
  return n > 0 ? static_cast<int>(100 * k / n) : 0;
}

// One level of the compartment graph over one cube: its compartments, which
// it owns, and the per-level results of the tree reconstruction.
//
// Lists grow at the front, so list order is the reverse of creation order;
// the scans below run in list order and their results depend on it. A pass
// that removes entries goes on with the entry that followed the removed one.
//
// Deleting a compartment through the list also takes it out of `body`, the
// shell buckets, `buttonCompList` and `linkCompList`, so none of them is left
// pointing at freed memory.
class CompartmentList {
 public:
  static int IDCounter;
  // Default progress callback: does nothing, returns 0.
  static int EmptyCallBackFunction(int);

  int neigbourhoodType;  // 6 while only faces are wired, 26 once all are
  int (*callback)(int);
  CompartmentSequence compartments;      // owned
  DataCube* cube;                        // not owned
  int nrOfCompartments;
  int id;
  int level;
  // One list per shell 0..maxShell, filled by arrangeList; owns nothing.
  std::vector<ShellBucket> shellBuckets;
  int maxShell;
  std::list<Compartment*> buttonCompList;  // dendrite terminations (ENDPOINT)
  std::list<Compartment*> linkCompList;    // branch compartments of the tree walk
  Compartment* body;                       // the cell-body compartment
  Cellbody* cellbody;                      // root of the neuron tree, owned by treeStore

  CompartmentList(DataCube* cube, int level);
  CompartmentList(DataCube* cube, int level, int (*callback)(int));
  ~CompartmentList();
  CompartmentList(const CompartmentList&) = delete;
  CompartmentList& operator=(const CompartmentList&) = delete;

  // List operations; the list takes ownership of an added compartment. A
  // null compartment is not added (1).
  int addElementFront(Compartment* c);
  int addElementEnd(Compartment* c);
  int insertElement(CompartmentSequence::iterator position, Compartment* c);
  int deleteElement(CompartmentSequence::iterator position);
  CompartmentSequence::iterator eraseElement(CompartmentSequence::iterator position);

  int reduceList(double threshold);
  int EvaluateAndSetNeigboursForList();
  int SetNeigbours27();
  int arrangeList();
  int deleteNonConnected();
  int ResetNrOfPassingThroughAndBifurcationFlag();

  // Distances from the body compartment and the shell model.
  int ResetDistancesFromBody();
  int CalcualteAndSetDistancesFromBodyCompartment();    // faces, weight 1
  int CalcualteAndSetDistancesFromBodyCompartment27();  // 26 neighbours, weight 1
  int CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction();  // 10/14/17
  static int ChamferDistance101417(int kind);
  static int shelModelDistance(int kind);
  int CalcualteAndSetDistancesFromBodyCompartment_shellModel();
  int CalcualteAndSetIndex_shellModel();
  std::list<Compartment*> SetNeighbourShellIndex(std::list<Compartment*> start, int shell);

  // Cell body and dendrite terminations.
  int DetectCellbody(std::list<Vector<double>>* out, double percent);
  int DetectCellbody(CellBodyPoints* out, double percent);
  // Flags the cell body only.
  int DetectCellbody(std::nullptr_t, double percent);
  int SearchLokalMaximaOfDistance27AndCreateButtonCompList();
  int SearchLokalMaximaOfDistance27SharpAndCreateButtonCompList();
  int SearchLokalMaximaOfDistance6AndCreateButtonCompList();
  int SearchLokalMaximaAndCreateButtonCompList_ShellModel();
  int CheckIfThereIsInTheRNeigbourHoodABiggerDistance(Compartment* c, double r);
  int CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther(double minDistance, double r);
  int CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther_ShellModel(double, double);
  int MarkBoundaryCompartments();
  int MarkBoundaryCompartments(short neigbourhoodType);

  // Output. A null path means standard output.
  int writeSlicesPPM(char* prefix, int index, int orientation);
  int writeDX(char* path);
  int writeQuirvA(char* path);
  int writeToDataCube(DataCube* target);
  int writeButtonCompListToDataCube(DataCube* target);
  int PrintCompartmentWithId(int id);

  // Marks: terminations offered to and edited by a front end.
  int createMarkList(std::list<Mark*>& marks);
  int AddMark(Mark& mark);
  int DeleteMark(int compartmentId);
  int updateButtonCompListWithMarkList(std::list<Mark*>& marks);

  // Thinning by deletion templates, and its diagnostic.
  int extractSkeleton();
  int extractSkeleton2();
  int TestOutPut();

  // Builds the neuron tree by walking from every termination to the body.
  int WalkFromButtonsToBodyAndCreateNeuronStructure();

  // Diffusion-filters the cube block by block, one block per compartment
  // with a margin of 6 voxels; the cube changes only when every block was
  // filtered. 0 or the filter's error code.
  int filter(FilterOptions& options);

  // Every structure and link of the tree; freed with the list.
  NeuronTreeStore treeStore;

 private:
  void Forget(Compartment* c);
  // Scans over the whole list wait mostly for the compartments' memory: ask
  // for the one this many entries ahead.
  static constexpr int kPrefetchAhead = 8;
  static void PrefetchCompartment(const Compartment* c) {
    const char* p = reinterpret_cast<const char*>(c);
    for (size_t at = 0; at < sizeof(Compartment); at += 64) __builtin_prefetch(p + at);
  }
  template <typename F>
  void ForEachPrefetched(F f) {
    auto ahead = compartments.begin();
    for (int k = 0; k < kPrefetchAhead && ahead != compartments.end(); ++k) ++ahead;
    for (Compartment* c : compartments) {
      if (ahead != compartments.end()) PrefetchCompartment(*ahead++);
      f(c);
    }
  }
  void DropBuckets();
  // Work-list relaxation of `distance` (or `shell`) from the body.
  template <int kKinds, bool kChamfer, bool kShell>
  void Relax();
  int SearchMaxima(int variant);
  // Flags the cell body and hands its points, newest first, to `add`.
  template <typename Add>
  int DetectCellbodyPoints(double percent, Add add);
};

std::ostream& operator<<(std::ostream& os, const CompartmentList& l);
