// Byte-per-voxel exports (raw, OpenDX, Tarvo, PPM) and the raw importer.
#include "volume/datacube.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/file_error.h"
#include "core/index_pattern.h"
#include "core/replacing_file.h"

namespace {

// Closes the stream on every return path. Once a method has closed the stream or handed it on, it
// sets f to nullptr so that the destructor does not close it a second time.
struct FileCloser {
  FILE* f;
  ~FileCloser() {
    if (f != nullptr) std::fclose(f);
  }
};

// Low eight bits of the truncated value. It goes through 64 bits so that a
// voxel far outside 0..1 (or NaN) cannot overflow the conversion.
unsigned char LowByte(double x) {
  // The comparison is written negated so that NaN, for which every comparison is false, also ends
  // here. Values in range wrap instead of being clamped: 382 gives 126 and -1 gives 255.
  if (!(std::fabs(x) < 9.0e18)) return 0;
  return static_cast<unsigned char>(static_cast<int64_t>(x) & 0xFF);
}

// Takes 0..1 as the full byte range without looking at the cube's maximum: 1.0 gives 255, while
// 1.5 becomes 382.5 and wraps to 126.
unsigned char PlainByte(double v) { return LowByte(v * 255.0); }

// Voxel scaled by the cube's maximum and clamped to 0..255.
unsigned char ScaledByte(float v, double factor) {
  // With a maximum of 2 the factor is 127.5, so a voxel of 1 becomes 127; the fraction is cut off,
  // not rounded.
  double x = v * factor;
  if (!(x > 0)) return 0;  // negatives and NaN
  if (x > 255) x = 255;
  return static_cast<unsigned char>(static_cast<int>(x));
}

// A maximum below 0.0001 keeps the plain factor 255, so an empty or all-negative cube does not
// divide by zero or flip its signs. A maximum of 0.5 gives 510, which maps 0.5 to 255.
double ScaleFactor(float max) { return max < 0.0001 ? 255.0 : 255.0 / max; }

// Raw order A: z outermost, y from the top row down, x innermost.
std::vector<unsigned char> RawOrderA(const DataCube& c) {
  // Vector indices start at 1, so size[1] is x. Voxel (x, y, z) ends up at byte z*sx*sy +
  // (sy-1-y)*sx + x; with sx = 4 and sy = 3, voxel (1, 0, 0) is byte 9. readRAW walks the same
  // order and must change together with this loop.
  const int sx = c.size[1], sy = c.size[2], sz = c.size[3];
  std::vector<unsigned char> bytes(static_cast<size_t>(c.NrOfElements() > 0 ? c.NrOfElements() : 0));
  const double factor = ScaleFactor(c.maxValue());
  size_t k = 0;
  for (int z = 0; z < sz; ++z)
    for (int y = sy - 1; y >= 0; --y) {
      const float* row = c.data + static_cast<size_t>(y) * sx + static_cast<size_t>(z) * sx * sy;
      for (int x = 0; x < sx; ++x) bytes[k++] = ScaledByte(row[x], factor);
    }
  return bytes;
}

bool WriteAll(FILE* f, const std::vector<unsigned char>& bytes) {
  // An empty cube counts as written; fwrite is not called with the possibly null data() of an
  // empty vector.
  return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

// Opens a named file's temporary, or standard output for a null path.
FILE* OpenOutput(const char* path, const ReplacingFile& file) {
  if (path == nullptr) return stdout;
  return file.Open("wb");
}

// Closes what OpenOutput opened and puts a whole file in place.
int CloseOutput(const char* path, FILE* f, ReplacingFile& file) {
  // The stream's error flag is sticky, so this one test covers the earlier fprintf and fwrite
  // calls whose results the PPM writers ignore. It has to come before fclose, after which the
  // stream may not be touched.
  int code = std::ferror(f) ? 1007 : 0;
  // Standard output is flushed but left open, because the rest of the process may still print to
  // it.
  if (path == nullptr) return std::fflush(f) != 0 ? 1007 : code;
  if (std::fclose(f) != 0) code = 1007;
  if (code == 0 && file.Commit() != 0) code = 1007;
  return code;
}

// Slice extents per axis: 1 = x slices, 2 = y slices, 3 = z slices.
int AxisSize(const DataCube& c, int axis) {
  // An axis the size vector does not have counts as 0 slices, so a range check against this result
  // rejects every index.
  return (axis >= 1 && axis <= 3 && axis <= c.size.length) ? c.size[axis] : 0;
}

}  // namespace

// Writes the voxels scaled by the cube's maximum, plus a text file with the geometry: "a.raw" gets
// "a.raw.info.txt". The maximum itself is not recorded, so reading the bytes back gives values
// relative to it. The second parameter is ignored.
int DataCube::writeRAW(const char* path, const char*) const {
  const std::string infoName = std::string(path) + ".info.txt";
  ReplacingFile dataFile(path);
  FileCloser file{dataFile.Open("wb")};
  if (file.f == nullptr) return 1007;
  const std::vector<unsigned char> bytes = RawOrderA(*this);
  bool ok = dataFile.WriteBytes(file.f, bytes.data(), bytes.size());
  file.f = nullptr;

  std::ostringstream info;
  info << "Start:" << start << '\n' << "Size:" << size << '\n' << "Spaceing:" << spaceing << '\n';
  ReplacingFile infoFile(infoName.c_str());
  // Nothing is kept after a failure: the first one is the one told.
  if (ok && !infoFile.WriteText(info.str())) ok = false;
  // The bytes and their description replace the old pair together.
  if (ok) ok = dataFile.Commit() == 0 && infoFile.Commit() == 0;
  return ok ? 0 : 1007;
}

// The file carries no geometry, so size and voxel memory must be set up beforehand. Returns 1008
// if the file cannot be opened and 1 if there is no memory or too few bytes; bytes beyond the
// cube's size are not looked at.
int DataCube::readRAW(const char* path) {
  FileCloser file{std::fopen(path, "rb")};
  if (file.f == nullptr) {
    NoteFileError(path, errno, FileAccess::kRead);
    return 1008;
  }
  const int n = NrOfElements();
  if (data == nullptr || n < 0) return 1;
  // The whole file goes into a buffer first, so a short file leaves the voxels as they were.
  std::vector<unsigned char> bytes(static_cast<size_t>(n));
  if (n > 0 && std::fread(bytes.data(), 1, bytes.size(), file.f) != bytes.size()) {
    NoteReadError(file.f, path, errno);
    return 1;
  }
  const int sx = size[1], sy = size[2], sz = size[3];
  size_t k = 0;
  for (int z = 0; z < sz; ++z)
    for (int y = sy - 1; y >= 0; --y) {
      float* row = data + static_cast<size_t>(y) * sx + static_cast<size_t>(z) * sx * sy;
      // Byte 255 becomes 1.0 and byte 127 about 0.498. A cube with maximum 2 written by writeRAW
      // therefore comes back with its maximum at 1.0.
      for (int x = 0; x < sx; ++x) row[x] = static_cast<float>(bytes[k++] / 255.0);
    }
  return 0;
}

int DataCube::writeRAWZXSwitched(const char* path, const char* infoPath) const {
  ReplacingFile dataFile(path);
  ReplacingFile infoFile(infoPath);
  // Both temporaries are complete before the first commit, so a failed write leaves the old files
  // in place.
  if (!WriteZXSwitched(dataFile, infoFile)) return 1007;
  return dataFile.Commit() == 0 && infoFile.Commit() == 0 ? 0 : 1007;
}

// Fills both files but leaves the commits to the caller; writeDataForDX uses this to add a third
// file before anything is replaced.
bool DataCube::WriteZXSwitched(const ReplacingFile& dataFile, const ReplacingFile& infoFile) const {
  FileCloser file{dataFile.Open("wb")};
  if (file.f == nullptr) return false;
  const int sx = size[1], sy = size[2], sz = size[3];
  std::vector<unsigned char> bytes(static_cast<size_t>(NrOfElements() > 0 ? NrOfElements() : 0));
  size_t k = 0;
  // Here z runs fastest and y upwards, unlike RawOrderA. Voxel (x, y, z) is byte (x*sy + y)*sz +
  // z: in a 2 x 3 x 4 cube, (1, 2, 3) is byte 23, the last one.
  for (int x = 0; x < sx; ++x)
    for (int y = 0; y < sy; ++y)
      for (int z = 0; z < sz; ++z) bytes[k++] = PlainByte((*this)(x, y, z));
  const bool ok = dataFile.WriteBytes(file.f, bytes.data(), bytes.size());
  file.f = nullptr;

  std::ostringstream info;
  info << "Size:" << size << '\n'
       << "Spaceing:" << spaceing << '\n'
       << "z,x switched so data follows like this z,y,x\n";
  return ok && infoFile.WriteText(info.str());
}

int DataCube::writeDataForDX(const char* path) const {
  const std::string infoName = std::string(path) + ".info.txt";
  ReplacingFile dataFile(path);
  ReplacingFile infoFile(infoName.c_str());
  const std::string headerName = std::string(path) + ".general";
  ReplacingFile headerFile(headerName.c_str());
  int code = WriteZXSwitched(dataFile, infoFile) ? 0 : 1007;

  // %f of a large spacing runs to hundreds of digits: size the text first.
  const char* format = "positions = regular, regular, regular, 0, %f , 0, %f, 0, %f \n \n end\n";
  // Called without a buffer, snprintf returns the length without the terminating zero, hence the
  // extra 1 in the buffer below.
  const int length = std::snprintf(nullptr, 0, format, spaceing[1], spaceing[2], spaceing[3]);
  std::vector<char> positions(static_cast<size_t>(length > 0 ? length : 0) + 1);
  std::snprintf(positions.data(), positions.size(), format, spaceing[1], spaceing[2], spaceing[3]);
  std::ostringstream header;
  // Row majority means that the last grid index varies fastest. With the grid given as x, y, z,
  // that matches the order WriteZXSwitched writes.
  header << "file=" << path << '\n'
         << "grid = " << size[1] << "  x " << size[2] << "  x " << size[3] << '\n'
         << "format = msb ieee \ninterleaving = record \nmajority = row \nfield = field0 \n"
            "structure = scalar \ntype = unsigned byte\ndependency = positions\n"
         << positions.data();
  if (code == 0 && !headerFile.WriteText(header.str())) code = 1007;
  // The three files are one data set: all of them are replaced or none.
  if (code == 0 &&
      (dataFile.Commit() != 0 || infoFile.Commit() != 0 || headerFile.Commit() != 0))
    code = 1007;
  return code;
}

int DataCube::writeToTarvo(const char* path) const {
  ReplacingFile out(path);
  FileCloser file{out.Open("wb")};
  if (file.f == nullptr) return 1007;
  // Bytes 0..11 hold the three sizes and bytes 12..23 the three spacings, four bytes per axis;
  // what the loop does not set stays zero.
  unsigned char header[24] = {};
  for (int i = 0; i < 3; ++i) {
    // Ten bits of the size are stored, low byte first: 300 becomes 44 and 1. The largest size that
    // fits is 1023.
    header[4 * i] = static_cast<unsigned char>(size[i + 1] & 0xFF);
    header[4 * i + 1] = static_cast<unsigned char>((size[i + 1] >> 8) & 3);
    // Spacing is kept in tenths within one byte, so 0.5 is stored as 5 and 25.5 is the largest
    // value that does not wrap.
    header[12 + 4 * i] = LowByte(spaceing[i + 1] * 10);
  }
  if (std::fwrite(header, 1, 4, file.f) != 4) return 1007;
  bool ok = std::fwrite(header + 4, 1, 20, file.f) == 20 && WriteAll(file.f, RawOrderA(*this));
  // Closed by hand because buffered bytes may fail to reach the disk only now, and that has to be
  // known before Commit.
  if (std::fclose(file.f) != 0) ok = false;
  file.f = nullptr;
  return ok && out.Commit() == 0 ? 0 : 1007;
}

int DataCube::writePPM2D(const char* path) const {
  ReplacingFile out(path);
  FILE* f = OpenOutput(path, out);
  if (f == nullptr) return 1007;
  const int sx = size[1], sy = size[2];
  std::fprintf(f, "P6\n%d %d\n255\n", sx, sy);
  std::vector<unsigned char> pixels;
  pixels.reserve(static_cast<size_t>(sx) * 3);
  for (int y = 0; y < sy; ++y) {
    pixels.clear();
    // PPM pixels are RGB, so the grey byte is repeated three times. Row y = 0 is written first and
    // appears at the top.
    for (int x = 0; x < sx; ++x) pixels.insert(pixels.end(), 3, PlainByte((*this)(x, y)));
    std::fwrite(pixels.data(), 1, pixels.size(), f);
  }
  return CloseOutput(path, f, out);
}

// Writes slice n across the given axis, or to standard output for a null path. A 2-D cube ignores
// n and axis. Returns 1 for a slice outside the cube and 1007 when the output fails.
int DataCube::writeSlicePPM(const char* path, int n, int axis) const {
  if (dim == 2) return writePPM2D(path);
  if (axis < 1 || axis > 3) {
    // Another axis has no slice: the file gets the magic line only.
    ReplacingFile out(path);
    FILE* f = OpenOutput(path, out);
    if (f == nullptr) return 1007;
    std::fputs("P6\n", f);
    return CloseOutput(path, f, out);
  }
  if (n < 0 || n >= AxisSize(*this, axis)) {
    std::cerr << "datacube:: writeSlicePPM, out of range\n";
    return 1;
  }
  float min = 0, max = 0;
  // The range comes from the whole cube, not from this slice, so the images of one stack share a
  // grey scale and can be compared.
  CalcualteMinAndMax(min, max);
  // A flat cube has no contrast to stretch: its slices are black.
  const double range = max > min ? static_cast<double>(max - min) : 0.0;
  auto slice_byte = [&](float v) {
    // With min 1 and max 3, a voxel of 2 gives 127.5 and is stored as 127.
    return range > 0 ? LowByte((v - min) * 255.0 / range) : static_cast<unsigned char>(0);
  };

  int width = 0, height = 0;
  // The image keeps the two remaining axes in their order: x by y for z slices, x by z for y
  // slices, y by z for x slices. The voxel lookup in the loop below has to follow the same choice.
  if (axis == 3) {
    width = size[1];
    height = size[2];
  } else if (axis == 2) {
    width = size[1];
    height = size[3];
  } else {
    width = size[2];
    height = size[3];
  }
  ReplacingFile out(path);
  FILE* f = OpenOutput(path, out);
  if (f == nullptr) return 1007;
  std::fprintf(f, "P6\n%d %d\n255\n", width, height);
  std::vector<unsigned char> pixels;
  pixels.reserve(static_cast<size_t>(width) * 3);
  for (int row = 0; row < height; ++row) {
    pixels.clear();
    for (int col = 0; col < width; ++col) {
      float v;
      if (axis == 3)
        v = (*this)(col, row, n);
      else if (axis == 2)
        v = (*this)(col, n, row);
      else
        v = (*this)(n, col, row);
      pixels.insert(pixels.end(), 3, slice_byte(v));
    }
    std::fwrite(pixels.data(), 1, pixels.size(), f);
  }
  return CloseOutput(path, f, out);
}

// Covers first up to but not including last: 2 and 5 write slices 2, 3 and 4. A pattern that
// cannot be formatted stops the run, whereas a failed slice does not; the code of the last failure
// is returned.
int DataCube::WriteSlicesInRange(const char* pattern, int first, int last, int axis) const {
  std::string name;
  int code = 0;
  for (int i = first; i < last; ++i) {
    if (!FormatIndexPattern(pattern, i, name)) return 1;
    const int c = writeSlicePPM(name.c_str(), i, axis);
    if (c != 0) code = c;
  }
  return code;
}

int DataCube::writeSlicesPPM(const char* pattern, int axis) const {
  // An unknown axis writes nothing and still counts as success, unlike the single-slice method,
  // which writes a file with the magic line.
  if (axis < 1 || axis > 3) return 0;
  return WriteSlicesInRange(pattern, 0, AxisSize(*this, axis), axis);
}

int DataCube::writeSlicePPM(const char* pattern, int first, int last, int axis) const {
  if (axis < 1 || axis > 3) return 0;
  if (first < 0 || last >= AxisSize(*this, axis)) {
    std::cerr << "datacube:: writeSlicePPM, out of range\n";
    return 1;
  }
  // When first is not below last the loop has nothing to do, and the result is 0 without any file.
  return WriteSlicesInRange(pattern, first, last, axis);
}
