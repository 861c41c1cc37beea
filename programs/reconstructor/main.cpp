// reconstructor: a filtered and segmented volume file and a position in the
// cell body in, a NEURON .hoc model and OpenDX files out.
#include <cstring>
#include <iostream>

#include "core/command_line_parser.h"
#include "core/replacing_file.h"
#include "pipeline/error_codes.h"
#include "pipeline/options.h"
#include "pipeline/reconstruction.h"
#include "programs/common/driver_steps.h"
#include "programs/common/file_names.h"
#include "programs/common/option_values.h"

namespace {

const char kUsage[] =
    "Usage: reconstructor -bx:value -by:value -bz:value [Options] filename.nih  ,  use -h for "
    "more help\n";

void PrintHelp() {
  std::cout << "Usage: reconstructor -bx:value -by:value -bz:value [Options] filename.nih \n"
            << "-bx:value , Position of cellbody x\n"
            << "-by:value , Position of cellbody y\n"
            << "-bz:value , Position of cellbody z\n"
            << "Options(optional)\n"
            << "-------\n"
            << "-lo:ZPX    , load zpx in stead of nih\n"
            << "-thr:value , strucure detection threshold\n"
            << "-lev:value , final reconstruction level, -1 automatic detection(default)\n"
            << "\n"
            << "Output\n"
            << "The output will be written to the files:\n"
            << "finaltree.nih : Saved final Plot into\n"
            << "DXTestOutputNR.dx : Files readable with opendx to controll reconstrucion\n"
            << "dxdatatoshow.dat    : Data with z x Coordinates switched to show in opendx\n"
            << "dxdatatoshow.txt    : Information about size and spaceing\n"
            << "TestHocfile.hoc   : Hoc file of reconstruction\n";
}

// The carriage return puts each percentage over the last one. Without a line end the text could
// stay in the buffer, hence the explicit flush.
int callBack(int percent) {
  std::cout << "\r " << percent << " % done";
  std::cout.flush();
  return 0;
}

// A value that is no number ends the run.
int RefuseValue(Reconstruction* reconstruction, const argwise::option& o) {
  PrintNoNumber(std::cout, o);
  return Quit(reconstruction, 1);
}

}  // namespace

