// stackwash: a zpx confocal file or a volume file in, clipped and smoothed by
// the diffusion filter, written as volume files and raw bytes.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "core/command_line_parser.h"
#include "filter/filter_options.h"
#include "pipeline/error_codes.h"
#include "pipeline/options.h"
#include "pipeline/reconstruction.h"
#include "programs/common/driver_steps.h"
#include "programs/common/file_names.h"
#include "programs/common/option_values.h"

namespace {

const char kUsage[] = "Usage: stackwash[Options] filename.zpx  ,  use -h for more help\n";

void PrintHelp() {
  std::cout << "Usage: stackwash [Options] filename.zpx \n"
            << "             Options(optional)\n"
            << "-------------------------------------------\n"
            << "-lnih      load nih file insted of zpx\n"
            << "-ch:nr     Read Channel nr\n"
            << "-is:value  Set Integrationsize to value(int), must be odd\n"
            << "-ts:nr     Number of time steps\n"
            << "-fl:level  Filter on level\n"
            << "-tl:value  Set low threshold to value(0..255)\n"
            << "-th:value  Set high threshold to value(0..255)\n"
            << "\n"
            << "Output\n"
            << "The output will be written to the files:\n"
            << "filterresult.nih  : Saved DataCube for later processing\n"
            << "datatoshow.dat    : Data as unsigned char x,y,z \n"
            << "datatoshow.txt    : Information about size and spaceing\n"
            << "For debugging purpose you will also find a file\n"
            << "loadedcube.dat    : native data see above\n"
            << "-------------------------------------------\n";
}

int callBack(int percent) {
  std::cout << percent << "% done\n";
  return 0;
}

// Whether the value begins with what "%i" reads as a number.
bool BeginsWithNumber(const char* value) {
  char* end = nullptr;
  std::strtol(value, &end, 0);
  return end != value;
}

// A whole number, as "%i" reads it, that lies beyond an int: -1 below,
// 1 above, 0 for any other value.
int BeyondInt(const char* value) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(value, &end, 0);
  if (end == value || !IsBlankText(end)) return 0;
  if (errno != ERANGE && v >= INT_MIN && v <= INT_MAX) return 0;
  return v < 0 ? -1 : 1;
}

enum IntValue { kSkip, kKeep, kSet, kRefuse };

// A value that does not begin with a number keeps the field; one with
// characters after its number, or beyond an int, is refused.
IntValue TakeInt(const char* value, int& field) {
  const ScanResult r = ScanInt(value, field, 0);
  if (r == kEmpty) return kSkip;
  if (r == kStored) return kSet;
  return BeginsWithNumber(value) ? kRefuse : kKeep;
}

}  // namespace

