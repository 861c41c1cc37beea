/*
 * Checks how the programs behave when file names are missing from the command line or name files
 * that cannot be used. The first test calls RefuseMissingFileNames on a parsed argument list
 * without starting a process. The second runs eight programs with the same kinds of arguments and
 * expects the same messages, placed between the lines a program prints anyway. The third prepares
 * unusable inputs and outputs and looks for the line with the file's name and the system's reason.
 * The shared message constants tie the first two tests together, so a changed wording has to be
 * changed here once.
 */
#include "programs/common/file_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/output_guard.h"
#include "tests/support/run_program.h"
#include "tests/support/new_cube.h"
#include "tests/support/temp_dir.h"

namespace {

// Follows the error when an argument began with a slash, because the parser takes such an argument
// for an option and the path does not count as a file name.
const std::string kSlash =
    "Arguments beginning with / are options: give file names as relative paths.\n";
// Which of the three messages applies depends on the names needed and found: one needed and none
// found gives this one, two needed gives kNoOutput after one name and kNoNames after none.
const std::string kNoInput = "Error Inputfile not set use -h for help.\n";
const std::string kNoOutput = "Error Outputfile not set use -h for help.\n";
const std::string kNoNames = "Error Inputfile and Outputfile not set use -h for help.\n";

// Parses args as a program would and returns what RefuseMissingFileNames returns, with its text in
// printed. The list holds no program name in front: the first element is already an argument.
int Check(std::vector<std::string> args, unsigned int needed, std::string& printed) {
  std::vector<char*> argv;
  // The parser is given pointers into the strings of args. The parameter is a copy that stays
  // unchanged until the function returns, so the pointers remain valid throughout.
  for (std::string& a : args) argv.push_back(&a[0]);
  argwise::command_line_parser parser;
  parser.count_entities(static_cast<int>(argv.size()), argv.data());
  parser.parse_entities(static_cast<int>(argv.size()), argv.data());
  std::ostringstream out;
  const int status = RefuseMissingFileNames(out, parser, needed, "USAGE\n");
  printed = out.str();
  return status;
}

TEST(FileNames, MissingNamesGiveTheUsageAndWhatIsMissing) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    unsigned int needed;
    // -1 means that nothing is refused and the program may go on; other values are its exit
    // status.
    int status;
    std::string out;
  };
  // After the slash come 29 characters, more than the 14 of an option name, so the path is
  // reported as an option that is too long. The message shows it with a dash although it was typed
  // with a slash.
  const std::string longPath = "/" + std::string(20, 'd') + "/cell.nih";
  // A request for help passes with -1 and no text even without names. "/data/cell.nih" has 13
  // characters after the slash and fits as an option name, so it leads to the missing-name message
  // with the usage. The cut arguments get their own message without the usage, and the hint
  // follows when the argument began with a slash.
  const Case kCases[] = {
      {"input given", {"a.nih"}, 1, -1, ""},
      {"both given", {"-x", "a", "b"}, 2, -1, ""},
      {"help asked without names", {"-x", "-h"}, 2, -1, ""},
      {"input missing", {"-bx:1"}, 1, 1, "USAGE\n" + kNoInput},
      {"output missing", {"a.tif"}, 2, 1, "USAGE\n" + kNoOutput},
      {"both missing", {"-q"}, 2, 1, "USAGE\n" + kNoNames},
      {"absolute input", {"-bx:1", "/data/cell.nih"}, 1, 1, "USAGE\n" + kNoInput + kSlash},
      {"absolute output", {"a.tif", "/tmp/b.tif"}, 2, 1, "USAGE\n" + kNoOutput + kSlash},
      {"absolute path too long for an option", {longPath}, 1, 1,
       "Error Option -" + longPath.substr(1, 14) +
           "... is too long (names up to 14, values up to 95 characters) use -h for help.\n" +
           kSlash},
      {"cut dash option has no hint", {"-" + std::string(20, 'q')}, 1, 1,
       "Error Option -" + std::string(14, 'q') +
           "... is too long (names up to 14, values up to 95 characters) use -h for help.\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string printed;
    EXPECT_EQ(Check(c.args, c.needed, printed), c.status);
    EXPECT_EQ(printed, c.out);
  }
}