// Options are first collected in local objects and copied into the Reconstruction once the whole
// command line has been accepted, so a refused argument ends the run before anything is loaded.
// Every return goes through Quit, which is handed the object allocated here together with the exit
// code.
int main(int argc, char** argv) {
  Reconstruction* reconstruction = new Reconstruction(callBack);
  LoadingOptions loadingOptions;
  PreProcessOptions preProcessOptions;
  TransformOptions transformOptions;
  RecFilterOptions filterOptions;
  SegmentationOptions segmentationOptions;
  TreeGenerationOptions treeOptions;
  // The input is already filtered and segmented, so these four steps carry bypass 1 and only the
  // tree generation carries 0. The bypassed stages are still called in their usual order further
  // down.
  segmentationOptions.bypass = 1;
  preProcessOptions.bypass = 1;
  transformOptions.bypass = 1;
  filterOptions.bypass = 1;
  treeOptions.bypass = 0;
  loadingOptions.fileType = FILETYPE_NIH;

  argwise::command_line_parser parser;
  // Both passes must get the same list, which starts at argv + 1 to leave out the program name.
  // Counting comes before parsing.
  parser.count_entities(argc - 1, argv + 1);
  parser.parse_entities(argc - 1, argv + 1);

  if (argc < 2) {
    std::cout << kUsage;
    return Quit(reconstruction, 0);
  }
  const int files = RefuseMissingFileNames(std::cout, parser, 1, kUsage);
  // A result of 0 or more is the exit code to end with; a negative one means the run goes on and
  // file_names[0] may be used.
  if (files >= 0) return Quit(reconstruction, files);
  // This stands ahead of the option loop, so a cut argument ends the run even when -h is also
  // given.
  if (RefuseCutArgument(std::cout, parser)) return Quit(reconstruction, 1);

  // One bit per axis: a coordinate given twice still names one axis.
  int coordinatesSet = 0;
  // Options take effect from left to right: "-bx:abc -h" ends with the refusal of abc, while "-h
  // -bx:abc" prints the help and returns 0. A name that matches no branch changes nothing.
  for (unsigned int i = 0; i < parser.option_count; ++i) {
    const argwise::option& o = parser.options[i];
    if (std::strcmp(o.name, "h") == 0) {
      PrintHelp();
      return Quit(reconstruction, 0);
    }
    const char* const axes[3] = {"bx", "by", "bz"};
    bool handled = false;
    for (int a = 0; a < 3 && !handled; ++a) {
      if (std::strcmp(o.name, axes[a]) != 0) continue;
      handled = true;
      int v = 0;
      const ScanResult r = ScanInt(o.value, v);
      if (r == kNoNumber) return RefuseValue(reconstruction, o);
      // An empty value is neither kNoNumber nor kStored: it passes silently and leaves the axis
      // bit clear, so the check after the loop still reports the coordinate as missing.
      if (r == kStored) {
        // bodyPosition counts its axes from 1: -by has a = 1 and fills element 2.
        treeOptions.bodyPosition[a + 1] = v;
        coordinatesSet |= 1 << a;
        std::cout << axes[a] << "=" << v << '\n';
      }
    }
    if (handled) continue;
    if (std::strcmp(o.name, "lev") == 0) {
      int v = 0;
      const ScanResult r = ScanInt(o.value, v);
      if (r == kNoNumber) return RefuseValue(reconstruction, o);
      if (r == kStored) {
        treeOptions.level = v;
        std::cout << "level=" << v << '\n';
      }
    } else if (std::strcmp(o.name, "lo") == 0) {
      // The comparison is exact, so "zpx" in small letters leaves the type at FILETYPE_NIH.
      if (std::strcmp(o.value, "ZPX") == 0) {
        loadingOptions.fileType = FILETYPE_ZPX;
        std::cout << "FileType=ZPX\n";
      }
    } else if (std::strcmp(o.name, "thr") == 0) {
      float v = 0;
      const ScanResult r = ScanFloat(o.value, v);
      if (r == kNoNumber) return RefuseValue(reconstruction, o);
      if (r == kStored) {
        treeOptions.threshold = v;
        std::cout << "threshold=" << treeOptions.threshold << '\n';
      }
    }
  }

  // 7 is 1 | 2 | 4, all three axes. With just -bx and -bz the value is 1 | 4 = 5 and the run ends
  // here.
  if (coordinatesSet != 7) {
    std::cout << "Missinig coordinate for body, quit use -h for help\n";
    return Quit(reconstruction, 1);
  }

  if (RefuseLongOptionName(std::cout, parser.file_names[0])) return Quit(reconstruction, 1);
  HandOverLoading(*reconstruction, loadingOptions, parser.file_names[0]);
  reconstruction->preProcessOptions = preProcessOptions;
  reconstruction->transformOptions = transformOptions;
  reconstruction->firstFilterOptions = filterOptions;
  reconstruction->firstSegmentationOptions = segmentationOptions;
  // The second round gets the same objects as the first, so the bypass holds for both filters and
  // both segmentations.
  reconstruction->secondFilterOptions = filterOptions;
  reconstruction->secondSegmentationOptions = segmentationOptions;
  reconstruction->treeGenerationOptions = treeOptions;

  // The model files wait as temporaries until the whole run has succeeded,
  // so a failed run leaves the earlier model whole.
  ReplacementGroup modelFiles;
  // Each entry pairs a stage with the text for its failure, in the order of the run. PreProcess
  // comes last because it works on a segmented volume, which the stages before it have to provide.
  const DriverStage stages[] = {
      {&Reconstruction::Load, "Error: Load"},
      {&Reconstruction::TransformData, "Error: TransformData"},
      {&Reconstruction::FirstFilter, "Error: FirstFilter"},
      {&Reconstruction::FirstSegmentation, "Error: FirstSegmentaion"},
      {&Reconstruction::SecondFilter, "Error: SecondFilter"},
      {&Reconstruction::SecondSegmentation, "Error: SecondSegmentaion"},
      {&Reconstruction::PreProcess, "Error: PreprocessData"},
  };
  if (!RunStages(*reconstruction, stages)) return Quit(reconstruction, 1);

  std::cout << "Start reconstruction: \n";
  std::cout.flush();
  // The code is kept, unlike that of the next step, because errorcodeCallback turns it into the
  // message printed below.
  int code = reconstruction->TreeGenerationDetectTerminations();
  if (code != 0) {
    std::cout << *reconstruction << "Error durring reconstruction, error message:\n";
    errorcodeCallback(std::cout, code) << '\n' << "Quit\n";
    ReportFileError(std::cout);
    return Quit(reconstruction, 1);
  }
  if (reconstruction->TreeGenerationCreateNervecell() != 0) {
    std::cout << "Error durring reconstruction\n" << "Quit\n";
    ReportFileError(std::cout);
    return Quit(reconstruction, 1);
  }
  char neuronFile[] = "neuronasdx.dx";
  if (reconstruction->WriteNeuronAsDXFile(neuronFile) != 0) {
    // The model is not complete without it: the run has failed.
    std::cout << "could not write neuron as dx\n";
    ReportFileError(std::cout);
    return Quit(reconstruction, 1);
  }
  // Failed is asked before Commit, so one model file that could not be written keeps the whole
  // group from replacing the earlier model.
  if (modelFiles.Failed()) {
    std::cout << "Error: a model file could not be written, the earlier model stays\n";
    ReportFileError(std::cout);
    return Quit(reconstruction, 1);
  }
  if (modelFiles.Commit() != 0) {
    std::cout << "Error: the model files could not be put in place\n";
    ReportFileError(std::cout);
    return Quit(reconstruction, 1);
  }
  // Reached only after Commit has returned 0, so after a reconstruction an exit code of 0 means
  // that the new files are in place.
  return Quit(reconstruction, 0);
}
