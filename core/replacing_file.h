#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Whole-file replacement for the writers that open an output by name: the
// new contents go to a temporary file beside the target and take its place
// only once they are completely written and closed, so a failed or
// interrupted write never leaves a partial file or costs the earlier one.
//
//   ReplacingFile out(path);
//   FILE* f = std::fopen(out.Path(), "wb");   // or any other way of opening
//   ... write, close, check ...
//   return ok && out.Commit() == 0 ? 0 : kError;
//
// Without Commit the destructor removes the temporary and the target stays
// as it was. A target that is missing or a regular file (a symbolic link is
// followed to its file) is replaced this way; any other target (a device
// such as /dev/full or /dev/null, a pipe, a dangling link) is written
// directly and Path() names the target itself.
class ReplacingFile {
 public:
  explicit ReplacingFile(const char* target);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // The name to open and write; null when no temporary could be made (the
  // directory is missing or cannot be written): the writer then reports the
  // file as one it cannot open.
  const char* Path() const { return ok_ ? path_.c_str() : nullptr; }
  // Opens Path() with fopen's mode; null when there is no path or the open
  // fails (the reason is noted, see core/file_error.h).
  FILE* Open(const char* mode) const;
  bool Direct() const { return direct_; }

  // Writes the text as the file's whole contents, to be committed by the
  // caller; false when that fails, with the reason noted. The other forms
  // write to what Open gave and close it.
  bool WriteText(const std::string& text) const;
  bool WriteText(FILE* f, const std::string& text) const;
  bool WriteBytes(FILE* f, const void* bytes, size_t count) const;

  // Notes that a call on this file failed with `error` (errno right after
  // it; 0 for "no path", which notes why no temporary could be made), under
  // the name the caller gave. Returns false.
  bool NoteFailure(int error) const;

  // Puts the written file in place of the target, or hands it to the active
  // ReplacementGroup. 0 on success; otherwise the temporary is removed, the
  // target keeps its old contents and the reason is noted.
  int Commit();

 private:
  std::string given_;   // the name as the caller gave it
  std::string target_;  // the file replaced (links followed)
  std::string path_;    // the temporary, or the target when written directly
  int error_ = 0;       // why no temporary could be made
  bool direct_ = false;
  bool ok_ = false;
  bool done_ = false;
};

// Defers the renames of every ReplacingFile committed while it is active, so
// that a set of outputs changes together or not at all:
//
//   ReplacementGroup group;        // active from here; groups do not nest
//   ... run everything that writes ...
//   if (run failed || group.Failed()) group.RollBack();   // old files stay
//   else if (group.Commit() != 0) ...                     // report failure
//
// Failed() tells that some writer gave up on a file while the group was
// active (also one whose caller ignored the error). Commit renames the files
// in the order they were committed; RollBack, and the destructor of a group
// neither committed nor rolled back, removes the temporaries. Files written
// directly (devices, pipes) are not deferred. A second file committed for
// the same target replaces the first one's temporary.
class ReplacementGroup {
 public:
  ReplacementGroup();
  ~ReplacementGroup();
  ReplacementGroup(const ReplacementGroup&) = delete;
  ReplacementGroup& operator=(const ReplacementGroup&) = delete;

  bool Failed() const { return failed_; }
  // 0, or 1 when a rename failed; the files not yet renamed are removed.
  int Commit();
  void RollBack();

  static ReplacementGroup* Active();

 private:
  friend class ReplacingFile;
  struct Entry {
    std::string temporary;
    std::string target;
  };
  void Add(const std::string& temporary, const std::string& target);
  void NoteFailure() { failed_ = true; }
  void Finish();

  std::vector<Entry> entries_;
  bool failed_ = false;
  bool finished_ = false;
};
