/*
 * Turns the preprocessed volume into a neuron model and writes it out. The first stage makes
 * compartments of the voxels, measures their distances from the cell body and keeps the dendrite
 * terminations that pass the length and distance limits. The second thins that graph to a
 * skeleton, walks from the terminations to the body to build the neuron structure, measures radii
 * and calls the hoc and DX writers. Both stages work on the same multiCompartmentList, so the
 * second depends on what the first left in it. A file that cannot be written does not undo a
 * stage: the state still rises and the code is returned at the end.
 */
#include "pipeline/reconstruction.h"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "core/replacing_file.h"
#include "tree/compartment_pool.h"
#include "tree/multi_compartment_list.h"
#include "tree/structure_output.h"

namespace {

// Returned when an output file could not be opened, written or put in place.
const int kCantWrite = 10005;

// The data file's name goes into a hoc comment: a "*/" in it would end the
// comment and hand the rest of the name to NEURON as commands.
std::string CommentSafe(const char* text) {
  std::string s;
  for (const char* p = text; *p != '\0'; ++p) {
    s += *p;
    if (*p == '*' && p[1] == '/') s += ' ';
  }
  return s;
}

// Gives each output its own name from one base: "DXTestOutput" and ".nervecell.tube.dx" make
// "DXTestOutput.nervecell.tube.dx".
std::string Joined(const char* base, const char* suffix) { return std::string(base) + suffix; }

// Below this share of the structure joined to the cell body, a model of the
// body alone comes from fibres apart from it, not from the distance limit:
// on sparse stacks the fibres have joined the body once it holds 0.98, and
// a best share below 0.9 means gaps cut them off.
const double kJoinedShareOfATree = 0.9;

// The compartments the distances from the cell body reached: the piece of
// the structure that holds the body.
size_t ReachedFromBody(const CompartmentList& list) {
  size_t reached = 0;
  // The comparison adds 1 for a compartment with a real distance and 0 for one still at
  // kNotReached, so the count means something only after the distances have been set.
  for (const Compartment* c : list.compartments) reached += c->distance < kNotReached;
  return reached;
}

// A share as a percentage with one decimal, "27.1".
std::string Percent(double share) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f", 100.0 * share);
  return text;
}

// Keeps the first failure of the stage's writers.
void NoteWriteFailure(int code, const std::string& name, int& first) {
  if (code == 0) return;
  std::cout << "Could not write file:" << name << '\n';
  // Every failure is printed, but the first one decides the result. Whatever code the writer gave,
  // the stage reports 10005.
  if (first == 0) first = kCantWrite;
}

}  // namespace

