/*
 * Loads a stack into the origin volume, gives access to the stage volumes and releases them. Load
 * starts from an empty state, reads the file with the reader of its type, checks and scales the
 * voxels, and only then raises the state to 1, on which the later stages build. CleanUp is the
 * counterpart used before a stage is run again and after one fails: it drops the results from a
 * given stage on and lowers the state to match. GetCube, SaveCube and AccsessCellBody consult the
 * state before they hand anything out.
 */
#include "pipeline/reconstruction.h"

#include <cmath>
#include <iostream>
#include <limits>

#include "filter/transform.h"
#include "tree/multi_compartment_list.h"
#include "volume/test_cube.h"
#include "volume/view_cube.h"
#include "volume/zpx_data_cube.h"

namespace {

// Frees a stage volume when owned, forgets it otherwise.
void Release(DataCube*& cube, int& owned, const char* message) {
  // A bypassed stage leaves a pointer to a cube that another field owns. Deleting it here would
  // free that cube twice, so an unowned pointer is only set to null and never followed.
  if (owned == 1 && cube != nullptr) {
    std::cout << message << '\n';
    delete cube;
  }
  cube = nullptr;
  owned = 0;
}

// The loaders are classes derived from DataCube, which is freed through its
// own type: the voxels move into a plain DataCube of the same geometry.
DataCube* TakeVoxels(DataCube& source) {
  DataCube* cube = new DataCube(source.dim);
  static_cast<Volume&>(*cube) = static_cast<const Volume&>(source);
  cube->flags = source.flags;
  cube->data = source.data;
  cube->allocated = source.allocated;
  // The buffer now belongs to the new cube. The source has to let go of it, or both cubes would
  // hold the same voxels when the source is destroyed.
  source.data = nullptr;
  source.allocated = 0;
  return cube;
}

// Indexed by the value of KindOfCubes, so the order must follow that enum from ORIGINCUBE to
// RECPLOT.
const char* const kRefusals[] = {
    "Acess of ORIGINCUBE not permited! State=",
    "Acess of TRANSFORMED not permited! State=",
    "Acess of FILTERED not permited! State=",
    "Acess of SEGMENTED not permited! State=",
    "Acess of FILTERDSEGMENTED not permited! State=",
    "Acess of FINAL not permited! State=",
    "Acess of PREPROCESSED not permited! State=",
    "Acess COMPPLOT not permited! State=",
    "Acess RECPLOT not permited! State=",
};

}  // namespace

// Stands in as the callback when the caller supplies none, so that callBack is not null after the
// default constructor.
int Reconstruction::EmptyCallBackFunction(int) { return 0; }

Reconstruction::Reconstruction(int (*callBackFunction)(int)) : callBack(callBackFunction) {
  viewCube = new ViewCube(256, 256, 1);
  viewCubeOwned = 1;
}

// Unlike the constructor with a callback, which leaves contrast and brightness at 0, this one
// starts both at 50.
Reconstruction::Reconstruction() : callBack(EmptyCallBackFunction) {
  viewCube = new ViewCube(256, 256, 10);
  viewCubeOwned = 1;
  contrast = 50;
  brightness = 50;
}

Reconstruction::~Reconstruction() {
  std::cout << "deleting reconstruction, Free all data\n";
  // Frees the stage volumes and the compartment list. The cell body points and the view cube are
  // not touched by CleanUp and are freed separately below.
  CleanUp(0);
  std::cout << "done.\n";
  delete cellBodyPoints;
  cellBodyPoints = nullptr;
  if (viewCubeOwned == 1) delete viewCube;
  viewCube = nullptr;
  std::cout.flush();
}

// A stage that failed after creating its result has not raised the state, so
// the volumes are released by what they are, not by the state: nothing owned
// from `from` on survives, whatever stage left it.
int Reconstruction::CleanUp(int from) {
  // The tests cascade: CleanUp(5) releases final, preprocessed, the compartment list and the
  // plots, but keeps everything up to filteredsegmented.
  if (from <= 0) Release(origin, originOwned, "delete origin");
  if (from <= 1) Release(transformed, transformedOwned, "delete transformed");
  if (from <= 2) Release(filtered, filteredOwned, "delete filtered");
  if (from <= 3) Release(segmented, segmentedOwned, "delete segmented");
  if (from <= 4) Release(filteredsegmented, filteredsegmentedOwned, "delete filteredsegmented");
  if (from <= 5) Release(final, finalOwned, "delete final");
  if (from <= 6) Release(preprocessed, preprocessedOwned, "delete preprocessed");
  if (from <= 7) {
    if (multiCompartmentList != nullptr) {
      std::cout << "delete multiCompartmentList\n";
      delete multiCompartmentList;
      multiCompartmentList = nullptr;
    }
    Release(compartmentsPlot, compartmentsPlotOwned, "delete compartmentsPlot");
  }
  if (from <= 8) {
    Release(reconstructionPlot, reconstructionPlotOwned, "delete reconstructionPlot");
    Release(nervecellPlot, nervecellPlotOwned, "delete nervecellPlot");
  }
  // Lowers the state but never raises it, so a call with a stage beyond the current one cannot
  // promise results that were not made.
  if (state > from) state = from;
  return 0;
}

