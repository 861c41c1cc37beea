#include "core/file_error.h"

#include <cstring>

namespace {

FileError lastError;
bool kept = false;

}  // namespace

bool NoteFileError(const char* path, int error, FileAccess access) {
  if (error == 0) return false;
  lastError.path = path;
  lastError.error = error;
  lastError.access = access;
  kept = true;
  return false;
}

void NoteReadError(FILE* f, const char* path, int error) {
  if (std::ferror(f)) NoteFileError(path, error, FileAccess::kRead);
}

const FileError* LastFileError() { return kept ? &lastError : nullptr; }

void ForgetFileError() { kept = false; }

void ReportFileError(std::ostream& out) {
  if (!kept) return;
  out << (lastError.access == FileAccess::kRead ? "Could not read " : "Could not write ")
      << lastError.path << ": " << std::strerror(lastError.error) << '\n';
  kept = false;
}
