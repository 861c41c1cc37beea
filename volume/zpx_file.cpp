/*
 * Loads one confocal stack into memory: three 256-byte records are decoded field by field,
 * checked, and then used to find and size the pixel block. Both readZPXFile forms build a name and
 * hand it to readNamedZPXFile, which opens the file, reads the records in file order, picks a
 * pixel reader by image type and closes the file again. The pixels stay with the object until the
 * next named read, closeZPXFile or the destructor. Field decoding goes through the global scratch
 * unions, so it is work for one thread at a time.
 */
#include "volume/zpx_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <vector>

#include "core/file_error.h"
#include "core/index_pattern.h"

TransformFloat transformFloat;
TransformLong transformLong;
TransformULong transformULong;
TransformUShort transformUShort;

namespace {

// Little-endian fields of a record, whatever the host's byte order.
uint32_t Bytes32(const unsigned char* b) {
  // Each byte is widened before its shift, since a top byte of 128 or more shifted by 24 would not
  // fit a signed int. Bytes 10 27 00 00 (hex) give 0x2710, which is 10000.
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

uint16_t UShortAt(const unsigned char* record, int offset) {
  transformUShort.value =
      static_cast<uint16_t>(record[offset] | static_cast<uint16_t>(record[offset + 1]) << 8);
  return transformUShort.value;
}

uint32_t ULongAt(const unsigned char* record, int offset) {
  transformULong.value = Bytes32(record + offset);
  return transformULong.value;
}

int32_t LongAt(const unsigned char* record, int offset) {
  const uint32_t u = Bytes32(record + offset);
  // Copies the bits instead of converting the number, so 0xFFFFFC18 comes out as -1000.
  std::memcpy(&transformLong.value, &u, 4);
  return transformLong.value;
}

float FloatAt(const unsigned char* record, int offset) {
  const uint32_t u = Bytes32(record + offset);
  std::memcpy(&transformFloat.value, &u, 4);
  return transformFloat.value;
}

// A null file or a record cut short counts as failure; the array reference fixes the buffer at 256
// bytes at compile time.
bool ReadRecord(FILE* f, unsigned char (&record)[256]) {
  return f != nullptr && std::fread(record, 1, 256, f) == 256;
}

}  // namespace

int ReadHeader(FILE* f, ConFocHeader* h) {
  unsigned char r[256];
  // The record is read whole before any field is stored, so a short file leaves h as it was.
  if (!ReadRecord(f, r)) return 1;
  h->fileId = UShortAt(r, 0);
  std::memcpy(h->name, r + 2, sizeof h->name);
  for (int i = 0; i < 3; ++i) h->values[i] = ULongAt(r, 64 + 4 * i);
  h->pixelPosition = ULongAt(r, 76);
  std::memcpy(h->rest, r + 80, sizeof h->rest);
  return 0;
}

int ReadACV(FILE* f, Acv* a) {
  unsigned char r[256];
  if (!ReadRecord(f, r)) return 1;
  for (int i = 0; i < 6; ++i) a->words[i] = ULongAt(r, 4 * i);
  a->rows = UShortAt(r, 24);
  a->pixelsPerRow = UShortAt(r, 26);
  for (int i = 0; i < 4; ++i) a->pairs[i] = UShortAt(r, 28 + 2 * i);
  a->slices = UShortAt(r, 36);
  a->imageType = UShortAt(r, 38);
  std::memcpy(a->bytes40, r + 40, sizeof a->bytes40);
  a->word56 = ULongAt(r, 56);
  a->float60 = FloatAt(r, 60);
  a->float64 = FloatAt(r, 64);
  // Read as signed because usable steps are zero or negative: -500 becomes a z spacing of 0.5.
  a->zStep = LongAt(r, 68);
  for (int i = 0; i < 7; ++i) a->words72[i] = ULongAt(r, 72 + 4 * i);
  std::memcpy(a->bytes100, r + 100, sizeof a->bytes100);
  return 0;
}

int ReadASV(FILE* f, Asv* a) {
  unsigned char r[256];
  if (!ReadRecord(f, r)) return 1;
  for (int i = 0; i < 8; ++i) a->pairs[i] = UShortAt(r, 2 * i);
  a->zoom = FloatAt(r, 16);
  std::memcpy(a->bytes20, r + 20, sizeof a->bytes20);
  for (int i = 0; i < 4; ++i) a->pairs56[i] = UShortAt(r, 56 + 2 * i);
  std::memcpy(a->bytes64, r + 64, sizeof a->bytes64);
  return 0;
}

ZPXFile::~ZPXFile() { closeZPXFile(); }

// A pattern that cannot be formatted returns before readNamedZPXFile runs, so pixels from an
// earlier read are still held then.
int ZPXFile::readZPXFile(const char* pattern, int number) {
  std::string name;
  if (!FormatIndexPattern(pattern, number, name)) {
    std::cout << "Filename:" << pattern << '\n';
    return 2001;
  }
  return readNamedZPXFile(name, 1, true);
}

int ZPXFile::readZPXFile(const char* pattern, int number, int channel) {
  std::string name;
  if (!FormatIndexPattern(pattern, number, name)) {
    std::cout << "Filename:" << pattern << '\n';
    return 2001;
  }
  return readNamedZPXFile(name, channel, false);
}

int ZPXFile::readNamedZPXFile(const std::string& name, int channel, bool printChannels) {
  closeZPXFile();
  fileName = name;
  file = std::fopen(fileName.c_str(), "rb");
  if (file == nullptr) {
    // Saved at once, because the calls before perror may change errno.
    const int error = errno;
    NoteFileError(fileName.c_str(), error, FileAccess::kRead);
    std::cout << "Filename:" << fileName << '\n';
    std::cout.flush();
    errno = error;  // for the system's own message
    std::perror("\nIO Message");
    return 2001;
  }
  int code = 0;
  // The order matters: each read starts where the one before ended, at bytes 0, 256 and 512, and
  // the first failure stops the chain.
  if (ReadHeader(file, &header) != 0 || ReadACV(file, &acv) != 0 || ReadASV(file, &asv) != 0) {
    NoteReadError(file, fileName.c_str(), errno);
    code = 2002;
  }
  if (code == 0) {
    if (printChannels) std::cout << "Num of chanells:" << acv.imageType << '\n';
    // An empty image would make the series' spacings infinite.
    if (SizeX() == 0 || SizeY() == 0) {
      code = 2002;
    } else if (!UsableSpacings()) {
      // A negative zoom or a z step above 0 would mirror the model; zero, a
      // denormal, infinity and NaN give no spacing to measure it in.
      std::cout << "Filename:" << fileName << '\n' << "Failed to read spaceing\n";
      code = 2002;
    } else if (acv.imageType == 1 || acv.imageType == 2) {
      if (ReadZPXData8bitOneChannel() != 0) code = 2002;
    } else if (acv.imageType == 3) {
      if (ReadZPXData8bitTwoChannel(channel) != 0) code = 2002;
    } else if (acv.imageType == 8) {
      std::cout << "16bit Images not yet implemented!";
      std::cout.flush();
      std::exit(1);
    } else {
      // No pixels of a type this reader does not know.
      code = 2002;
    }
  }
  // A series opens one file after the other: none stays open.
  std::fclose(file);
  // Cleared so that closeZPXFile does not close the same handle again.
  file = nullptr;
  // A failed read can leave a partly filled buffer, so it is dropped; the name and the records
  // decoded so far remain.
  if (code != 0) {
    delete[] pixels;
    pixels = nullptr;
  }
  return code;
}

// Resets both pointers after releasing them, so repeated calls do nothing more.
int ZPXFile::closeZPXFile() {
  if (file != nullptr) std::fclose(file);
  file = nullptr;
  delete[] pixels;
  pixels = nullptr;
  return 0;
}

bool ZPXFile::UsableSpacings() const {
  // The zoom is a float: a denormal one is normal once widened.
  if (!(asv.zoom > 0.0f) || !std::isnormal(asv.zoom)) return false;
  // With a width of 512 and a zoom of 2, the x spacing tested is 125 / 512 / 2, about 0.122.
  auto positiveNormal = [](double v) { return v > 0 && std::isnormal(v); };
  // The volume files refuse a negative spacing: the series' own would make
  // a volume file that the next program refuses.
  return positiveNormal(SpacingX()) && positiveNormal(SpacingY()) && SpacingZ() >= 0;
}

// The header's counts come from the file: they must describe bytes the file
// holds before they size an allocation.
bool ZPXFile::PixelsFitInFile(int64_t bytes) {
  // Moves the read position to the end of the file, so callers must seek before reading pixels.
  // For pixels at 768 and a 512x512x10 stack, the file needs at least 768 + 2621440 = 2622208
  // bytes.
  if (std::fseek(file, 0, SEEK_END) != 0) return false;
  const long length = std::ftell(file);
  if (length < 0) return false;
  return static_cast<int64_t>(header.pixelPosition) + bytes <= static_cast<int64_t>(length);
}

int ZPXFile::ReadZPXData8bitOneChannel() {
  std::cout << "Read one channel 8bit image\n";
  const int64_t n = PixelCount();
  if (!PixelsFitInFile(n)) return 1;
  delete[] pixels;
  // A stack of 0 slices gets one byte, so pixels is non-null after every successful read. A failed
  // allocation gives a null pointer here, not an exception.
  pixels = new (std::nothrow) unsigned char[n > 0 ? static_cast<size_t>(n) : 1];
  if (pixels == nullptr) return 1;
  if (std::fseek(file, static_cast<long>(header.pixelPosition), SEEK_SET) != 0) return 1;
  if (std::fread(pixels, 1, static_cast<size_t>(n), file) != static_cast<size_t>(n)) return 1;
  return std::ferror(file);
}

int ZPXFile::ReadZPXData8bitTwoChannel(int channel) {
  std::cout << "Read two channel 8bit image, read channel:" << channel << '\n';
  // Any other channel would select no byte of a pair.
  if (channel != 1 && channel != 2) return 1;
  const int64_t n = PixelCount();
  if (!PixelsFitInFile(2 * n)) return 1;
  delete[] pixels;
  pixels = new (std::nothrow) unsigned char[n > 0 ? static_cast<size_t>(n) : 1];
  if (pixels == nullptr) return 1;
  if (std::fseek(file, static_cast<long>(header.pixelPosition), SEEK_SET) != 0) return 1;
  // Pairs pass through a 64 KiB buffer, so the unwanted channel is never held in full. A chunk is
  // 32768 pairs: 40000 pixels take one chunk of 32768 and one of 7232.
  std::vector<unsigned char> pairs(1 << 16);
  const size_t pairsPerChunk = pairs.size() / 2;
  const int pick = channel - 1;
  for (int64_t done = 0; done < n;) {
    const size_t count = static_cast<size_t>(std::min<int64_t>(n - done, pairsPerChunk));
    if (std::fread(pairs.data(), 2, count, file) != count) return 1;
    // Channel 2 has pick 1, so the pixel at i = 3 comes from byte 7 of the chunk.
    for (size_t i = 0; i < count; ++i) pixels[done + i] = pairs[2 * i + pick];
    done += count;
  }
  return std::ferror(file);
}

int ZPXFile::ReadZPXData16bitOneChannel() {
  std::cout << "16bit Images not yet implemented!";
  std::cout.flush();
  std::exit(1);
}

// The sizes come from the last decoded record, so an object that has read nothing prints 0x0x0.
std::ostream& operator<<(std::ostream& os, const ZPXFile& f) {
  os << "Filename:" << f.fileName << '\n'
     << f.SizeX() << 'x' << f.SizeY() << 'x' << f.Slices() << '\n';
  return os;
}