int Reconstruction::TreeGenerationDetectTerminations() {
  if (state < 7) return 10001;
  // Drops the graph and plots of an earlier run; the preprocessed volume stays as the input.
  CleanUp(7);
  TreeGenerationOptions& o = treeGenerationOptions;
  compartmentsPlot = new DataCube(*preprocessed);
  compartmentsPlotOwned = 1;
  if (preprocessed->NrOfElements() > 0 && compartmentsPlot->allocated == 0) return Failed(7, 1003);
  // A bypassed detection reaches state 8 without a compartment list. Code that runs from state 8
  // on must therefore test the list for null and not rely on the state alone.
  if (o.bypass == 1) {
    state = 8;
    return 0;
  }
  // The list is built on preprocessed, not on a copy, and is kept after this stage for the second
  // one and for the mark operations.
  multiCompartmentList = new MultiCompartmentList(preprocessed, callBack);
  std::cout << "Reconstruction::TreeGenerationDetectTerminations::One level approach, one voxel = "
               "one compartment\n";
  int code = multiCompartmentList->createFinestCompartmentListFromScratch();
  if (code != 0) return Failed(7, code);
  std::cout << *multiCompartmentList << '\n';
  std::cout << "Set Cellbody\n";
  Vector<int> body(o.bodyPosition);
  code = multiCompartmentList->SetBodyDirectFromFinestList(body);
  // The distances below are measured from the body compartment, so the stage cannot go on without
  // it.
  if (code != 0) return Failed(7, code);
  std::cout << "econstruction::TreeGenerationDetectTerminations::Mark boundary compartments"
            << std::endl;
  multiCompartmentList->MarkBoundaryCompartments();
  std::cout << "reconstruction::TreeGenerationDetectTerminations::SetNeigbours27()\n";
  multiCompartmentList->SetNeigbour27();
  std::cout << "reconstruction::TreeGenerationDetectTerminations::Calculate and set distances "
               "from cellbody using champfer function"
            << std::endl;
  multiCompartmentList->CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction();
  const size_t created = multiCompartmentList->Finest()->compartments.size();
  // Counted right after the chamfer distances and before any pruning. The share is used again
  // further down to explain why no dendrite was kept.
  const size_t joined = ReachedFromBody(*multiCompartmentList->Finest());
  // An empty list would divide by zero, so it counts as a share of 0. With 271 of 1000
  // compartments reached the share is 0.271, printed as 27.1 %.
  const double joinedShare = created == 0 ? 0.0 : static_cast<double>(joined) / created;
  std::cout << "Joined to the cell body: " << joined << " of " << created << " compartments ("
            << Percent(joinedShare) << " %)\n";
  std::cout << "reconstruction::TreeGenerationDetectTerminations::Calculate and set distances "
               "from cellbody and indice list with the shell model"
            << std::endl;
  multiCompartmentList->CalcualteAndSetDistancesFromBodyCompartment_ShellModel();
  std::cout << "reconstruction::Detection of the cellbody\n";
  // CleanUp does not free these points, so the ones of an earlier run are deleted here before new
  // ones are made.
  delete cellBodyPoints;
  cellBodyPoints = new CellBodyPoints();
  multiCompartmentList->DetectCellbody(cellBodyPoints, 50.0);
  std::cout << "the following compartments were identified as part of the cellbody: \n";
  if (cellBodyPoints->empty()) {
    std::cout << "CellbodyListe leer!\n";
  } else {
    for (const CellBodyPoints::Point& p : *cellBodyPoints) {
      // Elements 1 to 3 are the position and element 4 is the radius measured there.
      for (int i = 1; i <= 4; ++i) std::cout << i << ":  " << p[i] << "  ";
      std::cout << '\n';
    }
  }
  std::cout << "reconstruction::TreeGenerationDetectTerminations::Search for dendrite terminations"
            << std::endl;
  multiCompartmentList->SearchLokalMaximaOfDistance27AndCreateButtonCompList();
  std::cout << "reconstruction::TreeGenerationDetectTerminations::Check if dendrite terminations "
               "are meaningfull"
            << std::endl;
  CompartmentList* finest = multiCompartmentList->Finest();
  // Taken before the pruning below, which removes entries from this list; afterwards the reason
  // for an empty list could no longer be told.
  const size_t found = finest->buttonCompList.size();
  size_t nearBody = 0;
  for (const Compartment* t : finest->buttonCompList) {
    const Compartment* b = finest->body;
    // Distance between the starts of termination and body as CubeNorm measures it; a volume with
    // two axes contributes 0 for the third. Without a body no termination counts as near.
    if (b != nullptr &&
        CubeNorm(*preprocessed, b->start[1] - t->start[1], b->start[2] - t->start[2],
                 (b->start.length >= 3 ? b->start[3] - t->start[3] : 0)) < o.minDistanceFromBody)
      ++nearBody;
  }
  multiCompartmentList->CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther(
      o.minDistanceFromBody, o.minLengthOfDendrite);
  // A model of the cell body alone must not pass for a reconstruction.
  if (finest->buttonCompList.empty()) {
    // Why no termination was kept: the short form, and the full one where
    // the pruning had more than one cause.
    std::ostringstream why, whyInFull;
    // Tested first because with nothing found nearBody == found also holds, as 0 == 0, and the
    // message would speak of "all 0" terminations.
    if (found == 0) {
      why << "no dendrite termination was found";
    } else if (nearBody == found) {
      // With 5 found and 5 near the body, the distance limit alone explains the empty list, so the
      // short form is enough.
      why << "all " << found << " dendrite terminations lie closer than minDistanceFromBody ("
          << o.minDistanceFromBody << ") to the cell body";
    } else {
      why << "all " << found << " dendrite terminations were pruned";
      // Written only where the causes are mixed. The output below tells by the length of this
      // stream whether to print the full form.
      whyInFull << why.str() << ", " << nearBody << " of them closer than minDistanceFromBody ("
                << o.minDistanceFromBody << ") to the cell body, the others within "
                << "minLengthOfDendrite (" << o.minLengthOfDendrite
                << ") of a compartment farther from it or too close to another termination;";
    }
    // Missing connections take precedence over the limits: at a share of 0.271 changing
    // minDistanceFromBody would not bring back fibres that never joined the body. The short reason
    // is still quoted in brackets.
    if (joinedShare < kJoinedShareOfATree)
      std::cout << "No dendrite was kept: only " << Percent(joinedShare)
                << " % of the structure is joined to the cell body, the fibres are not joined to "
                   "it at this threshold ("
                << why.str() << "); the model holds the cell body alone\n";
    else if (whyInFull.tellp() > 0)
      std::cout << "No dendrite was kept: " << whyInFull.str() << " the model holds the cell body alone\n";
    else
      std::cout << "No dendrite was kept: " << why.str() << ", the model holds the cell body alone\n";
  }
  int writeFailure = 0;
  if (o.writeDX == 1) {
    std::cout << "write DX before skeletonization" << std::endl;
    std::string name = Joined(o.dxBaseName, ".beforeSkeletonisation.dx");
    // The writer takes a char*, hence the address of the first character; the string must outlive
    // the call and is used again in the message.
    NoteWriteFailure(multiCompartmentList->writeDX(0, &name[0]), name, writeFailure);
  }
  multiCompartmentList->writeToDataCube(compartmentsPlot);
  state = 8;
  // May be 10005 with the state already 8: the detection is complete and usable, only its file is
  // missing.
  return writeFailure;
}