// Every program as a user runs it with arguments that name no file it can
// use: nothing is done, so nothing may end as a success.
TEST(FileNames, EveryProgramRefusesArgumentsWithoutItsFileNames) {
  struct Program {
    const char* path;
    // Number of file names the program takes, 1 or 2; it selects the expected message and the
    // cases that apply.
    unsigned int needed;
    std::string usage;
    std::string before;  // lines the program prints first
    std::string after;   // and last
    // Given ahead of the arguments of each case, so that the file names are what is left to
    // complain about.
    std::vector<std::string> options;
  };
  // Three of the programs print these lines around the refusal too, so the exact comparison has to
  // include them.
  const std::string cube = "Create new view cube...done. Size :256*256*1\n";
  const std::string bye = "deleting reconstruction, Free all data\ndone.\n";
  const Program kPrograms[] = {
      {RECONSTRUCTOR_PATH, 1,
       "Usage: reconstructor -bx:value -by:value -bz:value [Options] filename.nih  ,  use -h for "
       "more help\n",
       cube, bye, {"-bx:1", "-by:1", "-bz:1"}},
      {STACKWASH_PATH, 1, "Usage: stackwash[Options] filename.zpx  ,  use -h for more help\n",
       cube, bye, {"-lnih"}},
      {VOXSPLIT_PATH, 1, "Usage: voxsplit[Options] filename.nih  ,  use -h for more help\n", cube,
       bye, {}},
      {EDGEKEEP_PATH, 2,
       "Usage: edgekeep [Options] inputfilename.tiff  outputfilename.tiff ,  use -h for more "
       "help\n",
       "", "", {}},
      {CUBEPACK_PATH, 2,
       "Usage: cubepack -sx:(sizex) -sy:(sizey) -sz:(sizez) inputfilename.dat outputfilename\n"
       "Optional: -dx:(spaceingx) -dy:(spaceingy) -dz:(spaceingz)\n-i Invert data\n",
       "", "", {"-sx:1", "-sy:1", "-sz:1"}},
      {CUBEDUMP_PATH, 2, "Usage: cubedump inputfilename.nih outputfilename\n", "", "", {}},
      {CUBEDUMPZX_PATH, 2, "Usage: cubedump inputfilename.nih outputfilename\n", "", "", {}},
      {GRIDEXPORT_PATH, 2,
       "Usage: gridexport inputfilename.dat outputfilename\n"
       "Optional: -dx:(spaceingx) -dy:(spaceingy) -dz:(spaceingz)\n-i Invert data\n",
       "", "", {}},
  };
  // Cut to 14 letters d in the message. As in the direct test, a cut argument is reported without
  // the usage text.
  const std::string longPath = "/" + std::string(300, 'd') + "/x.nih";
  const std::string cut =
      "Error Option -" + longPath.substr(1, 14) +
      "... is too long (names up to 14, values up to 95 characters) use -h for help.\n";
  const std::string dir = TestDir();
  // An empty file is enough: it stands for a relative name that exists, and the listing at the end
  // expects to find it still there.
  WriteWholeFile(dir + "/in", "");
  for (const Program& p : kPrograms) {
    struct Case {
      const char* name;
      std::vector<std::string> args;
      std::string out;
    };
    const std::string missingAll = p.needed == 2 ? kNoNames : kNoInput;
    // For a program that takes one name, "in" would already be sufficient and the run would not be
    // refused. That case gets an empty expected text, which the loop uses as the sign to skip it.
    std::vector<Case> cases = {
        {"absolute path", {"/x.nih"}, p.usage + missingAll + kSlash},
        {"absolute path after a relative one", {"in", "/x.nih"},
         p.needed == 2 ? p.usage + kNoOutput + kSlash : std::string()},
        {"very long absolute path", {longPath}, cut + kSlash},
        {"options only", {"-q"}, p.usage + missingAll},
    };
    // The same holds for a lone file name, so it is tried with the programs that need two.
    if (p.needed == 2) cases.push_back({"one file name", {"in"}, p.usage + kNoOutput});
    for (Case& c : cases) {
      if (c.out.empty()) continue;  // two names for a program that takes one
      SCOPED_TRACE(std::string(p.path) + ": " + c.name);
      std::vector<std::string> args = p.options;
      args.insert(args.end(), c.args.begin(), c.args.end());
      const RunResult r = RunProgram(p.path, args, dir);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, p.before + c.out + p.after);
    }
    SCOPED_TRACE(p.path);
    // No argument and -h stay a success.
    EXPECT_EQ(RunProgram(p.path, {}, dir).status, 0);
    EXPECT_EQ(RunProgram(p.path, {"-h"}, dir).status, 0);
    // Help wins over the argument with the slash, which without -h ends with status 1.
    EXPECT_EQ(RunProgram(p.path, {"-h", "/x.nih"}, dir).status, 0);
  }
  // The programs and cases share one directory, so one listing at the end shows that none of the
  // runs left a file behind.
  EXPECT_EQ(DirectoryEntries(dir), (std::vector<std::string>{".stderr", ".stdout", "in"}));
}