namespace {

// A volume the stages can work on: every voxel a finite number (one NaN or
// infinity would turn the scaling into a block or a wrong body), and every
// position (start + size voxels, times the spacing) within a float, the
// precision of the model's coordinates. Prints why not.
bool Representable(const DataCube& cube) {
  long notFinite = 0;
  // A cube without a buffer counts as zero voxels, so the loop does not read through a null
  // pointer.
  const int n = cube.data != nullptr ? cube.NrOfElements() : 0;
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(cube.data[i])) ++notFinite;
  if (notFinite > 0) {
    std::cout << "Reconstruction::Load:Error, " << notFinite << " of " << n
              << " voxels are not finite (NaN or infinite)\n";
    return false;
  }
  const char* const axes = "xyz";
  for (int a = 1; a <= cube.dim && a <= 3; ++a) {
    // Works in double so that the product can exceed the float range and be noticed. With start 0,
    // 512 voxels and spacing 0.2 the extent is 513 * 0.2 = 102.6.
    const double extent = (std::fabs(static_cast<double>(cube.start[a])) + cube.size[a] + 1.0) *
                          cube.spaceing[a];
    // Written as a negated comparison on purpose: a NaN spacing makes every comparison false, so
    // it is refused here, while a plain "greater than" would let it pass.
    if (!(std::fabs(extent) <= std::numeric_limits<float>::max())) {
      std::cout << "Reconstruction::Load:Error, spaceing " << cube.spaceing[a] << " of axis "
                << axes[a - 1] << " puts positions beyond the range of a float\n";
      return false;
    }
  }
  return true;
}

}  // namespace

int Reconstruction::Load() {
  // Earlier results go before anything is read, so a failed load leaves the state at 0 and no
  // volume of the previous stack.
  CleanUp(0);
  std::cout << "Reconstruction of neuronal morphologies from microscope image stacks,\n"
            << "written as compartmental models for the NEURON simulator; see README.md.\n"
            << "-----------------\n"
            << "Called Loadmodule\n"
            << "FileName:" << loadingOptions.fileName << '\n'
            << "Filetype: " << loadingOptions.fileType << '\n';

  DataCube* cube = nullptr;
  const char* kind = nullptr;
  switch (loadingOptions.fileType) {
    case FILETYPE_ZPX: {
      std::cout << "Load ZPX Data\n";
      ZpxDataCube zpx;
      if (loadingOptions.crop == 1)
        lastError = zpx.LoadZpxData(loadingOptions.fileName, loadingOptions.firstFile,
                                    loadingOptions.lastFile, cropOffset, cropBox,
                                    loadingOptions.channel);
      else
        lastError = zpx.LoadZpxData(loadingOptions.fileName, loadingOptions.firstFile,
                                    loadingOptions.lastFile, loadingOptions.channel);
      // The voxels are taken over even when the reader reported an error, because zpx ends with
      // this block; the common error path below deletes the cube.
      cube = TakeVoxels(zpx);
      kind = "ZPX";
      break;
    }
    case FILETYPE_XML:
      std::cout << "Load XML Data\n";
      cube = new DataCube(3);
      lastError = cube->ReadFromXML(loadingOptions.fileName);
      kind = "XML";
      break;
    case FILETYPE_NIH:
      std::cout << "Load NIH Data\n";
      cube = new DataCube(3);
      lastError = cube->ReadFromNIH(loadingOptions.fileName);
      kind = "NIH";
      break;
    case FILETYPE_TIFF:
      std::cout << "Load TIFF Data\n";
      cube = new DataCube(3);
      lastError = cube->ReadFromTIFF(loadingOptions.fileName);
      kind = "TIFF";
      break;
    case FILETYPE_TESTCUBE:
      std::cout << "Created Testcube\n";
      log << "Created TestCube\n";
      {
        // The generated cube needs no reader, so this branch sets origin and the state itself and
        // returns past the checks and the scaling that file data goes through.
        TestCube3D test(16);
        origin = TakeVoxels(test);
      }
      originOwned = 1;
      state = 1;
      std::cout << "-----------------\n";
      return 0;
    default:
      std::cout << "Reconstruction::Load:ERROR, FileType not set\n"
                << "-----------------\n";
      state = 0;
      return 1;
  }

  // A TIFF stack without spacing description is read with unit spacings.
  const bool failed = loadingOptions.fileType == FILETYPE_TIFF
                          ? (lastError != 0 && lastError != 13001)
                          : lastError != 0;
  if (failed) {
    log << "Reconstruction::Load:Error, while loading " << kind << '\n';
    std::cout << "-----------------\n";
    // The cube has not been stored in origin yet, so it must be freed here; CleanUp would not find
    // it.
    delete cube;
    return 1;
  }

  if (!Representable(*cube)) {
    log << "Reconstruction::Load:Error, while loading " << kind << '\n';
    std::cout << "-----------------\n";
    delete cube;
    // The reader itself reported success, or 13001 for a TIFF, so the refusal is recorded here for
    // callers that look at lastError.
    lastError = 1;
    return 1;
  }

  origin = cube;
  originOwned = 1;
  if (loadingOptions.fileType == FILETYPE_TIFF) std::cout << "AutoScale data\n";
  Transform transform(origin);
  transform.AutoScaleData();
  state = 1;
  if (loadingOptions.fileType == FILETYPE_TIFF) {
    std::cout << "Ready For reconstruction\n";
    // Can be 13001 although the volume is loaded and the state is 1. A caller must not treat that
    // code as a failed load.
    return lastError;
  }
  return 0;
}

