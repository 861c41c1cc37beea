// cubepack: raw voxel bytes (as cubedump writes them) into an NIH volume file.
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <iostream>

#include "core/command_line_parser.h"
#include "pipeline/error_codes.h"
#include "programs/common/file_names.h"
#include "programs/common/option_values.h"
#include "volume/datacube.h"

namespace {

const int kMaxSize = 10000;  // the largest edge an NIH file may hold

const char kUsage[] =
    "Usage: cubepack -sx:(sizex) -sy:(sizey) -sz:(sizez) inputfilename.dat outputfilename\n"
    "Optional: -dx:(spaceingx) -dy:(spaceingy) -dz:(spaceingz)\n"
    "-i Invert data\n";

void PrintUsage() { std::cout << kUsage; }

}  // namespace

int main(int argc, char** argv) {
  DataCube cube(3);
  // Size starts at 0 to mean "not given", which is checked after the options; spaceing is optional
  // and starts at 1.
  Vector<int> size(3);
  size.SetZero();
  Vector<double> spaceing(3);
  spaceing.SetOne();
  bool invert = false;

  argwise::command_line_parser parser;
  parser.count_entities(argc - 1, argv + 1);
  parser.parse_entities(argc - 1, argv + 1);

  if (argc < 2) {
    std::cout << "Usage: cubepack -sx:(sizex) -sy:(sizey) -sz:(sizez) inputfilename.dat outputfilename\n";
    return 0;
  }
  const int files = RefuseMissingFileNames(std::cout, parser, 2, kUsage);
  // A value of -1 can also mean that -h was given without file names. The option loop below must
  // therefore return on h before file_names is read.
  if (files >= 0) return files;
  if (RefuseCutArgument(std::cout, parser)) return 1;

  // Options are taken in order, so a repeated one overrides the earlier value, and a bad number in
  // front of -h ends with status 1 instead of the help.
  for (unsigned int i = 0; i < parser.option_count; ++i) {
    const argwise::option& o = parser.options[i];
    if (std::strcmp(o.name, "h") == 0) {
      PrintUsage();
      return 0;
    }
    const char* axes[3] = {"x", "y", "z"};
    for (int a = 0; a < 3; ++a) {
      if (o.name[0] == 'd' && std::strcmp(o.name + 1, axes[a]) == 0) {
        float v = 0;
        const ScanResult r = ScanFloat(o.value, v);
        if (r == kNoNumber) return PrintNoNumber(std::cout, o);
        if (r == kStored) {
          // The vectors count from 1, the axis names from 0: "dy" matches a = 1 and sets
          // spaceing[2]. An empty value keeps the default.
          spaceing[a + 1] = v;
          std::cout << "d" << axes[a] << "=" << spaceing[a + 1] << '\n';
        }
      } else if (o.name[0] == 's' && std::strcmp(o.name + 1, axes[a]) == 0) {
        int v = 0;
        const ScanResult r = ScanInt(o.value, v);
        if (r == kNoNumber) return PrintNoNumber(std::cout, o);
        if (r == kStored) {
          size[a + 1] = v;
          std::cout << "s" << axes[a] << "=" << size[a + 1] << '\n';
        }
      }
    }
    if (std::strcmp(o.name, "i") == 0) {
      invert = true;
      std::cout << "Invert Data\n";
    }
  }

  // An explicit -sx:0 ends here too, as it looks the same as a missing option; negative sizes go
  // on to the range check.
  if (size[1] == 0 || size[2] == 0 || size[3] == 0) {
    std::cout << "Error Size not set use -h for help.\n";
    return 1;
  }
  for (int a = 1; a <= 3; ++a) {
    if (size[a] < 0 || size[a] > kMaxSize) {
      std::cout << "Error Size must lie between 1 and " << kMaxSize << " use -h for help.\n";
      return 1;
    }
  }
  // The volume file reader refuses what cannot be read back, so it is not written.
  for (int a = 1; a <= 3; ++a) {
    // Written as a negated comparison so that a NaN would be refused as well; 0 passes, -0.5 does
    // not.
    if (!(spaceing[a] >= 0) || spaceing[a] > 1e300) {
      std::cout << "Error Spaceing must be a number of 0 or more use -h for help.\n";
      return 1;
    }
  }
  const char* input = parser.file_names[0];
  const char* output = parser.file_names[1];
  std::cout << "Inputfile:" << input << '\n' << "Outputfile:" << output << '\n';

  // A file of another length holds another volume: say so before reserving
  // the voxels. Pipes and devices are read as they come.
  const int64_t needed = static_cast<int64_t>(size[1]) * size[2] * size[3];
  struct stat info;
  // When stat fails the run goes on, and readRAW below meets the unreadable file and has it
  // reported.
  if (stat(input, &info) == 0 && S_ISREG(info.st_mode) && info.st_size != needed) {
    std::cout << "Error Inputfile has " << info.st_size << " bytes, the sizes need " << needed
              << " use -h for help.\n";
    return 1;
  }

  // The sizes must be in the cube before MallocCube, which takes none itself, and the voxels must
  // be reserved before readRAW fills them.
  cube.SetCubeSizeAndSpaceing(size, spaceing);
  if (cube.MallocCube() != 0) return 1;
  if (cube.readRAW(input) != 0) {
    std::cout << "Error durring read!\n";
    ReportFileError(std::cout);
    return 1;
  }
  if (invert) {
    const int n = cube.NrOfElements();
    // Mirrors values around 0.5, so 0.25 becomes 0.75 and the range 0 to 1 maps onto itself. Only
    // the cube in memory changes, not the input file.
    for (int i = 0; i < n; ++i) cube(i) = 1.0f - cube(i);
  }
  const int code = cube.WriteToNIH(output);
  if (code != 0) return ReportFileStepError(std::cout, "Error durring write!", code);
  return 0;
}
