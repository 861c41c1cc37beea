#pragma once

#include <cstddef>
#include <list>
#include <ostream>

#include "core/array.h"
#include "tree/compartment.h"
#include "tree/compartment_list.h"
#include "volume/datacube.h"

class Cellbody;
class FilterOptions;
class Mark;

// A stack of compartment levels over one cube: level 1 is one compartment
// spanning the cube; further levels split every compartment of the newest
// level into four or eight, or hold one compartment per structure voxel for
// the tree reconstruction. Graph work runs on the newest (finest) level,
// which the forwarders below reach. Owns every level.
class MultiCompartmentList {
 public:
  // Default progress callback: does nothing, returns 0.
  static int EmptyCallBackFunction(int);

  int (*callback)(int);
  DataCube* cube;                    // not owned
  std::list<CompartmentList*> levels;  // coarsest first, newest at the back
  int level;     // level number of the compartments built from scratch
  int maxLevel;  // number of the newest level
  Compartment* body;

  MultiCompartmentList(DataCube* cube, int (*callback)(int));
  explicit MultiCompartmentList(DataCube* cube);
  ~MultiCompartmentList();
  MultiCompartmentList(const MultiCompartmentList&) = delete;
  MultiCompartmentList& operator=(const MultiCompartmentList&) = delete;

  // Levels. A split level holds only the children with voxels: halving an
  // edge of one voxel makes no empty compartment.
  int createNextLevel();
  // Returns the largest edge of the new level's first compartment, or 1
  // with a message when there is nothing to split.
  int createNextLevelSmart();
  // On entry `count` 4 asks for a split in x and y only; on return it holds
  // the number of children in the array the caller frees with delete[].
  int splitCompartment(Compartment* c, Compartment*** children, int& count);
  int splitCompartment2D(Compartment* c, Compartment*** children, int& count);
  int splitCompartment3D(Compartment* c, Compartment*** children, int& count);
  int singleChildCompartment(Compartment* c, Compartment** child);
  // One compartment per voxel above 0.1, wired to its 26 neighbours.
  int createFinestCompartmentListFromScratch();
  Compartment* DirectNeigbourAccess(Compartment** table, int x, int y, int z, int code) const;
  Compartment* DirektAcessCompartment(Compartment** table, int x, int y, int z, short dx, short dy,
                                      short dz) const;

  // Body.
  int SetBodyDirectFromFinestList(Vector<int> position);
  int SetBody(Vector<int> position);
  Compartment* FindFinestCompartmentSurroundingInFinestList(Vector<int> position);
  Compartment* FindFinestCompartmentSurrounding(Vector<int> position);
  Compartment* FindFinestCompartmentSurrounding(Compartment* c, Vector<int> position);

  // Forwarders to the newest level.
  int ReduceFinestList(double threshold);
  int DeleteNonConnectedFromFinestList();
  int CalcualteAndSetDistancesFromBodyCompartment();
  int CalcualteAndSetDistancesFromBodyCompartment27();
  int CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction();
  int CalcualteAndSetDistancesFromBodyCompartment_ShellModel();
  int DetectCellbody(std::list<Vector<double>>* out, double percent);
  int DetectCellbody(CellBodyPoints* out, double percent);
  // Flags the cell body only.
  int DetectCellbody(std::nullptr_t, double percent);
  int SearchLokalMaximaOfDistance6AndCreateButtonCompList();
  int SearchLokalMaximaOfDistance27AndCreateButtonCompList();
  int SearchLokalMaximaOfDistance27SharpAndCreateButtonCompList();
  int SearchLokalMaximaAndCreateButtonCompList_ShellModel();
  int CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther(double minDistance, double r);
  int CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther_ShellModel(double a, double b);
  int MarkBoundaryCompartments();
  int SetNeigbour27();
  int ExtractSkeleton();
  int ExtractSkeleton2();
  int WalkFromButtonsToBodyAndCreateNeuronStructure();
  int createMarkList(std::list<Mark*>& marks);
  int AddMark(Mark& mark);
  int DeleteMark(int compartmentId);
  int writeQuirvA(int unused, char* path);
  int writeDX(int unused, char* path);
  int writeToDataCube(DataCube* target);
  int writeButtonCompListToDataCube(DataCube* target);
  int writeTestOutPut();
  Cellbody* GetCellBody();

  int writeSlicesPPM(int level, char* path, int index, int orientation);

  // Block-wise diffusion filtering on the newest level.
  int filter(FilterOptions& options);

  CompartmentList* Finest() const { return levels.empty() ? nullptr : levels.back(); }

 private:
  int SplitLevel(bool smart);
  int SetBodyFrom(Compartment* found);
};

std::ostream& operator<<(std::ostream& os, const MultiCompartmentList& m);
