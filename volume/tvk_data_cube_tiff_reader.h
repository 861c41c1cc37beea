#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <tiffio.h>

#include "core/file_error.h"
#include "core/replacing_file.h"
#include "extras/textsearch.h"

// Reads and writes a volume as a TIFF stack: one 8-bit grey directory per z
// slice, uncompressed, with the axes' labels and grid spacings in an XML
// ImageDescription under the Software tag "TovIK".
template <class T>
class tvkDataCubeTIFFReader {
 public:
  struct Axis {
    double gridSpacing = 0.0;
    int size = 0;
    std::string label;
  };

  // Voxels x fastest, then y, then z. Never freed here: a cube adopts the
  // array after a read, and lends its own for a write.
  T* data = nullptr;
  Axis x;
  Axis y;
  Axis z;

  tvkDataCubeTIFFReader() = default;

  // 0, 13001 (no description of ours: spacings 1.0), 13002 (cannot open or
  // read, or no memory), 13003 (slices of different sizes) or 13004 (a slice
  // this reader cannot represent byte for byte, a page libtiff reports as
  // damaged, strip tables of the wrong length, or strips sharing bytes).
  int ReadCube(const std::string& path);
  // 0, 13002 (cannot open or write) or 13004 (nothing to write: a size < 1).
  int WriteCube(const std::string& path);

  void SetDescription(std::string text);
  std::string GetDescriptionString();
  std::vector<std::string> split(const std::string& text, const std::string& delimiter);

 private:
  bool ParseDescription(const std::string& text);
  void SetUnitSpacings();
  static int CheckDirectory(TIFF* tif, uint32_t width, uint32_t height);
};

namespace tvk_tiff_detail {

// What libtiff reported while it read a directory. Its own handlers still
// print the report as they always did; only libtiff's format strings reach
// them, never text from the file.
struct Reports {
  int damage = 0;
};

inline int CountError(TIFF*, void* reports, const char*, const char*, va_list) {
  ++static_cast<Reports*>(reports)->damage;
  return 0;
}

// Tags libtiff does not know (private tags of acquisition software) and
// tags out of order are read all the same; every other warning says that
// libtiff guessed or dropped a value of the page.
inline int CountWarning(TIFF*, void* reports, const char*, const char* format, va_list) {
  static const char* const kHarmless[] = {"Unknown field with tag ",
                                          "Invalid TIFF directory; tags are not sorted"};
  for (const char* harmless : kHarmless)
    if (format != nullptr && std::strncmp(format, harmless, std::strlen(harmless)) == 0) return 0;
  ++static_cast<Reports*>(reports)->damage;
  return 0;
}

// Strips as the file gives them ("c": libtiff does not chop a large strip
// into smaller ones), reports counted into `reports`.
inline TIFF* OpenForReading(int fd, const std::string& path, Reports& reports) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, CountError, &reports);
  TIFFOpenOptionsSetWarningHandlerExtR(options, CountWarning, &reports);
  TIFF* tif = TIFFFdOpenExt(fd, path.c_str(), "rc", options);
  TIFFOpenOptionsFree(options);
  return tif;
}

// The entries of StripOffsets and StripByteCounts in the current directory
// as the file holds them, one per strip each. libtiff trims a longer table
// and pads a shorter one without a word, so the directory itself is read.
inline bool StripTablesMatch(TIFF* tif) {
  const bool big = TIFFIsBigTIFF(tif) != 0;
  const bool bigEndian = TIFFIsBigEndian(tif) != 0;
  auto value = [bigEndian](const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
      v |= static_cast<uint64_t>(p[bigEndian ? bytes - 1 - i : i]) << (8 * i);
    return v;
  };
  thandle_t file = TIFFClientdata(tif);
  TIFFSeekProc seek = TIFFGetSeekProc(tif);
  TIFFReadWriteProc read = TIFFGetReadProc(tif);
  const toff_t at = TIFFCurrentDirOffset(tif);
  const int countBytes = big ? 8 : 2;
  const int entryBytes = big ? 20 : 12;
  unsigned char head[8];
  if (seek(file, at, SEEK_SET) != at || read(file, head, countBytes) != countBytes) return false;
  // libtiff reads no directory of more entries than this.
  const uint64_t entries = value(head, countBytes);
  if (entries > 65535) return false;
  std::vector<unsigned char> table(static_cast<size_t>(entries) * entryBytes);
  if (read(file, table.data(), static_cast<tmsize_t>(table.size())) !=
      static_cast<tmsize_t>(table.size()))
    return false;
  const uint64_t strips = TIFFNumberOfStrips(tif);
  int offsetTables = 0;
  int countTables = 0;
  for (uint64_t e = 0; e < entries; ++e) {
    const unsigned char* entry = table.data() + e * entryBytes;
    const uint64_t tag = value(entry, 2);
    if (tag != TIFFTAG_STRIPOFFSETS && tag != TIFFTAG_STRIPBYTECOUNTS) continue;
    if (value(entry + 4, big ? 8 : 4) != strips) return false;
    ++(tag == TIFFTAG_STRIPOFFSETS ? offsetTables : countTables);
  }
  return offsetTables == 1 && countTables == 1;
}

