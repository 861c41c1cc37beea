#pragma once

#include <cstdio>
#include <ostream>
#include <string>

// The last file that could not be opened, read or written, with the
// system's reason: the errno of the failing call, taken right after it. The
// library goes on returning its codes; a program prints the reason after its
// own lines, so the user learns which file failed and why.

enum class FileAccess { kRead, kWrite };

struct FileError {
  std::string path;
  int error = 0;
  FileAccess access = FileAccess::kRead;
};

// Keeps this failure in place of any earlier one; an error of 0 (a failure
// that the system did not report, such as a short or damaged file) keeps
// nothing. Returns false, for the failing writer's own return. The path is
// a C string: a string built for the call could allocate, and so change
// errno, before the caller's errno argument is read.
bool NoteFileError(const char* path, int error, FileAccess access);

// Notes why a read from f failed (error: errno right after it) when the
// stream is in error, a directory or an I/O fault; a file that merely ends
// early gave the system no reason and keeps nothing.
void NoteReadError(FILE* f, const char* path, int error);

// The failure kept since the last report, or null.
const FileError* LastFileError();
void ForgetFileError();

// Writes "Could not read NAME: REASON" (or "write") for the failure kept and
// forgets it; writes nothing when none was kept.
void ReportFileError(std::ostream& out);