bool Reconstruction::MakeTreePlots() {
  // Both plots are created and marked as owned before either is checked, so when one allocation
  // fails the caller's Failed(8, ...) frees them both. A volume without voxels counts as success.
  reconstructionPlot = new DataCube(*compartmentsPlot);
  reconstructionPlotOwned = 1;
  nervecellPlot = new DataCube(*compartmentsPlot);
  nervecellPlotOwned = 1;
  return compartmentsPlot->NrOfElements() == 0 ||
         (reconstructionPlot->allocated != 0 && nervecellPlot->allocated != 0);
}

int Reconstruction::TreeGenerationCreateNervecell() {
  std::cout << "Start to create nervecell\n";
  if (state < 8) return 10001;
  // Releases only the two plots of this stage; the graph and compartmentsPlot from the detection
  // remain as its input.
  CleanUp(8);
  TreeGenerationOptions& o = treeGenerationOptions;
  // A bypassed detection built no compartment graph.
  if (o.bypass == 1 || multiCompartmentList == nullptr) {
    // The bypass flag may have changed since the detection ran. If that run was bypassed and this
    // one is not, there is no graph to walk, and the stage ends with 10001 after releasing the
    // plots.
    if (!MakeTreePlots()) return Failed(8, 1003);
    if (o.bypass == 1) return 0;
    return Failed(8, 10001);
  }

  std::cout << "Reconstruction::TreeGenerationCreateNervecell::Skeletonization" << std::endl;
  // Thins the shared graph in place, so a second run of this stage starts from the skeleton and
  // not from the full set of compartments.
  multiCompartmentList->ExtractSkeleton2();
  // The thinning deleted most compartments: their pages go back to the
  // system before the plots take theirs, so the plots do not add to the peak.
  CompartmentPool::ReturnFreePages();
  if (!MakeTreePlots()) return Failed(8, 1003);
  // A tree from an earlier run of this stage leaves its junctions and counts
  // on the graph; the new walk would join them into a broken model.
  CompartmentList* finest = multiCompartmentList->Finest();
  finest->ResetNrOfPassingThroughAndBifurcationFlag();
  finest->linkCompList.clear();
  std::cout << "Reconstruction::TreeGenerationCreateNervecell::Detect crosssings and write neuron "
               "data set.\n";
  if (multiCompartmentList->WalkFromButtonsToBodyAndCreateNeuronStructure() != 0) {
    std::cout << "Error durring reconstruction\n";
    // Releases the plots and leaves the state at 8; the graph itself is kept.
    return Failed(8, 1);
  }
  // Raised before the remaining steps because they depend on it: AccsessCellBody returns null
  // below state 9, and both neuron writers refuse to run.
  state = 9;
  std::cout << "Reconstruction::TreeGenerationCreateNervecell::MeasureRadii\n";
  Cellbody* cellbody = AccsessCellBody();
  // Comes before the writers, so that the files are made from the structure with its measured
  // radii.
  if (cellbody != nullptr) cellbody->measureRadii(o.threshold);
  std::cout << "Reconstruction::TreeGenerationCreateNervecell::Finished Segmentation and "
               "Reconstruction!\n";

  int writeFailure = 0;
  if (o.writeHoc == 1) {
    std::cout << "Reconstruction::TreeGenerationCreateNervecell::write hoc file\n";
    // One failed file does not stop the others; the outputs below are still attempted.
    NoteWriteFailure(WriteHocFile(o.hocFileName), o.hocFileName, writeFailure);
  }
  if (o.writeDX == 1) {
    std::cout << "write dx output\n";
    std::cout << "write DX after skeletonization" << std::endl;
    std::string name = Joined(o.dxBaseName, ".afterSkeletonisation.dx");
    NoteWriteFailure(multiCompartmentList->writeDX(0, &name[0]), name, writeFailure);
    name = Joined(o.dxBaseName, ".datafordx.raw");
    // This file holds the voxels of the preprocessed volume, not the skeleton or the tree.
    NoteWriteFailure(preprocessed->writeDataForDX(name.c_str()), name, writeFailure);
    name = Joined(o.dxBaseName, ".nervecell.tube.dx");
    NoteWriteFailure(WriteNeuronAsDXFile(&name[0]), name, writeFailure);
  }
  std::cout << "Plot nervecell to datacube\n";
  // The two plots differ in their source: this one is drawn from the compartment graph, the next
  // from the finished neuron structure.
  multiCompartmentList->writeToDataCube(reconstructionPlot);
  if (cellbody != nullptr) writeToDataCube(nervecellPlot, *cellbody);
  // With 10005 the model is still in place at state 9, so a caller can write it again under
  // another name without repeating the reconstruction.
  return writeFailure;
}

