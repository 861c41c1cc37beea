/*
 * Runs the two dump programs as child processes and checks their exit status, their printed text
 * and the files they leave behind. Inputs are volumes written through DataCube or damaged files
 * assembled from NihHeader; failing writes are forced with links to /dev/full or with file size
 * limits. Most tests loop over both programs, which share usage, reader and error texts but differ
 * in byte order, information text and data file name, where the second adds ZXchanged.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/new_cube.h"
#include "tests/support/output_guard.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "volume/datacube.h"

namespace {

// Both programs print this same text, so one constant serves the loops over the two.
const char kUsage[] = "Usage: cubedump inputfilename.nih outputfilename\n";

// A 3 x 2 x 2 volume file with voxel i = i / 11, so the largest is 1.
void WriteSmallVolume(const std::string& path) {
  // The voxel index runs x fastest: i = x + 3y + 6z. With a maximum of 1, a dumped byte is the
  // voxel times 255, cut to an integer: voxel 1 gives 1 / 11 * 255 = 23.18, so 23.
  DataCube cube(3);
  ASSERT_EQ(SizeCube(cube, 3, 2, 2), 0);
  for (int i = 0; i < 12; ++i) cube(i) = static_cast<float>(i / 11.0);
  ASSERT_EQ(cube.WriteToNIH(path.c_str()), 0);
}

// Builds the 52 bytes before the voxels: seven 4-byte integers make 28, three 8-byte spacings make
// 24. Values are copied in the machine's own byte order, and nothing is checked, so a case can
// pass sizes or a magic number that the reader must refuse.
std::string NihHeader(int32_t magic, int32_t sx, int32_t sy, int32_t sz, double spacing) {
  std::string h(52, '\0');
  const int32_t ints[7] = {magic, 0, 0, 0, sx, sy, sz};
  std::memcpy(&h[0], ints, sizeof(ints));
  for (int i = 0; i < 3; ++i) std::memcpy(&h[28 + 8 * i], &spacing, 8);
  return h;
}

// Runs a program as RunProgram does, under a limit of `bytes` on every file
// it writes, with the signal the limit raises ignored, so that its writes
// past the limit fail. Its output comes through a pipe, which the limit does
// not meet.
RunResult RunUnderByteLimit(const std::string& exe, const std::vector<std::string>& args,
                            const std::string& cwd, rlim_t bytes) {
  // Keeps its default status when the pipe or the fork fails, or when the program ends by a signal
  // instead of exiting.
  RunResult result;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeEnds[0]);
    const rlimit limit = {bytes, bytes};
    // Set in the child, so the limit never binds the test process itself. An exit status of 127
    // marks a child that could not be prepared.
    if (chdir(cwd.c_str()) != 0 || setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    // An ignored signal stays ignored across exec, so a write past the limit returns the error
    // "File too large" instead of killing the program.
    signal(SIGXFSZ, SIG_IGN);
    // Both streams go into one pipe, so the result holds errors and normal output in a single
    // string.
    dup2(pipeEnds[1], 1);
    dup2(pipeEnds[1], 2);
    // Must not return: a child that came back would run on into the parent's code below.
    ExecProgram(exe, args);
  }
  // The parent has to drop its own write end, or the read loop would never see the end of the
  // output.
  close(pipeEnds[1]);
  char buffer[4096];
  ssize_t n;
  // Reading to the end comes before waiting: a child with more output than the pipe holds would
  // block, and waiting for it first would never finish.
  while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
    result.out.append(buffer, static_cast<size_t>(n));
  close(pipeEnds[0]);
  int wstatus = 0;
  // After a failed fork pid is -1, and waitpid would then wait for any child at all, hence the
  // test for a positive pid.
  if (pid > 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus))
    result.status = WEXITSTATUS(wstatus);
  return result;
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
};

// Help wins over valid file names and over a missing one, and asking for it counts as success with
// status 0.
TEST(Cubedump, BothProgramsPrintUsageWithoutFileNames) {
  const UsageCase cases[] = {
      {"no argument", {}},
      {"help", {"-h", "in.nih", "out"}},
      {"help without file names", {"-x", "-h"}},
  };
  for (const char* exe : {CUBEDUMP_PATH, CUBEDUMPZX_PATH}) {
    for (const UsageCase& c : cases) {
      SCOPED_TRACE(std::string(exe) + ": " + c.name);
      const RunResult r = RunProgram(exe, c.args, TestDir());
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, kUsage);
    }
  }
}

TEST(Cubedump, MissingInputPrintsTheReaderLinesAndTheCodeText) {
  // The whole output is compared, which fixes the order: echoed names, reader lines, error code,
  // then the system's reason with the file name.
  const RunResult r = RunProgram(CUBEDUMP_PATH, {"none.nih", "out"}, TestDir());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "Inputfile:none.nih\nOutputfile:out\nRead NIH file\nCant open file\n"
            "Error durring read!\nError:datacube:CANTREADNIHFILE\n"
            "Could not read none.nih: No such file or directory\n");
}

// The reader line carries its own newline while the code text does not; the check below joins the
// two around the fixed error lines.
struct DamagedCase {
  const char* name;
  std::string bytes;
  std::string reader_line;
  std::string code_text;
};

TEST(Cubedump, DamagedVolumeFilesEndInTheirCodeAndWriteNothing) {
  // A valid header for 2 x 2 x 2 voxels, which need 64 bytes at 8 each. Cut to 20 bytes it ends
  // after the first size; followed by 56 bytes it lacks one voxel. Size 10001 is one past the
  // accepted 10000, while 10000 in each direction passes the size check and fails on the missing
  // data.
  const std::string good = NihHeader(1002, 2, 2, 2, 1.0);
  const DamagedCase cases[] = {
      {"empty", "", "wrong magic number\n", "datacube:NONIHFILE"},
      {"header cut in the sizes", good.substr(0, 20), "Failed to read size\n",
       "datacube:NONIHFILE"},
      {"size too big", NihHeader(1002, 2, 10001, 2, 1.0), "Failed to read size, size too big\n",
       "datacube:NONIHFILE"},
      {"negative size", NihHeader(1002, -1, 2, 2, 1.0), "Failed to read size, size too big\n",
       "datacube:NONIHFILE"},
      {"negative spacing", NihHeader(1002, 2, 2, 2, -0.5), "Failed to read spaceing\n",
       "datacube:NONIHFILE"},
      {"voxels cut short", good + std::string(8 * 7, '\0'), "DataMissing\n",
       "datacube:DATAMISSING"},
      {"huge cube in a tiny file", NihHeader(1002, 10000, 10000, 10000, 1.0), "DataMissing\n",
       "datacube:DATAMISSING"},
      {"52 zero bytes", std::string(52, '\0'), "wrong magic number\n", "datacube:NONIHFILE"},
      {"foreign magic", NihHeader(77, 2, 2, 2, 1.0) + std::string(64, '\0'), "wrong magic number\n",
       "datacube:NONIHFILE"},
  };
  for (const char* exe : {CUBEDUMP_PATH, CUBEDUMPZX_PATH}) {
    for (const DamagedCase& c : cases) {
      SCOPED_TRACE(std::string(exe) + ": " + c.name);
      WriteWholeFile(TempPath("bad.nih"), c.bytes);
      const RunResult r = RunProgram(exe, {"bad.nih", "out"}, TestDir());
      EXPECT_EQ(r.status, 1);
      // Searched for rather than compared whole, because the echoed names precede this passage.
      EXPECT_NE(r.out.find(c.reader_line + "Error durring read!\nError:" + c.code_text + "\n"),
                std::string::npos)
          << r.out;
      EXPECT_EQ(ReadWholeFile(TempPath("out")), "");
      // Both names are checked since each program writes to a different one.
      EXPECT_EQ(ReadWholeFile(TempPath("outZXchanged")), "");
    }
  }
}

TEST(Cubedump, WritesRawBytesAndInfoTextUnderTheOutputName) {
  WriteSmallVolume(TempPath("in.nih"));
  const RunResult r = RunProgram(CUBEDUMP_PATH, {"in.nih", "out"}, TestDir());
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Cube Readed:\nDataCube Volume:Volume\nDimension3\n"), std::string::npos);
  EXPECT_NE(r.out.find("Flags:1003\nAllocated:1\n\n"), std::string::npos);
  // Row y = 1 of each slice comes first.
  const unsigned char expected[12] = {69, 92, 115, 0, 23, 46, 208, 231, 255, 139, 162, 185};
  // Slice 0 begins with voxels 3, 4 and 5, giving 69, 92 and 115, then 0, 1 and 2 giving 0, 23 and
  // 46. Slice 1 follows the same way with 9 to 11 before 6 to 8.
  EXPECT_EQ(ReadWholeFile(TempPath("out")),
            std::string(reinterpret_cast<const char*>(expected), 12));
  EXPECT_EQ(ReadWholeFile(TempPath("out.info.txt")),
            "Start:1:0\n2:0\n3:0\n\nSize:1:3\n2:2\n3:2\n\nSpaceing:1:1\n2:1\n3:1\n\n");
  // The information text belongs under the output name, not under a fixed one.
  EXPECT_EQ(ReadWholeFile(TempPath("cubedumpinfo.txt")), "");
}

TEST(Cubedump, FailedWritesEndInStatusOne) {
  WriteSmallVolume(TempPath("in.nih"));
  // /dev/full can be opened, but writes to it fail for lack of space. Each program needs a link
  // under the name it really writes, hence the second one with the suffix.
  ASSERT_EQ(symlink("/dev/full", TempPath("full").c_str()), 0);
  ASSERT_EQ(symlink("/dev/full", TempPath("fullZXchanged").c_str()), 0);
  for (const char* exe : {CUBEDUMP_PATH, CUBEDUMPZX_PATH}) {
    SCOPED_TRACE(exe);
    const RunResult r = RunProgram(exe, {"in.nih", "full"}, TestDir());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Error durring write!\nError:datacube:CANTWRITERAW\n"), std::string::npos)
        << r.out;
  }
}

// Under a file size limit the data file fails first: the reason names it,
// and its information text, which would describe a file that is not there,
// is not written. Under 10 bytes the text could not be written either; under
// 512 it could.
TEST(Cubedump, DataFileBeyondTheSizeLimitIsNamedAndGetsNoInfoText) {
  struct Case {
    const char* name;
    rlim_t bytes;
  };
  const Case cases[] = {{"limit below the text too", 10}, {"limit above the text", 512}};
  DataCube big(3);
  ASSERT_EQ(SizeCube(big, 20, 10, 10), 0);
  big.SetAll(0.5f);
  for (const char* exe : {CUBEDUMP_PATH, CUBEDUMPZX_PATH}) {
    // Compared as std::string, since two char pointers would compare addresses.
    const bool swapped = exe == std::string(CUBEDUMPZX_PATH);
    const std::string data = swapped ? "out.datZXchanged" : "out.dat";
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(exe) + ": " + c.name);
      // A directory for each program and limit, such as raw10 or zx512, so that the listing at the
      // end shows the traces of one run only.
      const std::string dir = TestDir() + "/" + (swapped ? "zx" : "raw") + std::to_string(c.bytes);
      ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
      // 2000 bytes of data, more than each limit; the volume file is read.
      ASSERT_EQ(big.WriteToNIH((dir + "/big.nih").c_str()), 0);
      // The output travels through a pipe, so even a limit of 10 bytes leaves the messages
      // complete and adds no file to the directory.
      const RunResult r = RunUnderByteLimit(exe, {"big.nih", "out.dat"}, dir, c.bytes);
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.out.find("Error durring write!\nError:datacube:CANTWRITERAW\nCould not write " +
                           data + ": File too large\n"),
                std::string::npos)
          << r.out;
      // With the colon this is how a reason naming the information text would read; only the data
      // file may be named.
      EXPECT_EQ(r.out.find("info.txt:"), std::string::npos) << r.out;
      // The input alone remains: no partial data file, no information text and no temporary.
      EXPECT_EQ(DirectoryEntries(dir), std::vector<std::string>{"big.nih"});
    }
  }
}

TEST(Cubedumpzx, WritesZFastestBytesAndNamesTheInfoFile) {
  WriteSmallVolume(TempPath("in.nih"));
  const RunResult r = RunProgram(CUBEDUMPZX_PATH, {"in.nih", "out"}, TestDir());
  ASSERT_EQ(r.status, 0);
  // With a start position of 0, rfind tests whether the output begins with this text.
  EXPECT_EQ(r.out.rfind("Inputfile:in.nih\nOutputfile:outZXchanged\nRead NIH file\n", 0), 0u);
  // Thirteen characters are the newline and the 12 of the name. The information file takes the
  // name as given, without ZXchanged.
  EXPECT_EQ(r.out.substr(r.out.size() - 13), "\nout.info.txt");
  std::string expected;
  // The innermost loop is z, so the file starts with voxels 0, 6, 3 and 9, that is bytes 0, 139,
  // 69 and 208. The cast to float repeats the precision of the stored voxels before scaling.
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 2; ++y)
      for (int z = 0; z < 2; ++z)
        expected += static_cast<char>(static_cast<int>(static_cast<float>((x + 3 * y + 6 * z) / 11.0) * 255.0));
  EXPECT_EQ(ReadWholeFile(TempPath("outZXchanged")), expected);
  EXPECT_EQ(ReadWholeFile(TempPath("out.info.txt")),
            "Size:1:3\n2:2\n3:2\n\nSpaceing:1:1\n2:1\n3:1\n\n"
            "z,x switched so data follows like this z,y,x\n");
}

struct ArgumentCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string out;  // the whole output
};

// Names the parser would cut name other files: both programs refuse them.
TEST(Cubedump, BothProgramsRefuseArgumentsTheParserCut) {
  // A valid input, so a refusal can only come from the arguments. A name of 254 characters is the
  // longest allowed; 255 is refused, and the message shows the first 254.
  WriteSmallVolume(TempPath("in.nih"));
  const std::string cut = "... is too long (up to 254 characters) use -h for help.\n";
  const ArgumentCase cases[] = {
      {"output name of 255", {"in.nih", std::string(255, 'o')}, 1,
       "Error Filename " + std::string(254, 'o') + cut},
      {"output name of 300", {"in.nih", std::string(300, 'p')}, 1,
       "Error Filename " + std::string(254, 'p') + cut},
      {"input name of 400", {std::string(400, 'i'), "out"}, 1,
       "Error Filename " + std::string(254, 'i') + cut},
      {"option value cut", {"-x:" + std::string(120, 'v'), "in.nih", "out"}, 1,
       "Error Option -x... is too long (names up to 14, values up to 95 characters) use -h for "
       "help.\n"},
      {"one file name", {"in.nih"}, 1,
       std::string(kUsage) + "Error Outputfile not set use -h for help.\n"},
      {"option only", {"-x"}, 1,
       std::string(kUsage) + "Error Inputfile and Outputfile not set use -h for help.\n"},
      {"absolute output name", {"in.nih", "/tmp/out"}, 1,
       std::string(kUsage) + "Error Outputfile not set use -h for help.\n"
                "Arguments beginning with / are options: give file names as relative paths.\n"},
  };
  for (const char* exe : {CUBEDUMP_PATH, CUBEDUMPZX_PATH}) {
    for (const ArgumentCase& c : cases) {
      SCOPED_TRACE(std::string(exe) + ": " + c.name);
      const RunResult r = RunProgram(exe, c.args, TestDir());
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.out, c.out);
    }
  }
  // Nothing was written, under a cut name or any other.
  EXPECT_EQ(DirectoryEntries(TestDir()), (std::vector<std::string>{".stderr", ".stdout", "in.nih"}));
}

// A dump that fails while writing leaves the earlier dump and its
// information text byte for byte, and no temporary.
TEST(Cubedump, FailedWriteKeepsTheEarlierDump) {
  const std::string dir = TestDir();
  WriteSmallVolume(dir + "/small.nih");
  DataCube big(3);
  // The dump would take 40 x 40 x 20 = 32000 bytes, whereas the small volume needs only 12.
  ASSERT_EQ(SizeCube(big, 40, 40, 20), 0);
  big.SetAll(0.5f);
  ASSERT_EQ(big.WriteToNIH((dir + "/big.nih").c_str()), 0);
  for (const char* exe : {CUBEDUMP_PATH, CUBEDUMPZX_PATH}) {
    SCOPED_TRACE(exe);
    ASSERT_EQ(RunProgram(exe, {"small.nih", "out"}, dir).status, 0);
    // Taken after the good run of the same program, so it holds the dump that the failing run must
    // preserve.
    const auto before = DirectoryContents(dir);
    // 40 x 40 x 20 bytes do not fit under 8 blocks; the volume file is read.
    const RunResult r = RunUnderFileSizeLimit(exe, {"big.nih", "out"}, dir, 8, true);
    EXPECT_EQ(r.status, 1);
    const std::string output = exe == std::string(CUBEDUMP_PATH) ? "out" : "outZXchanged";
    EXPECT_NE(r.out.find("Error durring write!\nError:datacube:CANTWRITERAW\nCould not write " +
                         output + ": File too large\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(DirectoryContents(dir), before);
    // The last argument leaves the signal active this time, so the program dies in the middle of
    // writing; 128 plus the signal number reports that.
    const RunResult killed = RunUnderFileSizeLimit(exe, {"big.nih", "out"}, dir, 8, false);
    EXPECT_EQ(killed.status, 128 + SIGXFSZ);
    // Only the earlier files are compared, not the whole directory, because a killed program
    // cannot remove its temporary.
    for (const auto& file : before)
      EXPECT_EQ(ReadWholeFile(dir + "/" + file.first), file.second) << file.first;
  }
}

}  // namespace
