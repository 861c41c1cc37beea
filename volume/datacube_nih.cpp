// NIH volume file: a 52-byte header (magic, start, size, spacing) and then
// every voxel as a float64, all in the writer's byte order.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <vector>

#include "core/file_error.h"
#include "core/replacing_file.h"
#include "volume/datacube.h"

namespace {

const int kBigEndianMagic = 1001;
const int kLittleEndianMagic = 1002;
const uint32_t kMaxNihSize = 10000;
const long kNihHeaderBytes = 52;
// Voxels move through a buffer of this many values: bulk I/O without a
// second copy of the whole cube.
const size_t kChunk = 1 << 16;

bool IsBigEndian() {
  const uint16_t probe = 1;
  unsigned char first;
  std::memcpy(&first, &probe, 1);
  return first == 0;
}

int OwnMagic() { return IsBigEndian() ? kBigEndianMagic : kLittleEndianMagic; }

const char* PlatformWarning() {
  return IsBigEndian() ? "Warning, this is not a sgi nih file"
                       : "Warning, this is not a linux nih file";
}

struct FileCloser {
  FILE* f;
  ~FileCloser() {
    if (f != nullptr) std::fclose(f);
  }
};

// Bytes left between the current position and the end, or -1 when the
// stream cannot be measured.
long RemainingBytes(FILE* f) {
  const long here = std::ftell(f);
  if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(f);
  if (end < 0 || std::fseek(f, here, SEEK_SET) != 0) return -1;
  return end - here;
}

}  // namespace

int DataCube::ReadFromNIH(const char* path) {
  freeMemory();
  // The header always holds three components.
  if (start.length < 3) start.Reset(3);
  if (size.length < 3) size.Reset(3);
  if (spaceing.length < 3) spaceing.Reset(3);

  std::cout << "Read NIH file\n";
  FileCloser file{std::fopen(path, "rb")};
  if (file.f == nullptr) {
    NoteFileError(path, errno, FileAccess::kRead);
    std::cout << "Cant open file\n";
    return 1004;
  }
  auto readValue = [&file, path](auto& v) {
    if (std::fread(&v, sizeof(v), 1, file.f) == 1) return true;
    NoteReadError(file.f, path, errno);
    return false;
  };
  int32_t magic = 0;
  if (!readValue(magic)) {
    std::cout << "wrong magic number\n";
    return 1005;
  }
  // Anything but the two builds' values is no volume file at all.
  if (magic != kBigEndianMagic && magic != kLittleEndianMagic) {
    std::cout << "wrong magic number\n";
    return 1005;
  }
  if (magic != OwnMagic()) std::cout << PlatformWarning() << '\n';

  for (int i = 1; i <= 3; ++i) {
    int32_t v = 0;
    if (!readValue(v)) {
      std::cout << "Failed to read start\n";
      return 1005;
    }
    start[i] = v;
  }
  std::cout << "Start:" << start << '\n';

  for (int i = 1; i <= 3; ++i) {
    int32_t v = 0;
    if (!readValue(v)) {
      std::cout << "Failed to read size\n";
      return 1005;
    }
    size[i] = v;
    if (static_cast<uint32_t>(v) > kMaxNihSize) {
      std::cout << "Failed to read size, size too big\n";
      return 1005;
    }
  }
  std::cout << "Size:" << size << '\n';

  for (int i = 1; i <= 3; ++i) {
    double v = 0;
    // NaN and infinity are no spacing either.
    if (!readValue(v) || v < 0 || !std::isfinite(v)) {
      std::cout << "Failed to read spaceing\n";
      return 1005;
    }
    spaceing[i] = v;
  }

  // Check the announced voxels against the file before allocating them.
  int64_t count = 1;
  for (int i = 1; i <= dim && i <= 3; ++i) count *= size[i];
  if (dim != 2 && dim != 3) count = 0;
  const long remaining = RemainingBytes(file.f);
  if (remaining >= 0 && static_cast<uint64_t>(remaining) / sizeof(double) <
                            static_cast<uint64_t>(count)) {
    std::cout << "DataMissing\n";
    return 1006;
  }

  // A pipe cannot be measured: its voxels are gathered first, so that only
  // what actually arrives is ever held.
  if (remaining < 0 && count <= std::numeric_limits<int>::max()) {
    std::vector<float> voxels;
    std::vector<double> buffer(kChunk);
    while (voxels.size() < static_cast<size_t>(count)) {
      const size_t want = std::min(kChunk, static_cast<size_t>(count) - voxels.size());
      const size_t got = std::fread(buffer.data(), sizeof(double), want, file.f);
      const int error = errno;
      for (size_t k = 0; k < got; ++k) voxels.push_back(static_cast<float>(buffer[k]));
      if (got < want) {
        NoteReadError(file.f, path, error);
        std::cout << "DataMissing\n";
        return 1006;
      }
    }
    const int code = MallocCube();
    if (code != 0) return code;
    if (!voxels.empty()) std::memcpy(data, voxels.data(), sizeof(float) * voxels.size());
    return 0;
  }

  const int code = MallocCube();
  if (code != 0) return code;

  const int n = NrOfElements();
  std::vector<double> buffer(kChunk);
  for (int done = 0; done < n;) {
    const size_t want = std::min(kChunk, static_cast<size_t>(n - done));
    const size_t got = std::fread(buffer.data(), sizeof(double), want, file.f);
    const int error = errno;
    for (size_t k = 0; k < got; ++k) data[done + k] = static_cast<float>(buffer[k]);
    done += static_cast<int>(got);
    if (got < want) {
      NoteReadError(file.f, path, error);
      std::cout << "DataMissing\n";
      return 1006;
    }
  }
  return 0;
}

int DataCube::WriteToNIH(const char* path) const {
  ReplacingFile out(path);
  FILE* f = out.Open("wb");
  if (f == nullptr) return 1007;

  unsigned char header[kNihHeaderBytes];
  unsigned char* p = header;
  auto put = [&p](const void* v, size_t bytes) {
    std::memcpy(p, v, bytes);
    p += bytes;
  };
  const int32_t magic = OwnMagic();
  put(&magic, 4);
  for (const Vector<int>* v : {&start, &size}) {
    for (int i = 1; i <= 3; ++i) {
      const int32_t x = i <= v->length ? (*v)[i] : 0;
      put(&x, 4);
    }
  }
  for (int i = 1; i <= 3; ++i) {
    const double x = i <= spaceing.length ? spaceing[i] : 0.0;
    put(&x, 8);
  }
  bool ok = std::fwrite(header, 1, sizeof(header), f) == sizeof(header) || out.NoteFailure(errno);

  const int n = NrOfElements();
  std::vector<double> buffer(kChunk);
  for (int done = 0; ok && done < n;) {
    const size_t want = std::min(kChunk, static_cast<size_t>(n - done));
    for (size_t k = 0; k < want; ++k) buffer[k] = data[done + k];
    ok = std::fwrite(buffer.data(), sizeof(double), want, f) == want || out.NoteFailure(errno);
    done += static_cast<int>(want);
  }
  // A full disk shows up at the latest when the buffers are flushed.
  if (std::fclose(f) != 0 && ok) ok = out.NoteFailure(errno);
  return ok && out.Commit() == 0 ? 0 : 1007;
}
