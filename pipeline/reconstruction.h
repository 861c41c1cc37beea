#pragma once

#include <list>
#include <ostream>
#include <sstream>

#include "core/array.h"
#include "pipeline/options.h"
#include "tree/cell_body_points.h"
#include "volume/datacube.h"

class Cellbody;
class Mark;
class MultiCompartmentList;
class ViewCube;

// Selects a stage volume; 9 to 14 name display cubes, not stage volumes, and
// any other int is refused.
enum KindOfCubes : int {
  ORIGINCUBE = 0,
  TRANSFORMED = 1,
  FILTERED = 2,
  SEGMENTED = 3,
  FILTERDSEGMENTED = 4,
  FINAL = 5,
  PREPROCESSED = 6,
  COMPPLOT = 7,
  RECPLOT = 8
};

// Runs the reconstruction of one stack stage by stage. `state` is the last
// finished stage: 0 created, 1 Load, 2 TransformData, 3 FirstFilter,
// 4 FirstSegmentation, 5 SecondFilter, 6 SecondSegmentation, 7 PreProcess,
// 8 TreeGenerationDetectTerminations, 9 TreeGenerationCreateNervecell.
// A stage called before its predecessor returns 10001 and changes nothing.
//
// Each stage volume has an owned flag: a bypassed stage hands its input on
// unowned, so one cube can stand in several fields and is freed only through
// the field that owns it.
class Reconstruction {
 public:
  ViewCube* viewCube = nullptr;
  int viewCubeOwned = 0;
  int contrast = 0;
  int brightness = 0;
  int state = 0;
  DataCube* origin = nullptr;
  int originOwned = 0;
  // Per cell-body compartment: x, y, z of its start times the spacing, and
  // the radius measured there.
  CellBodyPoints* cellBodyPoints = nullptr;
  DataCube* transformed = nullptr;
  int transformedOwned = 0;
  DataCube* filtered = nullptr;
  int filteredOwned = 0;
  DataCube* segmented = nullptr;
  int segmentedOwned = 0;
  DataCube* filteredsegmented = nullptr;
  int filteredsegmentedOwned = 0;
  DataCube* final = nullptr;
  int finalOwned = 0;
  DataCube* preprocessed = nullptr;
  int preprocessedOwned = 0;
  DataCube* compartmentsPlot = nullptr;
  int compartmentsPlotOwned = 0;
  DataCube* reconstructionPlot = nullptr;
  int reconstructionPlotOwned = 0;
  DataCube* nervecellPlot = nullptr;
  int nervecellPlotOwned = 0;
  MultiCompartmentList* multiCompartmentList = nullptr;  // owned
  LoadingOptions loadingOptions;
  int cropOffset[3] = {0, 0, 0};  // a caller that sets crop fills both first
  int cropBox[3] = {0, 0, 0};
  PreProcessOptions preProcessOptions;
  TransformOptions transformOptions;
  RecFilterOptions firstFilterOptions;
  SegmentationOptions firstSegmentationOptions;
  RecFilterOptions secondFilterOptions;
  SegmentationOptions secondSegmentationOptions;
  PostProcessOptions postProcessOptions;
  TreeGenerationOptions treeGenerationOptions;
  std::list<Mark*> orientationMarks;  // not owned
  int lastError = 0;
  std::ostringstream log;
  int (*callBack)(int);

  explicit Reconstruction(int (*callBack)(int));
  Reconstruction();
  ~Reconstruction();
  Reconstruction(const Reconstruction&) = delete;
  Reconstruction& operator=(const Reconstruction&) = delete;

  static int EmptyCallBackFunction(int);

  int Load();
  int SetSpaceings(Vector<double>& spacing);
  DataCube* GetCube(KindOfCubes kind);
  int SaveCube(KindOfCubes kind, char* path, FILETYPE type);
  // Frees every owned result from stage `from` on and lowers the state to it.
  int CleanUp(int from);
  Cellbody* AccsessCellBody();

  // Image stages.
  int TransformData();
  int FirstFilter();
  int FirstSegmentation();
  int SecondFilter();
  int SecondSegmentation();
  int PreProcess();

  // Tree stages and the neuron writers.
  int TreeGenerationDetectTerminations();
  int TreeGenerationCreateNervecell();
  int WriteHocFile(char* name);
  int WriteNeuronAsDXFile(char* name);

  // Viewer support. A display cube of a stage volume (9 to 14: maximum
  // intensity views), owned by the driver; a refused kind leaves the current
  // one in place and returns it.
  ViewCube* CreateViewCube(KindOfCubes kind);
  // Take effect at the next CreateViewCube.
  int SetContrast(int value);
  int SetBrightness(int value);
  // From state 8 on, one new mark per dendrite termination, all owned by the
  // caller; below it, or without a compartment list, null and lastError 10001.
  std::list<Mark*>* GetMarkList();
  // The compartment at the mark becomes a termination: 0, 10002, 10003 or
  // 10004; 10001 below state 8 or without a compartment list.
  int AddMark(Mark& mark);
  // 0, 10002 when no termination has that compartment id; 10001 as AddMark.
  int DeleteMark(int compartmentId);
  // The mark, not owned, goes to the front of orientationMarks.
  int AddOrientationMark(Mark& mark);
  // 0 when a mark with that id was taken out of the list, 1 when none.
  int RemoveOrientationMark(int id);

 private:
  // A failed stage frees what it made at once: nothing the state does not
  // promise is kept.
  int Failed(int from, int code);
  // Puts the result of an image stage in place: the input itself, unowned,
  // when bypassed, else an owned copy. 0, or 1003 when memory ran out.
  int MakeStageResult(DataCube* input, int bypass, DataCube*& result, int& owned);
  int FilterStage(DataCube* input, RecFilterOptions& options, bool verbose, DataCube*& result,
                  int& owned);
  // The tree stage's two plots, copies of compartmentsPlot; false when
  // memory ran out.
  bool MakeTreePlots();
  // The compartment list the mark operations work on, or null.
  MultiCompartmentList* MarkableList();
};

std::ostream& operator<<(std::ostream& os, Reconstruction const& r);
