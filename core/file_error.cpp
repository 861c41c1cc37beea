/*
 * Keeps one failure record for the whole program, which each newly noted error overwrites; an
 * error number of 0 marks it as empty.
 */
#include "core/file_error.h"

#include <cstring>

namespace {

// Kept while its error is not 0.
FileError lastError;

}  // namespace

bool NoteFileError(const char* path, int error, FileAccess access) {
  if (error == 0) return false;
  lastError.path = path;
  lastError.error = error;
  lastError.access = access;
  return false;
}

void NoteReadError(FILE* f, const char* path, int error) {
  if (std::ferror(f)) NoteFileError(path, error, FileAccess::kRead);
}

// Points at the shared record itself, so a later failure changes what the caller sees.
const FileError* LastFileError() { return lastError.error != 0 ? &lastError : nullptr; }

void ForgetFileError() { lastError.error = 0; }

void ReportFileError(std::ostream& out) {
  if (LastFileError() == nullptr) return;
  out << (lastError.access == FileAccess::kRead ? "Could not read " : "Could not write ")
      << lastError.path << ": " << std::strerror(lastError.error) << '\n';
  ForgetFileError();
}