// Every program as a user runs it with an input it cannot read or an output
// it cannot write: after the program's own lines, one line names the file
// and gives the system's reason.
TEST(FileNames, EveryProgramSaysWhichFileFailedAndWhy) {
  struct Case {
    const char* name;
    const char* path;
    std::vector<std::string> args;
    const char* full;  // made a link to /dev/full, or null
    // The name the message must contain, which can differ from the one on the command line:
    // cubedumpzx is given "full" and reports "fullZXchanged", and voxsplit reports loadedcube.dat
    // although it was given only its input.
    std::string file;
    // The errno value whose system text must end the line.
    int error;
    bool write;
  };
  // 4 x 4 x 4 voxels, matching the 64 bytes written to in.raw below. The two have to change
  // together.
  const std::vector<std::string> sizes = {"-sx:4", "-sy:4", "-sz:4"};
  auto packing = [&sizes](const char* in, const char* out) {
    std::vector<std::string> a = sizes;
    a.push_back(in);
    a.push_back(out);
    return a;
  };
  // Opening /dev/full succeeds and writing to it fails with ENOSPC, so the disk-full cases test
  // errors that show up after the output was opened. The missing and read-only directories test
  // failures in creating it.
  const Case kCases[] = {
      {"cubedump, input missing", CUBEDUMP_PATH, {"missing.nih", "out"}, nullptr, "missing.nih",
       ENOENT, false},
      {"cubedump, input a directory", CUBEDUMP_PATH, {"sub", "out"}, nullptr, "sub", EISDIR, false},
      {"cubedump, input unreadable", CUBEDUMP_PATH, {"locked.nih", "out"}, nullptr, "locked.nih",
       EACCES, false},
      {"cubedump, disk full", CUBEDUMP_PATH, {"cell.nih", "full"}, "full", "full", ENOSPC, true},
      {"cubedumpzx, disk full", CUBEDUMPZX_PATH, {"cell.nih", "full"}, "fullZXchanged",
       "fullZXchanged", ENOSPC, true},
      {"cubepack, input missing", CUBEPACK_PATH, packing("missing.raw", "out.nih"), nullptr,
       "missing.raw", ENOENT, false},
      {"cubepack, input a directory", CUBEPACK_PATH, packing("sub", "out.nih"), nullptr, "sub",
       EISDIR, false},
      {"cubepack, input unreadable", CUBEPACK_PATH, packing("locked.raw", "out.nih"), nullptr,
       "locked.raw", EACCES, false},
      {"cubepack, disk full", CUBEPACK_PATH, packing("in.raw", "full"), "full", "full", ENOSPC,
       true},
      {"cubepack, output directory missing", CUBEPACK_PATH, packing("in.raw", "none/out.nih"),
       nullptr, "none/out.nih", ENOENT, true},
      {"cubepack, output directory read-only", CUBEPACK_PATH, packing("in.raw", "ro/out.nih"),
       nullptr, "ro/out.nih", EACCES, true},
      {"gridexport, input unreadable", GRIDEXPORT_PATH, {"locked.tif", "out"}, nullptr,
       "locked.tif", EACCES, false},
      {"gridexport, disk full", GRIDEXPORT_PATH, {"in.tif", "full"}, "full", "full", ENOSPC, true},
      {"edgekeep, input a directory", EDGEKEEP_PATH, {"sub", "out.tif"}, nullptr, "sub", EISDIR,
       false},
      {"edgekeep, input unreadable", EDGEKEEP_PATH, {"locked.tif", "out.tif"}, nullptr,
       "locked.tif", EACCES, false},
      {"edgekeep, disk full", EDGEKEEP_PATH, {"in.tif", "full"}, "full", "full", ENOSPC, true},
      {"stackwash, input a directory", STACKWASH_PATH, {"-lnih", "sub"}, nullptr, "sub", EISDIR,
       false},
      {"stackwash, zpx input a directory", STACKWASH_PATH, {"sub"}, nullptr, "sub", EISDIR, false},
      {"stackwash, input unreadable", STACKWASH_PATH, {"-lnih", "locked.nih"}, nullptr,
       "locked.nih", EACCES, false},
      {"stackwash, disk full", STACKWASH_PATH, {"-lnih", "-ts:1", "cell.nih"}, "loadedcube.nih",
       "loadedcube.nih", ENOSPC, true},
      {"voxsplit, zpx input a directory", VOXSPLIT_PATH, {"-lo:ZPX", "sub"}, nullptr, "sub",
       EISDIR, false},
      {"voxsplit, disk full", VOXSPLIT_PATH, {"cell.nih"}, "loadedcube.dat", "loadedcube.dat",
       ENOSPC, true},
      {"reconstructor, input unreadable", RECONSTRUCTOR_PATH,
       {"-bx:1", "-by:1", "-bz:1", "locked.nih"}, nullptr, "locked.nih", EACCES, false},
  };
  std::unique_ptr<DataCube> cube = NewCube(4, 4, 4);
  cube->SetAll(0.5f);
  (*cube)(1, 1, 1) = 1.0f;
  for (const Case& c : kCases) {
    // The check comes before the directory is made, so skipped cases leave nothing behind.
    SCOPED_TRACE(c.name);
    // Permissions do not hold for root.
    if (c.error == EACCES && geteuid() == 0) continue;
    // A directory for each case, numbered by the position of c in the array, which requires the
    // loop to take c by reference. It keeps the links and outputs of one case away from the next.
    const std::string dir = TestDir() + "/" + std::to_string(&c - kCases);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
    // Mode 0500 lets the owner list and enter the directory but not create a file in it, which
    // gives EACCES for ro/out.nih.
    ASSERT_EQ(mkdir((dir + "/ro").c_str(), 0500), 0);
    ASSERT_EQ(cube->WriteToNIH((dir + "/cell.nih").c_str()), 0);
    ASSERT_EQ(cube->WriteToTIFF((dir + "/in.tif").c_str()), 0);
    WriteWholeFile(dir + "/in.raw", std::string(64, '\x40'));
    // The content is written before the mode is set to 0; afterwards an ordinary user could not
    // open the file for writing.
    for (const char* locked : {"locked.nih", "locked.tif", "locked.raw"}) {
      WriteWholeFile(dir + "/" + locked, std::string(64, '\x40'));
      ASSERT_EQ(chmod((dir + "/" + locked).c_str(), 0), 0);
    }
    if (c.full != nullptr) {
      // The link has to exist before the program starts, under the name the program will write to.
      // Its writes then go to the device and not to a file in the directory.
      ASSERT_EQ(symlink("/dev/full", (dir + "/" + c.full).c_str()), 0);
    }
    const RunResult r = RunProgram(c.path, c.args, dir);
    EXPECT_EQ(r.status, 1);
    // Builds for example "Could not write full: No space left on device". The reason comes from
    // strerror in this process, so the program and the test must use the same message language.
    const std::string line = std::string(c.write ? "Could not write " : "Could not read ") +
                             c.file + ": " + std::strerror(c.error) + "\n";
    // Searches anywhere in the output, since the programs print different lines of their own
    // around this one.
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  }
}

}  // namespace
