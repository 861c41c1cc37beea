// voxsplit: a volume file (or a zpx confocal file) in, segmented into
// structure and background, written as a volume file and raw bytes.
#include <cstring>
#include <iostream>

#include "core/command_line_parser.h"
#include "pipeline/error_codes.h"
#include "pipeline/options.h"
#include "pipeline/reconstruction.h"
#include "programs/common/driver_steps.h"
#include "programs/common/file_names.h"
#include "programs/common/option_values.h"

namespace {

const char kUsage[] = "Usage: voxsplit[Options] filename.nih  ,  use -h for more help\n";

void PrintHelp() {
  std::cout << "Usage: voxsplit [Options] filename.nih \n"
            << "Options(optional)\n"
            << "-------\n"
            << "-lo:ZPX , load zpx in stead of nih\n"
            << "-st:(kind) , kind= GT(GlobalThresholding) , LMV (LocalMeanValueAndNeigbours), FM "
               "(FastMarching), OTSU (Otsu Method)\n"
            << "-eps:value   eps higher than neigbours\n"
            << "-absl:value  Set absolute low threshold to value(0..1)\n"
            << "-absh:value  Set absolute high threshold to value(0..1)\n"
            << "\n"
            << "Output\n"
            << "The output will be written to the files:\n"
            << "segmentationresult.nih : Saved DataCube for later processing\n"
            << "datatoshow.dat    : Data as unsigned char x,y,z \n"
            << "datatoshow.txt    : Information about size and spaceing\n"
            << "For debugging purpose you will also find a file\n"
            << "loadedcube.dat    : native data see above\n";
}

// Returns to the start of the line for each percentage and flushes, since no line end follows. The
// cursor is therefore left on the progress line.
int callBack(int percent) {
  std::cout << "\r " << percent << " % done";
  std::cout.flush();
  return 0;
}

}  // namespace