// Strips of one directory as this reader expects them: uncompressed rows of
// width bytes, every strip holding exactly its rows.
inline bool StripLayoutFits(TIFF* tif, uint32_t width, uint32_t height) {
  uint32_t rowsPerStrip = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  if (rowsPerStrip == 0 || rowsPerStrip > height) rowsPerStrip = height;
  const uint64_t strips = (static_cast<uint64_t>(height) + rowsPerStrip - 1) / rowsPerStrip;
  if (TIFFNumberOfStrips(tif) != strips) return false;
  uint64_t* byteCounts = nullptr;
  if (!TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &byteCounts) || byteCounts == nullptr)
    return false;
  for (uint64_t s = 0; s < strips; ++s) {
    const uint64_t rows = std::min<uint64_t>(rowsPerStrip, height - s * rowsPerStrip);
    if (byteCounts[s] != rows * width) return false;
  }
  return true;
}

// Offset and length of one strip in the file.
using StripSpan = std::pair<uint64_t, uint64_t>;

// Adds the strips of the current directory to `spans`, their bytes to
// `claimed`, before the byte counts size the voxels and the strip buffer.
// 13002 when a strip reaches past the end of the file (a damaged file);
// 13004 once the stack's strips claim more bytes than the file has, for then
// two of them share bytes; 0 otherwise.
inline int AddStrips(TIFF* tif, std::vector<StripSpan>& spans, uint64_t& claimed) {
  uint64_t* offsets = nullptr;
  uint64_t* byteCounts = nullptr;
  if (!TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) || offsets == nullptr ||
      !TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &byteCounts) || byteCounts == nullptr)
    return 13002;
  const uint64_t length = TIFFGetSizeProc(tif)(TIFFClientdata(tif));
  const uint32_t strips = TIFFNumberOfStrips(tif);
  for (uint32_t s = 0; s < strips; ++s)
    if (offsets[s] > length || byteCounts[s] > length - offsets[s]) return 13002;
  // Each count is at most the file's length, and so is the sum before it is
  // added: the sum cannot wrap.
  for (uint32_t s = 0; s < strips; ++s) {
    claimed += byteCounts[s];
    if (claimed > length) return 13004;
    spans.emplace_back(offsets[s], byteCounts[s]);
  }
  return 0;
}

// No byte of the file lies in two strips, so no byte becomes two voxels.
inline bool StripsApart(std::vector<StripSpan>& spans) {
  std::sort(spans.begin(), spans.end());
  for (size_t i = 1; i < spans.size(); ++i)
    if (spans[i].first < spans[i - 1].first + spans[i - 1].second) return false;
  return true;
}

}  // namespace tvk_tiff_detail