int Reconstruction::WriteHocFile(char* name) {
  if (state < 9) return 10001;
  // A null cell body gives the same code as a call made too early, since there is no model to
  // write in either case.
  Cellbody* cellbody = AccsessCellBody();
  if (cellbody == nullptr) return 10001;
  ReplacingFile out(name);
  FILE* opened = out.Open("w");
  if (opened == nullptr) return kCantWrite;
  // The whole text is built in memory first and written in one go, so little is left to go wrong
  // between opening the file and committing it.
  std::ostringstream file;

  file << "/* This hoc file was created using tovik */\n"
       << "/* For information about Tovik see README.md of this distribution  .*/\n"
       << "/* This file is based on data file:" << CommentSafe(loadingOptions.fileName)
       << " */\n"
       << "/* Cube:*/\n"
       << "/* \n"
       << static_cast<const Volume&>(*origin) << "*/\n"
       << "/* Marks in Data Set: */\n"
       << "/* no Marks set */\n"
       << "/* Reconstruction Options: */\n"
       << "minLengthOfDendriteInqm = " << treeGenerationOptions.minLengthOfDendrite << '\n'
       << "minDistanceFromBodyCompartmen = " << treeGenerationOptions.minDistanceFromBody << '\n'
       << "/* Morphology */\n"
       << *static_cast<const Structure*>(cellbody) << "/* Cellbody Geometry */\n";
  // A missing list of body points is no error: the morphology is written and only the closing
  // comment lines are left out.
  if (cellBodyPoints == nullptr || cellBodyPoints->empty()) {
    std::cout << "CellbodyListe leer!\n";
  } else {
    for (const CellBodyPoints::Point& p : *cellBodyPoints)
      file << "/* [x]  " << p[1] << "  [y]  " << p[2] << "  [z]  " << p[3]
           << "  distance to cellbody-boundary  " << p[4] << "*/\n";
  }
  // A model cut short (disk full) must not be taken for a whole one; the
  // earlier file stays.
  if (!out.WriteText(opened, file.str()) || out.Commit() != 0) return kCantWrite;
  return 0;
}

int Reconstruction::WriteNeuronAsDXFile(char* name) {
  std::cout << "Request to write nervecell to dx file\n";
  if (state < 9) return 10001;
  Cellbody* cellbody = AccsessCellBody();
  if (cellbody == nullptr) return 10001;
  ReplacingFile out(name);
  FILE* opened = out.Open("w");
  if (opened == nullptr) return kCantWrite;
  std::ostringstream file;
  std::cout << "write nervecell to dx file\n";

  std::stringstream radii;
  std::stringstream positions;
  std::stringstream connections;
  // Starts at -1 so that the first point gets index 0; after the walk it holds the index of the
  // last point. The walk fills all three streams together because the item counts stand ahead of
  // the data in the file.
  int counter = -1;
  int parent = 0;
  createDataForDX(radii, positions, connections, counter, parent,
                  *static_cast<const Structure*>(cellbody));
  // A tree has one line fewer than it has points: when the counter ends at 3 there are 4 radii, 4
  // positions and 3 connections.
  const int n = counter;

  file << "object 1 class array type float rank 0 items " << n + 1 << " data follows\n"
       << radii.str() << "attribute \"dep\" string \"positions\" \n"
       << "object 2 class array type float rank 1 shape 3 items " << n + 1 << " data follows\n"
       << positions.str() << "attribute \"dep\" string \"positions\" \n"
       << "object 3 class array type int rank 1 shape 2 items " << n << " data follows\n"
       << connections.str() << "attribute \"element type\" string \"lines\" \n"
       << "attribute \"ref\" string \"positions\" \n"
       << "object \"molecule\" class field\n"
       << "component \"data\" value 1\n"
       << "component \"positions\" value 2\n"
       << "component \"connections\" value 3\n"
       << "attribute \"name\" string \"molecule\" \n"
       << "end\n";
  // As in the hoc writer, the file is put in place by Commit only after the full text was written;
  // a failure in either step gives 10005.
  if (!out.WriteText(opened, file.str()) || out.Commit() != 0) return kCantWrite;
  return 0;
}
