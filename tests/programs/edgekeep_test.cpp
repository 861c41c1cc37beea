/*
 * Runs the built edgekeep program on small TIFF stacks and checks its exit status, its printed
 * text and the files it leaves. Inputs come from DataCube or from the TIFF fixture, and the
 * program works inside a test directory, so the file names in the expected messages stay short and
 * relative. A successful result is read back through DataCube and then through ImageMagick's
 * identify and Python's tifffile. The failure tests cover refused command lines, unreadable or
 * damaged inputs, too little memory and a file size limit, and look for partial or leftover
 * output. The expected texts are compared byte for byte, odd spellings included.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/output_guard.h"
#include "tests/support/run_program.h"
#include "tests/support/synthetic_neuron.h"
#include "tests/support/temp_dir.h"
#include "tests/volume/tiff_fixture.h"
#include "volume/datacube.h"

namespace {

const std::string kUsage =
    "Usage: edgekeep [Options] inputfilename.tiff  outputfilename.tiff ,  use -h for more help\n";
const std::string kHelp =
    "Usage: edgekeep [Options] inputfilename.tiff  outputfilename.tiff \n"
    "             Options(optional)\n"
    "-------------------------------------------\n"
    "-------------------------------------------\n";

// F_OK asks for existence alone, so a file without read permission still counts as present.
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A noisy ball with a rod, as this system writes a stack: with its spacings.
void WriteStack(const std::string& path, int sx, int sy, int sz) {
  std::unique_ptr<DataCube> cube = NewCube(sx, sy, sz, 0.5, 0.5, 2.0);
  PaintBall(*cube, sx / 2, sy / 2, sz / 2, 3);
  // The rod starts at the ball's centre and keeps y and z: for 40 x 30 x 8 it goes from (20, 15,
  // 4) to (38, 15, 4).
  PaintRod(*cube, {sx / 2.0, sy / 2.0, sz / 2.0, sx - 2.0, sy / 2.0, sz / 2.0, 1.0}, 0.6f);
  AddNoise(*cube, 0.1f, 5);
  // ASSERT_EQ returns from the enclosing function without a value, so this helper has to stay
  // void. A failure ends the helper, not the test that called it.
  ASSERT_EQ(cube->WriteToTIFF(path.c_str()), 0);
}

// Runs a command through the shell and returns what it printed.
std::string Shell(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  // If the shell cannot be started, status keeps the caller's value and the text is empty; the
  // callers notice through their comparison of the text.
  if (p == nullptr) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof(buffer), p) != nullptr) out += buffer;
  *status = pclose(p);
  // The status is the raw wait status from pclose, not the exit code. It is 0 exactly when the
  // command exited with 0, which is what the callers compare.
  return out;
}

struct LineCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string out;
};

TEST(Edgekeep, CommandLinesPrintTheirLinesAndStatus) {
  // The long names show where the parser cuts. Of 300 characters 254 are printed; "d/" plus 260
  // letters keeps "d/" and 252 of them. A value of 100 characters exceeds 95, and 15 letters h
  // exceed the 14 of an option name, so that argument is reported as too long and not taken for
  // -h.
  const LineCase cases[] = {
      {"no argument", {}, 0, kUsage},
      {"one file name", {"in.tif"}, 1, kUsage + "Error Outputfile not set use -h for help.\n"},
      {"help with two names", {"-h", "in.tif", "out.tif"}, 0, kHelp},
      {"options without file name", {"-q", "-r"}, 1,
       kUsage + "Error Inputfile and Outputfile not set use -h for help.\n"},
      {"help without file name", {"-q", "-h"}, 0, kHelp},
      {"one file name and an option", {"-q", "in.tif"}, 1,
       kUsage + "Error Outputfile not set use -h for help.\n"},
      {"file name cut by the parser", {std::string(300, 'c'), "out.tif"}, 1,
       "Error Filename " + std::string(254, 'c') +
           "... is too long (up to 254 characters) use -h for help.\n"},
      {"output name cut by the parser", {"in.tif", "d/" + std::string(260, 'o')}, 1,
       "Error Filename d/" + std::string(252, 'o') +
           "... is too long (up to 254 characters) use -h for help.\n"},
      {"option value cut by the parser", {"-q:" + std::string(100, 'v'), "in.tif", "out.tif"}, 1,
       "Error Option -q... is too long (names up to 14, values up to 95 characters) use -h for "
       "help.\n"},
      {"option name cut by the parser", {"-" + std::string(15, 'h'), "in.tif", "out.tif"}, 1,
       "Error Option -" + std::string(14, 'h') +
           "... is too long (names up to 14, values up to 95 characters) use -h for help.\n"},
  };
  // No in.tif is put here, so a command line that slipped past the argument checks would print a
  // read error and miss its expected text.
  const std::string dir = TestDir();
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = RunProgram(EDGEKEEP_PATH, c.args, dir);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
  }
  // The cases share one directory, so a single look after the loop covers them together.
  EXPECT_FALSE(Exists(dir + "/out.tif"));
}

TEST(Edgekeep, FilteredStackReadsBackWithTheInputsSizes) {
  struct StackCase {
    const char* name;
    bool description;
    // Expected x, y and z spacing of the output. A stack without the description is expected to
    // come back with 1 in each axis.
    double spacing[3];
  };
  const StackCase cases[] = {
      {"written by this system", true, {0.5, 0.5, 2.0}},
      {"without the description", false, {1.0, 1.0, 1.0}},
  };
  for (const StackCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The index comes from the address of c within the array, so the loop must take c by
    // reference; a copy would not lie in the array. Separate directories keep the two cases'
    // in.tif and out.tif apart.
    const std::string dir = TestDir() + "/" + std::to_string(&c - cases);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    int sx = 40, sy = 30, sz = 8;
    if (c.description) {
      WriteStack(dir + "/in.tif", sx, sy, sz);
    } else {
      TiffPage page;
      // The sizes are overwritten along with the page, because the checks below use sx, sy and sz
      // for both kinds of input. The six pages written here must agree with sz.
      page.width = sx = 24;
      page.height = sy = 20;
      sz = 6;
      ASSERT_TRUE(WriteTiffStack(dir + "/in.tif", std::vector<TiffPage>(6, page)));
    }
    const RunResult r = RunProgram(EDGEKEEP_PATH, {"in.tif", "out.tif"}, dir);
    // Stops here on failure, with the program's output shown, since the steps below need out.tif.
    ASSERT_EQ(r.status, 0) << r.out;
    // The two lines are 19 and 21 characters long, newlines included, which gives the 40.
    EXPECT_EQ(r.out.substr(0, 40), "Input File: in.tif\nOut put file:out.tif\n");
    EXPECT_TRUE(Contains(r.out, "% done\n"));
    EXPECT_TRUE(Contains(r.out, "Finsed Filtering, write output file\nWrite Tiff File:out.tif\n"));

    DataCube in(3), out(3);
    in.ReadFromTIFF((dir + "/in.tif").c_str());
    const int code = out.ReadFromTIFF((dir + "/out.tif").c_str());
    ASSERT_EQ(code, 0);  // with the description
    // The sizes and spacings of a DataCube are read from index 1 for x to 3 for z, while the
    // expected array starts at 0.
    EXPECT_EQ(out.size[1], sx);
    EXPECT_EQ(out.size[2], sy);
    EXPECT_EQ(out.size[3], sz);
    // Exact comparison works because 0.5, 1 and 2 have exact binary values; a spacing such as 0.3
    // would need its float value here.
    for (int a = 1; a <= 3; ++a) EXPECT_EQ(out.spaceing[a], c.spacing[a - 1]);
    // Smoothed: less spread between neighbours than in the input.
    double stepIn = 0, stepOut = 0;
    // Starts at 1 because each voxel is compared with the one before it in memory. Steps from the
    // end of one row to the start of the next are included in both sums alike.
    for (int i = 1; i < in.NrOfElements(); ++i) {
      stepIn += std::fabs(in.data[i] - in.data[i - 1]);
      stepOut += std::fabs(out.data[i] - out.data[i - 1]);
    }
    // Strictly less, so the input must not be constant: both sums would then be 0 and the check
    // would fail.
    EXPECT_LT(stepOut, stepIn);

    // Common readers see the same stack of 8-bit slices.
    int status = 0;
    const std::string size = std::to_string(sx) + "x" + std::to_string(sy);
    const std::string identify =
        Shell("identify -format '%wx%h %z\\n' '" + dir + "/out.tif' 2>&1", &status);
    EXPECT_EQ(status, 0) << identify;
    // identify prints one line per page, so the first case expects eight lines "40x30 8".
    std::string pages;
    for (int z = 0; z < sz; ++z) pages += size + " 8\n";
    EXPECT_EQ(identify, pages);
    const std::string tifffile = Shell(
        "/usr/bin/python3 -c \"import tifffile; a = tifffile.imread('" + dir +
            "/out.tif'); print(a.shape, a.dtype)\" 2>&1",
        &status);
    EXPECT_EQ(status, 0) << tifffile;
    // The array's shape has the slowest axis first: (8, 30, 40) for the stack of 40 x 30 x 8.
    EXPECT_EQ(tifffile, "(" + std::to_string(sz) + ", " + std::to_string(sy) + ", " +
                            std::to_string(sx) + ") uint8\n");
  }
}

// Here line is the end of the expected output, not the whole of it.
struct FailureCase {
  const char* name;
  std::vector<std::string> args;
  std::string line;
};

TEST(Edgekeep, FailedReadsAndWritesExitWithOne) {
  // Where the system refuses the file, a second line gives its reason. Files that open but hold
  // unusable content end with the loading error alone.
  const FailureCase cases[] = {
      {"input missing", {"missing.tif", "out.tif"},
       "Error loading file missing.tif\nCould not read missing.tif: No such file or directory\n"},
      {"input a directory", {"sub", "out.tif"},
       "Error loading file sub\nCould not read sub: Is a directory\n"},
      {"input no TIFF", {"plain", "out.tif"}, "Error loading file plain\n"},
      {"stack cut in the middle", {"cut.tif", "out.tif"}, "Error loading file cut.tif\n"},
      {"slices of two sizes", {"mixed.tif", "out.tif"}, "Error loading file mixed.tif\n"},
      {"16-bit stack", {"wide.tif", "out.tif"}, "Error loading file wide.tif\n"},
      {"pages sharing their strip", {"shared.tif", "out.tif"}, "Error loading file shared.tif\n"},
      {"last page's strip offsets damaged", {"trimmed.tif", "out.tif"},
       "Error loading file trimmed.tif\n"},
      {"bits stored lowest first", {"fillorder.tif", "out.tif"},
       "TIFF - type is not supported!\nError loading file fillorder.tif\n"},
      {"output under a file", {"in.tif", "plain/out.tif"},
       "Error writing fileplain/out.tif\nCould not write plain/out.tif: Not a directory\n"},
  };
  const std::string dir = TestDir();
  WriteStack(dir + "/in.tif", 20, 16, 4);
  ASSERT_TRUE(WriteDamagedStacks(dir));
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = RunProgram(EDGEKEEP_PATH, c.args, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.substr(r.out.size() - c.line.size()), c.line);
    // The directory is reused, so an out.tif left by one case would also fail the cases after it.
    EXPECT_FALSE(Exists(dir + "/out.tif"));
  }
}

TEST(Edgekeep, FilterThatCannotAllocateEndsTheRunWithOneAndNoOutput) {
  if (!kAddressSpaceCanBeLimited) GTEST_SKIP() << "the address space cannot be limited here";
  const std::string dir = TestDir();
  TiffPage page;
  // 32 pages of 1024 x 1024 make 33554432 voxels: 32 MB in the file and 128 MB at four bytes each.
  // Those 160 MB leave 55 of the 215 MB allowed, far short of another 128. Changing the page size
  // or count means choosing the limit again.
  page.width = page.height = 1024;
  page.rowsPerStrip = 8;
  ASSERT_TRUE(WriteTiffStack(dir + "/in.tif", std::vector<TiffPage>(32, page)));
  // The 128 MB of voxels and the mapped 32 MB file fit; the filter's copy
  // of the voxels does not.
  const RunResult r =
      RunProgramReading(EDGEKEEP_PATH, {"in.tif", "out.tif"}, dir, nullptr, 215u << 20);
  // An allocation failure that nobody caught would abort the process and give another status, so 1
  // shows that it was handled.
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.out, "here I am3!!\n")) << r.out;
  EXPECT_TRUE(Contains(r.out, "Error filtering file in.tif\nError:")) << r.out;
  // A successful run prints this line before it writes, so its absence places the failure ahead of
  // the output step.
  EXPECT_FALSE(Contains(r.out, "Finsed Filtering")) << r.out;
  // The full listing also catches a temporary under an unexpected name. The two dot files belong
  // to the run itself.
  EXPECT_EQ(DirectoryEntries(dir), (std::vector<std::string>{".stderr", ".stdout", "in.tif"}));
}

TEST(Edgekeep, FullDiskEndsTheRunWithOne) {
  const std::string dir = TestDir();
  // 100 x 50 x 2 voxels give 10000 bytes of image data. The limit has to stay between the size of
  // the output stack and that of the messages, so it depends on these sizes.
  WriteStack(dir + "/in.tif", 100, 50, 2);
  // The output stack (15 kB) does not fit, the messages (11 kB) do.
  const RunResult r = RunUnderFileSizeLimit(EDGEKEEP_PATH, {"in.tif", "out.tif"}, dir, 25, true);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.out, "Error writing fileout.tif\nCould not write out.tif: File too large\n"))
      << r.out.substr(r.out.size() - 300);
}

}  // namespace

namespace {

// A filtering that fails while writing leaves the earlier output stack byte
// for byte and, after a reported failure, no temporary.
TEST(Edgekeep, FailedWriteKeepsTheEarlierStack) {
  const std::string dir = TestDir();
  WriteStack(dir + "/small.tif", 20, 16, 4);
  WriteStack(dir + "/big.tif", 100, 50, 2);
  ASSERT_EQ(RunProgram(EDGEKEEP_PATH, {"small.tif", "out.tif"}, dir).status, 0);
  const auto before = DirectoryContents(dir);
  // Two inputs and one output. The count shows that the dot files of the run are not among the
  // contents, so their changing text cannot disturb the comparison below.
  ASSERT_EQ(before.size(), 3u);

  // The 10 kB of the new stack do not fit under 8 blocks; the input is read.
  const RunResult r = RunUnderFileSizeLimit(EDGEKEEP_PATH, {"big.tif", "out.tif"}, dir, 8, true);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.out, "Error writing fileout.tif\nCould not write out.tif: File too large\n"))
      << r.out.substr(r.out.size() - 300);
  // Names and bytes are compared together, so a leftover temporary fails this as much as a changed
  // out.tif.
  EXPECT_EQ(DirectoryContents(dir), before);

  // With false as the last argument the signal for exceeding the size limit ends the process in
  // the middle of writing. It gets no chance to clean up, so the loop below compares the earlier
  // files and leaves open whether a temporary remains.
  const RunResult killed = RunUnderFileSizeLimit(EDGEKEEP_PATH, {"big.tif", "out.tif"}, dir, 8, false);
  EXPECT_EQ(killed.status, 128 + SIGXFSZ);
  for (const auto& file : before)
    EXPECT_EQ(ReadWholeFile(dir + "/" + file.first), file.second) << file.first;
}

}  // namespace