template <class T>
int tvkDataCubeTIFFReader<T>::CheckDirectory(TIFF* tif, uint32_t width, uint32_t height) {
  uint16_t photometric = 0;
  uint16_t bitsPerSample = 0;
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
  if (photometric == PHOTOMETRIC_RGB || bitsPerSample != 8) return 13004;

  uint32_t w = 0;
  uint32_t h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  if (w != width || h != height) return 13003;

  // The raw strip bytes become voxels as they are: anything but one unsigned
  // byte per pixel, its highest bit first, in plain rows would be misread.
  uint16_t samplesPerPixel = 1;
  uint16_t compression = COMPRESSION_NONE;
  uint16_t sampleFormat = SAMPLEFORMAT_UINT;
  uint16_t fillOrder = FILLORDER_MSB2LSB;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
  TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
  if (samplesPerPixel != 1 || compression != COMPRESSION_NONE || sampleFormat != SAMPLEFORMAT_UINT ||
      fillOrder != FILLORDER_MSB2LSB || TIFFIsTiled(tif) || w == 0 || h == 0 ||
      !tvk_tiff_detail::StripTablesMatch(tif) || !tvk_tiff_detail::StripLayoutFits(tif, w, h))
    return 13004;
  return 0;
}

template <class T>
int tvkDataCubeTIFFReader<T>::ReadCube(const std::string& path) {
  // libtiff leaves no errno to rely on: the file is opened and its first
  // byte read here, so that the system itself tells a missing file, a
  // directory or a refused permission.
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    NoteFileError(path.c_str(), errno, FileAccess::kRead);
    return 13002;
  }
  unsigned char firstByte = 0;
  if (pread(fd, &firstByte, 1, 0) < 0) {
    NoteFileError(path.c_str(), errno, FileAccess::kRead);
    close(fd);
    return 13002;
  }
  tvk_tiff_detail::Reports reports;
  TIFF* tif = tvk_tiff_detail::OpenForReading(fd, path, reports);
  if (tif == nullptr) {
    close(fd);
    return 13002;
  }

  uint16_t photometric = 0;
  uint16_t bitsPerSample = 0;
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
  if (photometric == PHOTOMETRIC_RGB || bitsPerSample != 8) {
    TIFFClose(tif);
    return 13004;
  }

  uint32_t width = 0;
  uint32_t height = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);

  // Every slice is checked before anything is allocated.
  const tdir_t first = TIFFCurrentDirectory(tif);
  int64_t slices = 0;
  std::vector<tvk_tiff_detail::StripSpan> strips;
  uint64_t claimed = 0;
  for (;;) {
    int code = CheckDirectory(tif, width, height);
    if (code == 0) code = tvk_tiff_detail::AddStrips(tif, strips, claimed);
    // A page libtiff had to repair may be read from the wrong bytes.
    if (code == 0 && reports.damage > 0) code = 13004;
    if (code != 0) {
      TIFFClose(tif);
      return code;
    }
    ++slices;
    if (TIFFLastDirectory(tif)) break;
    // A further directory is announced but cannot be read: a damaged stack,
    // not a shorter one.
    if (!TIFFReadDirectory(tif)) {
      TIFFClose(tif);
      return 13002;
    }
  }
  // Strips that share bytes would make a stack larger than its file.
  if (!tvk_tiff_detail::StripsApart(strips)) {
    TIFFClose(tif);
    return 13004;
  }
  std::vector<tvk_tiff_detail::StripSpan>().swap(strips);
  if (!TIFFSetDirectory(tif, first)) {
    TIFFClose(tif);
    return 13002;
  }

  char* software = nullptr;
  char* description = nullptr;
  TIFFGetField(tif, TIFFTAG_SOFTWARE, &software);
  const bool ours = software != nullptr && std::string(software) == "TovIK" &&
                    TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description) && description != nullptr;
  int result = 0;
  if (!ours || !ParseDescription(description)) {
    SetUnitSpacings();
    result = 13001;
  }

  std::cout << "here I am3!!\n";
  std::cout.flush();

  const int64_t sliceVoxels = static_cast<int64_t>(width) * height;
  const int64_t total = sliceVoxels * slices;
  T* voxels = total <= std::numeric_limits<int>::max()
                  ? new (std::nothrow) T[static_cast<size_t>(total)]
                  : nullptr;
  if (voxels == nullptr) {
    TIFFClose(tif);
    return 13002;
  }

  uint32_t rowsPerStrip = 0;
  std::vector<unsigned char> strip;
  T* out = voxels;
  bool ok = true;
  for (int64_t d = 0; d < slices && ok; ++d) {
    if (d > 0 && !TIFFReadDirectory(tif)) {
      ok = false;
      break;
    }
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (rowsPerStrip == 0 || rowsPerStrip > height) rowsPerStrip = height;
    const uint32_t strips = TIFFNumberOfStrips(tif);
    for (uint32_t s = 0; s < strips; ++s) {
      const uint32_t rows = std::min<uint32_t>(rowsPerStrip, height - s * rowsPerStrip);
      const tmsize_t bytes = static_cast<tmsize_t>(rows) * width;
      if (strip.size() < static_cast<size_t>(bytes)) strip.resize(static_cast<size_t>(bytes));
      if (TIFFReadRawStrip(tif, s, strip.data(), bytes) != bytes) {
        ok = false;
        break;
      }
      for (tmsize_t i = 0; i < bytes; ++i) out[i] = static_cast<T>(strip[i] / 255.0f);
      out += bytes;
    }
  }
  TIFFClose(tif);
  if (!ok) {
    delete[] voxels;
    return 13002;
  }

  x.size = static_cast<int>(width);
  y.size = static_cast<int>(height);
  z.size = static_cast<int>(slices);
  data = voxels;
  return result;
}

