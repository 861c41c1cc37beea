#include "core/file_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>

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

}  // namespace