int Reconstruction::SetSpaceings(Vector<double>& spacing) {
  // Only a loaded volume can be given spacings. Results of later stages that have their own cube
  // are not updated by this call.
  if (originOwned != 1 || origin == nullptr) return 1;
  origin->SetSpaceing(spacing);
  return 0;
}

DataCube* Reconstruction::GetCube(KindOfCubes kind) {
  const int k = static_cast<int>(kind);
  if (k < ORIGINCUBE || k > RECPLOT) return nullptr;
  // The volume of kind k is made by the step that raises the state to k + 1: FILTERED is 2 and is
  // available from state 3 on.
  if (state > k) {
    DataCube* const cubes[] = {origin,   transformed,  filtered,
                               segmented, filteredsegmented, final,
                               preprocessed, compartmentsPlot, nervecellPlot};
    return cubes[k];
  }
  // Only a valid kind asked for too early records 10001; a number outside the range returned null
  // above without touching lastError.
  lastError = 10001;
  std::cerr << kRefusals[k] << state << '\n';
  return nullptr;
}

int Reconstruction::SaveCube(KindOfCubes kind, char* path, FILETYPE type) {
  DataCube* cube = GetCube(kind);
  if (cube == nullptr) {
    std::cout << "SAVECUBE : ERROR, ACESS NOT POSSIBLE\n";
    // A kind that names no stage volume records no code of its own.
    const int k = static_cast<int>(kind);
    return (k < ORIGINCUBE || k > RECPLOT) ? 1 : lastError;
  }
  // The writer's own code is passed on. Types without a writer here, such as FILETYPE_ZPX, give 1.
  switch (type) {
    case FILETYPE_XML:
      return cube->WriteToXML(path);
    case FILETYPE_NIH:
      std::cout << "Save NIH File:" << path << '\n';
      return cube->WriteToNIH(path);
    case FILETYPE_RAW:
      return cube->writeRAW(path, "rawinfo.txt");
    case FILETYPE_TARVO:
      return cube->writeToTarvo(path);
    case FILETYPE_TIFF:
      return cube->WriteToTIFF(path);
    default:
      return 1;
  }
}

Cellbody* Reconstruction::AccsessCellBody() {
  // The cell body is handed out from state 9 on, after the walk that builds the neuron structure
  // has succeeded.
  if (state > 8 && multiCompartmentList != nullptr) return multiCompartmentList->GetCellBody();
  lastError = 10001;
  return nullptr;
}

std::ostream& operator<<(std::ostream& os, Reconstruction const& r) {
  // Prints the collected log text only, not the volumes or the state.
  os << r.log.str();
  return os;
}