template <class T>
int tvkDataCubeTIFFReader<T>::WriteCube(const std::string& path) {
  const int w = x.size;
  const int h = y.size;
  const int n = z.size;
  // A stack without a slice or a row is no TIFF file at all.
  if (w < 1 || h < 1 || n < 1 || data == nullptr) return 13004;

  const int64_t total = static_cast<int64_t>(w) * h * n;
  T min = data[0];
  T max = data[0];
  for (int64_t i = 0; i < total; ++i) {
    if (data[i] < min) min = data[i];
    if (data[i] > max) max = data[i];
  }

  int rows = static_cast<int>(std::ceil(8192.0 / w));
  int fullStrips = static_cast<int>(std::floor(h / rows));
  int rest = 0;
  if (fullStrips > 0) {
    rest = h % (rows * fullStrips);
  } else {
    fullStrips = 1;
    rows = h;
  }

  std::vector<uint16_t> colorMap(256);
  for (int i = 0; i < 256; ++i) colorMap[i] = static_cast<uint16_t>(i * 256);

  ReplacingFile out(path.c_str());
  errno = 0;
  TIFF* tif = out.Path() != nullptr ? TIFFOpen(out.Path(), "w") : nullptr;
  if (tif == nullptr) {
    out.NoteFailure(errno);  // 0 without a path: the reason no temporary was made
    return 13002;
  }
  const std::string description = GetDescriptionString();

  // All voxels equal have no range to stretch: they become byte 0.
  const float range = static_cast<float>(max - min);
  std::vector<unsigned char> strip(static_cast<size_t>(w) * rows);
  const T* in = data;
  auto fill = [&](tmsize_t bytes) {
    for (tmsize_t i = 0; i < bytes; ++i) {
      const float g = range > 0 ? static_cast<float>(in[i] - min) / range * 255 : 0.0f;
      strip[i] = g >= 0 ? (g < 255 ? static_cast<unsigned char>(static_cast<int>(g)) : 255) : 0;
    }
    in += bytes;
  };

  // Each write below that fails leaves errno as the system set it.
  errno = 0;
  bool ok = true;
  for (int slice = 0; slice < n && ok; ++slice) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(h));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(rows));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
    TIFFSetField(tif, TIFFTAG_SOFTWARE, "TovIK");
    TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, description.c_str());
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<double>(static_cast<float>(1000 / x.gridSpacing)));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<double>(static_cast<float>(1000 / y.gridSpacing)));
    TIFFSetField(tif, TIFFTAG_COLORMAP, colorMap.data(), colorMap.data(), colorMap.data());

    const tmsize_t fullBytes = static_cast<tmsize_t>(w) * rows;
    for (int s = 0; s < fullStrips && ok; ++s) {
      fill(fullBytes);
      ok = TIFFWriteRawStrip(tif, static_cast<uint32_t>(s), strip.data(), fullBytes) == fullBytes;
    }
    if (ok && rest > 0) {
      const tmsize_t restBytes = static_cast<tmsize_t>(w) * rest;
      fill(restBytes);
      ok = TIFFWriteRawStrip(tif, static_cast<uint32_t>(fullStrips), strip.data(), restBytes) ==
           restBytes;
    }
    if (ok) ok = TIFFWriteDirectory(tif) == 1;
  }
  // Closing writes what is still buffered; a failure there shows only in the
  // flush, so flush first.
  if (ok) ok = TIFFFlush(tif) == 1;
  if (!ok) out.NoteFailure(errno);
  TIFFClose(tif);
  return ok && out.Commit() == 0 ? 0 : 13002;
}

