#include "core/replacing_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/file_error.h"

namespace {

ReplacementGroup* activeGroup = nullptr;

// Temporary names stay within a file name's length however long the
// target's name is.
const size_t kMaxBaseInName = 200;

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t CreationMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

ReplacingFile::ReplacingFile(const char* target) {
  const std::string name = target != nullptr ? target : "";
  given_ = name;
  struct stat link;
  struct stat file;
  bool existed = false;
  if (name.empty()) {
    // No file at all (standard output in some writers): nothing to replace.
    direct_ = true;
    done_ = true;
  } else if (lstat(name.c_str(), &link) != 0) {
    // Missing: made beside where it will be. Any other failure (a missing
    // directory, no permission) is left to the writer's own open.
    if (errno == ENOENT) target_ = name;
    else direct_ = true;
  } else if (S_ISREG(link.st_mode)) {
    target_ = name;
    file = link;
    existed = true;
  } else if (S_ISLNK(link.st_mode) && stat(name.c_str(), &file) == 0 && S_ISREG(file.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(name.c_str(), resolved) != nullptr) {
      target_ = resolved;
      existed = true;
    } else {
      direct_ = true;
    }
  } else {
    direct_ = true;  // devices, pipes, directories, dangling links
  }

  if (direct_) {
    path_ = name;
    ok_ = !name.empty();
    return;
  }
  std::string base = BaseOf(target_);
  if (base.size() > kMaxBaseInName) base.resize(kMaxBaseInName);
  std::string temporary = DirectoryOf(target_) + "/." + base + ".XXXXXX";
  const int fd = mkstemp(&temporary[0]);
  if (fd < 0) {
    error_ = errno;  // the writer reports the file as one it cannot open
    return;
  }
  // The new file gets the old one's mode and owner, or a new file's mode.
  if (existed) {
    fchmod(fd, file.st_mode & 07777);
    if (fchown(fd, file.st_uid, file.st_gid) != 0) {
      // Only the owner can give a file away; it stays ours.
    }
  } else {
    fchmod(fd, CreationMode());
  }
  close(fd);
  path_ = temporary;
  ok_ = true;
}

ReplacingFile::~ReplacingFile() {
  if (done_) return;
  if (ok_ && !direct_) unlink(path_.c_str());
  if (activeGroup != nullptr) activeGroup->NoteFailure();
}

int ReplacingFile::Commit() {
  if (done_) return 0;
  if (!ok_) return 1;
  if (direct_) {
    done_ = true;
    return 0;
  }
  if (activeGroup != nullptr) {
    activeGroup->Add(path_, target_);
    done_ = true;
    return 0;
  }
  if (std::rename(path_.c_str(), target_.c_str()) != 0) {
    NoteFailure(errno);
    return 1;  // the destructor removes the temporary
  }
  done_ = true;
  return 0;
}

ReplacementGroup::ReplacementGroup() { activeGroup = this; }

ReplacementGroup::~ReplacementGroup() { RollBack(); }

ReplacementGroup* ReplacementGroup::Active() { return activeGroup; }

void ReplacementGroup::Add(const std::string& temporary, const std::string& target) {
  for (Entry& e : entries_) {
    if (e.target == target) {
      unlink(e.temporary.c_str());
      e.temporary = temporary;
      return;
    }
  }
  entries_.push_back({temporary, target});
}

void ReplacementGroup::Finish() {
  finished_ = true;
  if (activeGroup == this) activeGroup = nullptr;
}

int ReplacementGroup::Commit() {
  if (finished_) return 0;
  Finish();
  int code = 0;
  for (const Entry& e : entries_) {
    if (code == 0 && std::rename(e.temporary.c_str(), e.target.c_str()) == 0) continue;
    if (code == 0) NoteFileError(e.target.c_str(), errno, FileAccess::kWrite);
    code = 1;
    unlink(e.temporary.c_str());
  }
  entries_.clear();
  return code;
}

void ReplacementGroup::RollBack() {
  if (finished_) return;
  Finish();
  for (const Entry& e : entries_) unlink(e.temporary.c_str());
  entries_.clear();
}

FILE* ReplacingFile::Open(const char* mode) const {
  if (!ok_) {
    NoteFailure(0);
    return nullptr;
  }
  FILE* f = std::fopen(path_.c_str(), mode);
  if (f == nullptr) NoteFailure(errno);
  return f;
}

bool ReplacingFile::WriteText(const std::string& text) const {
  FILE* f = Open("wb");
  return f != nullptr && WriteText(f, text);
}

bool ReplacingFile::WriteText(FILE* f, const std::string& text) const {
  return WriteBytes(f, text.data(), text.size());
}

bool ReplacingFile::WriteBytes(FILE* f, const void* bytes, size_t count) const {
  if (count > 0 && std::fwrite(bytes, 1, count, f) != count) {
    NoteFailure(errno);
    std::fclose(f);
    return false;
  }
  if (std::fclose(f) != 0) return NoteFailure(errno);
  return true;
}

bool ReplacingFile::NoteFailure(int error) const {
  return NoteFileError(given_.c_str(), error != 0 ? error : error_, FileAccess::kWrite);
}