// The settings are gathered while the command line is read, handed over in one go, and then the
// volume passes through load, transform, filter and segmentation. Every return passes the
// Reconstruction allocated here to Quit.
int main(int argc, char** argv) {
  Reconstruction* reconstruction = new Reconstruction(callBack);
  LoadingOptions loadingOptions;
  PreProcessOptions preProcessOptions;
  TransformOptions transformOptions;
  RecFilterOptions filterOptions;
  SegmentationOptions segmentationOptions;
  // Only the segmentation has bypass 0. The transform and filter stages are still called below,
  // with bypass 1 in their options.
  preProcessOptions.bypass = 1;
  transformOptions.bypass = 1;
  filterOptions.bypass = 1;
  segmentationOptions.bypass = 0;
  loadingOptions.fileType = FILETYPE_NIH;

  argwise::command_line_parser parser;
  parser.count_entities(argc - 1, argv + 1);
  parser.parse_entities(argc - 1, argv + 1);

  if (argc < 2) {
    std::cout << kUsage;
    return Quit(reconstruction, 0);
  }
  const int files = RefuseMissingFileNames(std::cout, parser, 1, kUsage);
  // A negative result means that the file name is there and the run goes on; any other is the exit
  // code.
  if (files >= 0) return Quit(reconstruction, files);

  for (unsigned int i = 0; i < parser.option_count; ++i) {
    const argwise::option& o = parser.options[i];
    // Tested before the cut check, so -h ahead of a cut argument still gives the help, while one
    // behind it is not reached.
    if (std::strcmp(o.name, "h") == 0) {
      PrintHelp();
      return Quit(reconstruction, 0);
    }
    if (o.cut) break;  // refused below, before anything is loaded
    if (std::strcmp(o.name, "lo") == 0) {
      if (std::strcmp(o.value, "ZPX") == 0) {
        loadingOptions.fileType = FILETYPE_ZPX;
        std::cout << "FileType=ZPX\n";
      }
    } else if (std::strcmp(o.name, "st") == 0) {
      // With an empty value the method stays as it was, and the line end after the loop is not
      // printed either.
      if (o.value[0] == '\0') continue;
      struct Method {
        const char* value;
        int method;
        const char* line;
      };
      // The numbers do not follow the order of the rows: FM is 3 and OTSU is 2, so a row can be
      // moved but its number has to go with it.
      const Method methods[] = {
          {"GT", 0, "Segmentation Type= GlobalThresholding"},
          {"LMV", 1, "Segmentation Type= LocalMeanValueAndNeigbours"},
          {"FM", 3, "Segmentation Type=FastMarching"},
          {"OTSU", 2, "Segmentation Type=Otsu"},
      };
      // The match is exact, capitals included. A kind that is not in the table keeps the method
      // set so far, and only an empty line is printed.
      for (const Method& m : methods) {
        if (std::strcmp(o.value, m.value) != 0) continue;
        segmentationOptions.method = m.method;
        std::cout << m.line;
      }
      std::cout << '\n';
    } else {
      struct FloatOption {
        const char* name;
        double* field;
        const char* line;
      };
      // The rows point into segmentationOptions, so one loop can scan, store and echo all three
      // values.
      const FloatOption floats[] = {
          {"eps", &segmentationOptions.eps, "eps="},
          {"absl", &segmentationOptions.absLow, "absoluteLowThreshold="},
          {"absh", &segmentationOptions.absHigh, "absoluteLowHighhold="},
      };
      for (const FloatOption& fo : floats) {
        if (std::strcmp(o.name, fo.name) != 0) continue;
        // The value is scanned as a float and then widened: 0.1 is stored as about 0.1000000015 in
        // the double field, though the echo with six digits shows 0.1.
        float v = 0;
        const ScanResult r = ScanFloat(o.value, v);
        if (r == kNoNumber) return Quit(reconstruction, PrintNoNumber(std::cout, o));
        if (r == kStored) {
          *fo.field = v;
          std::cout << fo.line << *fo.field << '\n';
        }
      }
    }
  }
  // The loop stops at a cut argument without a message; this call is what refuses it, before the
  // file name is used.
  if (RefuseCutArgument(std::cout, parser)) return Quit(reconstruction, 1);
  if (RefuseLongOptionName(std::cout, parser.file_names[0])) return Quit(reconstruction, 1);

  HandOverLoading(*reconstruction, loadingOptions, parser.file_names[0]);
  reconstruction->preProcessOptions = preProcessOptions;
  reconstruction->transformOptions = transformOptions;
  reconstruction->firstFilterOptions = filterOptions;
  // Only the first filter and the first segmentation get options, because this program does not
  // run the second round.
  reconstruction->firstSegmentationOptions = segmentationOptions;

  // Load is called on its own rather than as a row of the stage table, because the loaded volume
  // is written out before the next stage runs.
  if (reconstruction->Load() != 0) {
    std::cout << "Error: Load\n";
    ReportFileError(std::cout);
    return Quit(reconstruction, 1);
  }
  if (!WriteViewBytes(*reconstruction, ORIGINCUBE, "loadedcube.dat", "loadedcube.txt",
                      "Error: Saving loadedcube.dat"))
    return Quit(reconstruction, 1);
  // The pre-processing clears a segmented volume; before the segmentation
  // the driver refuses it, so it is left to the later stages.
  const DriverStage stages[] = {
      {&Reconstruction::TransformData, "Error: TransformData"},
      {&Reconstruction::FirstFilter, "Error: FirstFilter"},
  };
  if (!RunStages(*reconstruction, stages)) return Quit(reconstruction, 1);
  std::cout << "Start Segmentation\n";
  if (reconstruction->FirstSegmentation() != 0) {
    std::cout << "Error: FirstSegmentaion\n";
    return Quit(reconstruction, 1);
  }
  // The leading line end leaves the progress line, which callBack does not finish.
  std::cout << "\nFinished\n";
  char result[] = "segmentationresult.nih";
  if (reconstruction->SaveCube(SEGMENTED, result, FILETYPE_NIH) != 0) {
    std::cout << "Error: Saving\n";
    ReportFileError(std::cout);
    return Quit(reconstruction, 1);
  }
  // The volume file has been saved by now, so a failure here returns 1 with segmentationresult.nih
  // already written.
  if (!WriteViewBytes(*reconstruction, SEGMENTED, "datatoshow.dat", "datatoshow.txt",
                      "Error: Saving datatoshow.dat"))
    return Quit(reconstruction, 1);
  return Quit(reconstruction, 0);
}