template <class T>
std::vector<std::string> tvkDataCubeTIFFReader<T>::split(const std::string& text,
                                                        const std::string& delimiter) {
  std::vector<std::string> pieces;
  ::split(pieces, text, delimiter);
  return pieces;
}

template <class T>
std::string tvkDataCubeTIFFReader<T>::GetDescriptionString() {
  std::ostringstream out;
  out << "<?xml version = \"1.0\" standalone = \"yes\"?>\n"
      << "<!DOCTYPE IMAGEDESCRIPTION[\n"
      << "<!ELEMENT DATACUBE (VERSION, DIMENSION+)>\n"
      << "<!ELEMENT VERSION (MAJOR, MINOR)>\n"
      << "<!ELEMENT MAJOR (#PCDATA)>\n"
      << "<!ELEMENT MINOR (#PCDATA)>\n"
      << "<!ELEMENT DIMENSION (LABEL,SIZE,GRIDSPACEING)>\n"
      << "<!ELEMENT LABEL (#PCDATA)>\n"
      << "<!ELEMENT SIZE (#PCDATA)>\n"
      << "<!ELEMENT GRIDSPACEING (#PCDATA)>\n"
      << "]>\n"
      << "<IMAGEDESCRIPTION>\n"
      << "   <VERSION>\n"
      << "       <MAJOR>0</MAJOR>\n"
      << "       <MINOR>1</MINOR>\n"
      << "   </VERSION>\n";
  for (const Axis* a : {&x, &y, &z}) {
    out << "   <DIMENSION> \n"
        << "       <LABEL>" << a->label << "</LABEL>\n"
        << "       <SIZE>" << a->size << "</SIZE>\n"
        << "       <GRIDSPACEING>" << a->gridSpacing << "</GRIDSPACEING>\n"
        << "   </DIMENSION>\n";
  }
  out << "</IMAGEDESCRIPTION>\n";
  return out.str();
}

template <class T>
void tvkDataCubeTIFFReader<T>::SetDescription(std::string text) {
  ParseDescription(text);
}

// Labels and spacings sit on fixed line numbers. A text that lacks one of
// those lines, its brackets or a number leaves the axes untouched and
// returns false.
template <class T>
bool tvkDataCubeTIFFReader<T>::ParseDescription(const std::string& text) {
  std::vector<std::string> pieces;
  try {
    pieces = split(text, "\n");
  } catch (const std::out_of_range&) {
    return false;
  }
  if (pieces.size() < 30) return false;
  std::string values[6];
  const int lines[6] = {17, 19, 22, 24, 27, 29};
  for (int i = 0; i < 6; ++i) {
    const std::string& piece = pieces[lines[i]];
    const std::string::size_type open = piece.find('>');
    const std::string::size_type close = piece.rfind('<');
    if (open == std::string::npos || close == std::string::npos || close <= open) return false;
    values[i] = piece.substr(open + 1, close - open - 1);
  }
  double spacings[3];
  for (int i = 0; i < 3; ++i) {
    const char* begin = values[2 * i + 1].c_str();
    char* end = nullptr;
    spacings[i] = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(spacings[i])) return false;
  }
  x.label = values[0];
  y.label = values[2];
  z.label = values[4];
  x.gridSpacing = spacings[0];
  y.gridSpacing = spacings[1];
  z.gridSpacing = spacings[2];
  return true;
}

template <class T>
void tvkDataCubeTIFFReader<T>::SetUnitSpacings() {
  for (Axis* a : {&x, &y, &z}) {
    a->gridSpacing = 1.0;
    a->label.clear();
  }
}
