/*
 * Tests writing a file through a temporary that takes the target's name only on Commit, so a
 * failed or abandoned write leaves the old contents. A ReplacingFile gives the path to write to;
 * ending it without Commit removes the temporary. While a ReplacementGroup is active, committed
 * files wait for it and are renamed together by its own Commit, or dropped by RollBack or its end.
 * Devices and dangling links are written directly. Failures are kept as the last file error, which
 * the later tests read and clear.
 */
#include "core/replacing_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "core/file_error.h"
#include "tests/support/output_guard.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

// Writes the text through a ReplacingFile; commits only when asked.
bool WriteThrough(const std::string& target, const std::string& text, bool commit) {
  // Joins the active ReplacementGroup, if there is one, without being told of it. Any return
  // before Commit ends this object and so abandons the write.
  ReplacingFile out(target.c_str());
  if (out.Path() == nullptr) return false;
  FILE* f = std::fopen(out.Path(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Buffered bytes may reach the file only at the close, so a full device can show up here after
  // fwrite has succeeded.
  if (std::fclose(f) != 0) ok = false;
  // Commit is reached only after a complete write that was meant to be kept. A false result
  // therefore means either a failure or a deliberate abandonment.
  return ok && commit && out.Commit() == 0;
}

// Keeps the permission bits with the set-id and sticky bits and drops the file type; a file that
// cannot be examined gives 0.
mode_t ModeOf(const std::string& path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0 ? s.st_mode & 07777 : 0;
}

TEST(ReplacingFile, ReplacesOrCreatesOnlyWhenCommitted) {
  const std::string dir = TestDir();
  struct Case {
    const char* name;
    bool existing;
    bool commit;
    const char* expected;  // contents afterwards; null: no file
  };
  const Case kCases[] = {
      {"new file committed", false, true, "new"},
      {"new file abandoned", false, false, nullptr},
      {"old file replaced", true, true, "new"},
      {"old file kept", true, false, "old contents"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string target = dir + "/" + c.name;
    if (c.existing) WriteWholeFile(target, "old contents");
    // The helper returns true only for a committed write, so its result must equal the case's
    // commit flag.
    EXPECT_EQ(WriteThrough(target, "new", c.commit), c.commit);
    if (c.expected == nullptr) {
      EXPECT_NE(access(target.c_str(), F_OK), 0);
    } else {
      EXPECT_EQ(ReadWholeFile(target), c.expected);
    }
  }
  // No temporary is left beside the targets.
  EXPECT_EQ(DirectoryEntries(dir), (std::vector<std::string>{"new file committed",
                                                              "old file kept", "old file replaced"}));
}

TEST(ReplacingFile, KeepsTheModeOfTheReplacedFile) {
  const std::string target = TempPath("model.hoc");
  WriteWholeFile(target, "old");
  // Set by chmod, since the mode given at creation depends on the umask.
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  ASSERT_TRUE(WriteThrough(target, "new", true));
  EXPECT_EQ(ModeOf(target), 0640u);
  const std::string fresh = TempPath("fresh");
  // Fixes the umask so the result can be known: 0666 without the bits of 022 is 0644. A temporary
  // made with private permissions would have to be widened to reach that.
  const mode_t mask = umask(022);
  ASSERT_TRUE(WriteThrough(fresh, "x", true));
  umask(mask);
  EXPECT_EQ(ModeOf(fresh), 0644u);
}

TEST(ReplacingFile, FollowsALinkToItsFile) {
  const std::string dir = TestDir();
  mkdir((dir + "/real").c_str(), 0700);
  WriteWholeFile(dir + "/real/model.hoc", "old");
  // The link text is relative and is resolved from the link's directory, not from the working
  // directory of the test.
  ASSERT_EQ(symlink("real/model.hoc", (dir + "/link.hoc").c_str()), 0);
  ASSERT_TRUE(WriteThrough(dir + "/link.hoc", "new", true));
  struct stat s;
  // lstat looks at the link itself; stat would follow it and could not tell whether it had been
  // replaced by a plain file.
  ASSERT_EQ(lstat((dir + "/link.hoc").c_str(), &s), 0);
  EXPECT_TRUE(S_ISLNK(s.st_mode));
  EXPECT_EQ(ReadWholeFile(dir + "/real/model.hoc"), "new");
  EXPECT_EQ(DirectoryEntries(dir + "/real"), std::vector<std::string>{"model.hoc"});
}

TEST(ReplacingFile, WritesDevicesAndDanglingLinksDirectly) {
  const std::string dangling = TempPath("dangling");
  ASSERT_EQ(symlink("nowhere/at/all", dangling.c_str()), 0);
  struct Case {
    std::string target;
    bool direct;
  };
  const Case kCases[] = {{"/dev/null", true}, {"/dev/full", true}, {dangling, true},
                         {TempPath("plain"), false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.target);
    ReplacingFile out(c.target.c_str());
    EXPECT_EQ(out.Direct(), c.direct);
    ASSERT_NE(out.Path(), nullptr);
    // A direct write has the target itself as its path; otherwise the path must be a different
    // name.
    EXPECT_EQ(std::string(out.Path()) == c.target, c.direct);
  }
  // A write to the full device fails there, and the device stays.
  EXPECT_FALSE(WriteThrough("/dev/full", "lost", true));
  struct stat s;
  ASSERT_EQ(stat("/dev/full", &s), 0);
  EXPECT_TRUE(S_ISCHR(s.st_mode));
}

TEST(ReplacingFile, MissingDirectoryGivesNoPath) {
  ReplacingFile out(TempPath("no/such/dir/out.nih").c_str());
  EXPECT_EQ(out.Path(), nullptr);
  // Without a path there is nothing to put in place, and Commit says so with a nonzero result.
  EXPECT_EQ(out.Commit(), 1);
  // An active group records files that end without being committed, which makes it the witness for
  // the nameless file below.
  ReplacementGroup group;
  {
    // A writer to standard output makes one without a name: no failure.
    ReplacingFile none(nullptr);
    EXPECT_EQ(none.Path(), nullptr);
  }
  EXPECT_FALSE(group.Failed());
}

TEST(ReplacingFile, ALongNameStillGetsATemporary) {
  // Common file systems allow 255 bytes in a name, so 250 leave room for just five more; a longer
  // suffix on the full name would not fit.
  const std::string target = TempPath(std::string(250, 'n'));
  ASSERT_TRUE(WriteThrough(target, "new", true));
  EXPECT_EQ(ReadWholeFile(target), "new");
}

TEST(ReplacementGroup, RenamesTogetherOnlyOnCommit) {
  const std::string dir = TestDir();
  const std::string a = dir + "/a", b = dir + "/b";
  WriteWholeFile(a, "old a");
  {
    ReplacementGroup group;
    // Constructing the group makes it the active one, which is how the writes below find it.
    EXPECT_EQ(ReplacementGroup::Active(), &group);
    // Inside a group the file's own Commit reports success once the file is handed over, before
    // the rename has happened.
    ASSERT_TRUE(WriteThrough(a, "new a", true));
    ASSERT_TRUE(WriteThrough(b, "new b", true));
    // Committed files wait for the group.
    EXPECT_EQ(ReadWholeFile(a), "old a");
    EXPECT_NE(access(b.c_str(), F_OK), 0);
    EXPECT_FALSE(group.Failed());
    EXPECT_EQ(group.Commit(), 0);
    // Commit ends the group's active state although the object still exists, so later files would
    // be renamed at once.
    EXPECT_EQ(ReplacementGroup::Active(), nullptr);
  }
  EXPECT_EQ(ReadWholeFile(a), "new a");
  EXPECT_EQ(ReadWholeFile(b), "new b");
  EXPECT_EQ(DirectoryEntries(dir), (std::vector<std::string>{"a", "b"}));
}

TEST(ReplacementGroup, RollsBackAndNotesAbandonedFiles) {
  const std::string dir = TestDir();
  const std::string a = dir + "/a", b = dir + "/b";
  WriteWholeFile(a, "old a");
  WriteWholeFile(b, "old b");
  struct Case {
    const char* name;
    bool abandon_second;
    bool explicit_rollback;
  };
  // The cases share both targets, which works because each one must leave the old contents for the
  // next.
  const Case kCases[] = {{"rolled back", false, true},
                         {"dropped without commit", false, false},
                         {"second abandoned", true, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    {
      ReplacementGroup group;
      ASSERT_TRUE(WriteThrough(a, "new a", true));
      EXPECT_EQ(WriteThrough(b, "new b", !c.abandon_second), !c.abandon_second);
      // One abandoned file marks the group as failed, and the first file, though committed, must
      // not appear either.
      EXPECT_EQ(group.Failed(), c.abandon_second);
      // Without the explicit call the end of the scope has to do the same work.
      if (c.explicit_rollback) group.RollBack();
    }
    EXPECT_EQ(ReplacementGroup::Active(), nullptr);
    EXPECT_EQ(ReadWholeFile(a), "old a");
    EXPECT_EQ(ReadWholeFile(b), "old b");
    EXPECT_EQ(DirectoryEntries(dir), (std::vector<std::string>{"a", "b"}));
  }
}

TEST(ReplacementGroup, ALaterWriteOfOneTargetWins) {
  const std::string dir = TestDir();
  const std::string a = dir + "/a";
  ReplacementGroup group;
  ASSERT_TRUE(WriteThrough(a, "first", true));
  // The group now holds two finished temporaries for one name; the later one must win and the
  // earlier one must not stay behind.
  ASSERT_TRUE(WriteThrough(a, "second", true));
  EXPECT_EQ(group.Commit(), 0);
  EXPECT_EQ(ReadWholeFile(a), "second");
  EXPECT_EQ(DirectoryEntries(dir), std::vector<std::string>{"a"});
}

TEST(ReplacingFile, WriteCutShortByTheSizeLimitKeepsTheOldFile) {
  const std::string dir = TestDir();
  const std::string target = dir + "/out";
  WriteWholeFile(target, "old");
  {
    // The text of 100000 bytes passes the limit of 4096, so the write fails partway. The inner
    // scope ends the limit before the results are checked.
    FileSizeLimit limit(4096);
    EXPECT_FALSE(WriteThrough(target, std::string(100000, 'x'), true));
  }
  EXPECT_EQ(ReadWholeFile(target), "old");
  EXPECT_EQ(DirectoryEntries(dir), std::vector<std::string>{"out"});
}

// What a caller reads after a failure: the name it gave and errno.
void ExpectNoted(const std::string& path, int error) {
  // The assertion below returns from this helper alone, and the caller goes on. The error is
  // forgotten at the end so that the next check cannot be satisfied by an old one.
  const FileError* noted = LastFileError();
  ASSERT_NE(noted, nullptr);
  EXPECT_EQ(noted->path, path);
  EXPECT_EQ(noted->error, error);
  EXPECT_EQ(noted->access, FileAccess::kWrite);
  ForgetFileError();
}

TEST(ReplacingFile, CommitWhoseRenameFailsReportsItAndRemovesTheTemporary) {
  const std::string dir = TestDir();
  const std::string target = dir + "/out";
  ForgetFileError();
  {
    ReplacingFile out(target.c_str());
    ASSERT_TRUE(out.WriteText("new"));
    // Something else takes the name before the written file is put there.
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    // A file inside makes the directory non-empty and later shows that the failed rename left it
    // alone.
    WriteWholeFile(target + "/keep", "kept");
    EXPECT_NE(out.Commit(), 0);
    // Renaming a plain file onto a directory fails with EISDIR, and the noted name is the target,
    // not the temporary.
    ExpectNoted(target, EISDIR);
  }
  EXPECT_EQ(DirectoryEntries(dir), std::vector<std::string>{"out"});
  EXPECT_EQ(ReadWholeFile(target + "/keep"), "kept");
}

TEST(ReplacementGroup, CommitWhoseRenameFailsReportsItAndRemovesTheRest) {
  const std::string dir = TestDir();
  const std::string a = dir + "/a", b = dir + "/b", c = dir + "/c";
  ForgetFileError();
  ReplacementGroup group;
  ASSERT_TRUE(WriteThrough(a, "new a", true));
  ASSERT_TRUE(WriteThrough(b, "new b", true));
  ASSERT_TRUE(WriteThrough(c, "new c", true));
  // Blocks the second of three targets after its write was accepted, so the failure can only come
  // from the group's Commit.
  ASSERT_EQ(mkdir(b.c_str(), 0700), 0);
  WriteWholeFile(b + "/keep", "kept");
  EXPECT_EQ(group.Commit(), 1);
  ExpectNoted(b, EISDIR);
  // Renamed in order up to the failure; nothing of the rest is left.
  EXPECT_EQ(ReadWholeFile(a), "new a");
  // Checked while the group still exists: Commit itself must have removed the temporaries of b and
  // c. The rename of a is not undone.
  EXPECT_EQ(DirectoryEntries(dir), (std::vector<std::string>{"a", "b"}));
}

TEST(ReplacingFile, FailedWritesNoteTheNameGivenAndTheSystemsReason) {
  ForgetFileError();
  {
    ReplacingFile full("/dev/full");
    EXPECT_FALSE(full.WriteText("lost"));
    ExpectNoted("/dev/full", ENOSPC);
  }
  const std::string missing = TempPath("no/such/dir/out.nih");
  {
    ReplacingFile out(missing.c_str());
    EXPECT_EQ(out.Open("wb"), nullptr);
    ExpectNoted(missing, ENOENT);
    // The note of the failed open was cleared just above, so this call must fail and note the
    // reason again by itself.
    EXPECT_FALSE(out.WriteText("x"));
    ExpectNoted(missing, ENOENT);
  }
  const std::string target = TempPath("big");
  {
    FileSizeLimit limit(4096);
    ReplacingFile out(target.c_str());
    EXPECT_FALSE(out.WriteText(std::string(100000, 'x')));
    ExpectNoted(target, EFBIG);
  }
  // Neither a partial target nor a temporary may remain from the failed writes above.
  EXPECT_EQ(DirectoryEntries(TestDir()), std::vector<std::string>{});
  // A directory written directly fails at its open.
  const std::string directory = TestDir() + "/sub";
  ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
  ReplacingFile out(directory.c_str());
  EXPECT_EQ(out.Open("wb"), nullptr);
  ExpectNoted(directory, EISDIR);
}

}  // namespace
