#include "core/file_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(FileError, ReportsTheLastFailureOnceWithTheSystemsText) {
  ForgetFileError();
  std::ostringstream out;
  ReportFileError(out);
  EXPECT_EQ(out.str(), "");  // nothing noted

  // A failure the system gave no reason for keeps nothing.
  EXPECT_FALSE(NoteFileError("short.nih", 0, FileAccess::kRead));
  EXPECT_EQ(LastFileError(), nullptr);

  EXPECT_FALSE(NoteFileError("a.nih", ENOENT, FileAccess::kRead));
  EXPECT_FALSE(NoteFileError("b.dat", ENOSPC, FileAccess::kWrite));
  ASSERT_NE(LastFileError(), nullptr);
  EXPECT_EQ(LastFileError()->path, "b.dat");
  ReportFileError(out);
  EXPECT_EQ(out.str(), std::string("Could not write b.dat: ") + std::strerror(ENOSPC) + "\n");
  // Reported once: a later failure without a reason does not repeat it.
  EXPECT_EQ(LastFileError(), nullptr);
  ReportFileError(out);
  EXPECT_EQ(out.str(), std::string("Could not write b.dat: ") + std::strerror(ENOSPC) + "\n");

  NoteFileError("c.tif", EISDIR, FileAccess::kRead);
  std::ostringstream read;
  ReportFileError(read);
  EXPECT_EQ(read.str(), std::string("Could not read c.tif: ") + std::strerror(EISDIR) + "\n");

  NoteFileError("d.tif", EACCES, FileAccess::kRead);
  ForgetFileError();
  EXPECT_EQ(LastFileError(), nullptr);
}

// A later failure the system gave no reason for (a short file, a write the
// caller noted with errno 0) leaves the kept one, which is then told.
TEST(FileError, FailureWithoutAReasonKeepsTheEarlierOne) {
  ForgetFileError();
  NoteFileError("full.nih", ENOSPC, FileAccess::kWrite);
  EXPECT_FALSE(NoteFileError("short.nih", 0, FileAccess::kRead));
  const std::string shortFile = TempPath("short.raw");
  WriteWholeFile(shortFile, "ab");
  FILE* f = std::fopen(shortFile.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buffer[8];
  EXPECT_NE(std::fread(buffer, 1, sizeof buffer, f), sizeof buffer);
  NoteReadError(f, shortFile.c_str(), errno);
  std::fclose(f);
  ASSERT_NE(LastFileError(), nullptr);
  EXPECT_EQ(LastFileError()->path, "full.nih");
  EXPECT_EQ(LastFileError()->error, ENOSPC);
  EXPECT_EQ(LastFileError()->access, FileAccess::kWrite);
  std::ostringstream out;
  ReportFileError(out);
  EXPECT_EQ(out.str(), std::string("Could not write full.nih: ") + std::strerror(ENOSPC) + "\n");
}

// A read that fails for a reason of the system's (a directory) is noted; a
// file that merely ends early is not.
TEST(FileError, ReadsNoteOnlyTheSystemsReasons) {
  ForgetFileError();
  const std::string shortFile = TempPath("short.nih");
  WriteWholeFile(shortFile, "ab");
  FILE* f = std::fopen(shortFile.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buffer[8];
  errno = EBADF;  // left by some earlier call: no reason of this read
  EXPECT_NE(std::fread(buffer, 1, sizeof buffer, f), sizeof buffer);
  NoteReadError(f, shortFile.c_str(), errno);
  std::fclose(f);
  EXPECT_EQ(LastFileError(), nullptr);

  const std::string directory = TestDir();
  f = std::fopen(directory.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, f), 0u);
  NoteReadError(f, directory.c_str(), errno);
  std::fclose(f);
  ASSERT_NE(LastFileError(), nullptr);
  EXPECT_EQ(LastFileError()->path, directory);
  EXPECT_EQ(LastFileError()->error, EISDIR);
  EXPECT_EQ(LastFileError()->access, FileAccess::kRead);
  ForgetFileError();
}

}  // namespace