int main(int argc, char** argv) {
  Reconstruction* reconstruction = new Reconstruction(callBack);
  LoadingOptions loadingOptions;
  PreProcessOptions preProcessOptions;
  TransformOptions transformOptions;
  RecFilterOptions filterOptions;
  preProcessOptions.bypass = 0;
  transformOptions.bypass = 0;
  filterOptions.bypass = 0;
  loadingOptions.fileType = FILETYPE_ZPX;

  argwise::command_line_parser parser;
  parser.count_entities(argc - 1, argv + 1);
  parser.parse_entities(argc - 1, argv + 1);

  if (argc < 2) {
    std::cout << kUsage;
    return Quit(reconstruction, 0);
  }
  const int files = RefuseMissingFileNames(std::cout, parser, 1, kUsage);
  if (files >= 0) return Quit(reconstruction, files);

  for (unsigned int i = 0; i < parser.option_count; ++i) {
    const argwise::option& o = parser.options[i];
    if (std::strcmp(o.name, "h") == 0) {
      PrintHelp();
      return Quit(reconstruction, 0);
    }
    if (o.cut) break;  // refused below, before anything is loaded
    // The filter's sizes have a range: a number outside it, also one beyond
    // an int, is refused naming the range. An integration size below 1
    // gives the filter no window; 0 or fewer time steps skip the filter.
    struct IntOption {
      const char* name;
      int* field;
      const char* line;
      int smallest;
      int largest;
    };
    const IntOption ints[] = {
        {"ch", &loadingOptions.channel, "Reading Channel:", INT_MIN, INT_MAX},
        {"is", &filterOptions.integration_size_x, "Integartion size:", 1, kLargestFilterCount},
        {"ts", &filterOptions.time_steps, "Time steps:", INT_MIN, kLargestFilterCount},
        {"fl", &filterOptions.filterLevel, "Filter level:", INT_MIN, INT_MAX},
    };
    bool handled = false;
    for (const IntOption& io : ints) {
      if (std::strcmp(o.name, io.name) != 0) continue;
      handled = true;
      const IntValue v = TakeInt(o.value, *io.field);
      // Only a field narrower than an int names its range.
      const bool ranged = io.smallest != INT_MIN || io.largest != INT_MAX;
      const int beyond = v == kRefuse && ranged ? BeyondInt(o.value) : 0;
      if (v == kRefuse && beyond == 0) return Quit(reconstruction, PrintNoNumber(std::cout, o));
      if (beyond > 0 || (v == kSet && *io.field > io.largest))
        return Quit(reconstruction, PrintTooLarge(std::cout, o, io.largest));
      if (beyond < 0 || (v == kSet && *io.field < io.smallest))
        return Quit(reconstruction, PrintTooSmall(std::cout, o, io.smallest, io.largest));
      if (v != kSkip) std::cout << io.line << *io.field << '\n';
    }
    if (handled) continue;
    if (std::strcmp(o.name, "lnih") == 0) {
      loadingOptions.fileType = FILETYPE_NIH;
      std::cout << "Read nih file\n";
    } else if (std::strcmp(o.name, "tl") == 0 || std::strcmp(o.name, "th") == 0) {
      const bool low = o.name[1] == 'l';
      int threshold = low ? 0 : 255;  // what a value without a number gives
      const IntValue v = TakeInt(o.value, threshold);
      if (v == kRefuse) return Quit(reconstruction, PrintNoNumber(std::cout, o));
      if (v == kSkip) continue;
      double& field = low ? transformOptions.lowerThreshold : transformOptions.upperThreshold;
      field = threshold;
      std::cout << (low ? "Threshold low:" : "Threshold High:") << field << '\n';
    }
  }
  if (RefuseCutArgument(std::cout, parser)) return Quit(reconstruction, 1);
  if (RefuseLongOptionName(std::cout, parser.file_names[0])) return Quit(reconstruction, 1);

  HandOverLoading(*reconstruction, loadingOptions, parser.file_names[0]);
  reconstruction->preProcessOptions = preProcessOptions;
  reconstruction->transformOptions = transformOptions;
  reconstruction->firstFilterOptions = filterOptions;

  if (reconstruction->Load() != 0) {
    std::cout << "Error: Load\n";
    ReportFileError(std::cout);
    return Quit(reconstruction, 1);
  }
  char loadedNih[] = "loadedcube.nih";
  if (reconstruction->SaveCube(ORIGINCUBE, loadedNih, FILETYPE_NIH) != 0) {
    std::cout << "ERROR, while writing loadedcube.nih";
    // That line has no end of its own: a reason goes on a line of its own.
    if (LastFileError() != nullptr) std::cout << '\n';
    ReportFileError(std::cout);
    return Quit(reconstruction, 1);
  }
  if (!WriteViewBytes(*reconstruction, ORIGINCUBE, "loadedcube.dat", "loadedcube.txt",
                      "Error: Saving loadedcube.dat"))
    return Quit(reconstruction, 1);
  // The pre-processing clears a segmented volume; before the filter the
  // driver refuses it, so it is left to the later stages.
  const DriverStage stages[] = {
      {&Reconstruction::TransformData, "Error: TransformData"},
      {&Reconstruction::FirstFilter, "Error: FirstFilter"},
  };
  if (!RunStages(*reconstruction, stages)) return Quit(reconstruction, 1);
  char filterResult[] = "filterresult.nih";
  if (reconstruction->SaveCube(FILTERED, filterResult, FILETYPE_NIH) != 0) {
    std::cout << "Error: Saving\n";
    ReportFileError(std::cout);
    return Quit(reconstruction, 1);
  }
  if (!WriteViewBytes(*reconstruction, FILTERED, "datatoshow.dat", "datatoshow.txt",
                      "Error: Saving datatoshow.dat"))
    return Quit(reconstruction, 1);
  return Quit(reconstruction, 0);
}
