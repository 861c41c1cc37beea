#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

// Scratch for taking the little-endian fields of a zpx record out in host
// byte order.
union TransformFloat {
  unsigned char bytes[4];
  float value;
};
union TransformLong {
  unsigned char bytes[4];
  int32_t value;
};
union TransformULong {
  unsigned char bytes[4];
  uint32_t value;
};
union TransformUShort {
  unsigned char bytes[4];
  uint16_t value;
};
extern TransformFloat transformFloat;
extern TransformLong transformLong;
extern TransformULong transformULong;
extern TransformUShort transformUShort;

// The three 256-byte records at the start of a zpx file, in host byte order.
// Only the fields with names are used; the rest is carried as read.
struct ConFocHeader {
  uint16_t fileId;
  unsigned char name[62];
  uint32_t values[3];
  uint32_t pixelPosition;  // file offset of the first pixel byte
  unsigned char rest[176];
};

struct Acv {
  uint32_t words[6];
  uint16_t rows;          // y size
  uint16_t pixelsPerRow;  // x size
  uint16_t pairs[4];
  uint16_t slices;     // z size
  uint16_t imageType;  // 1, 2: one 8-bit channel; 3: two interleaved; 8: 16 bit
  unsigned char bytes40[16];
  uint32_t word56;
  float float60;
  float float64;
  int32_t zStep;  // z spacing is -zStep / 1000
  uint32_t words72[7];
  unsigned char bytes100[156];
};

struct Asv {
  uint16_t pairs[8];
  float zoom;
  unsigned char bytes20[36];
  uint16_t pairs56[4];
  unsigned char bytes64[192];
};

static_assert(sizeof(ConFocHeader) == 256 && sizeof(Acv) == 256 && sizeof(Asv) == 256,
              "zpx records are 256 bytes");

// Each reads one record from the current position: 0, or 1 when the file
// ends early.
int ReadHeader(FILE* f, ConFocHeader* header);
int ReadACV(FILE* f, Acv* acv);
int ReadASV(FILE* f, Asv* asv);

// One zpx confocal stack: records and the 8-bit pixels of one channel.
class ZPXFile {
 public:
  FILE* file = nullptr;
  std::string fileName;
  ConFocHeader header{};
  Acv acv{};
  Asv asv{};
  unsigned char* pixels = nullptr;  // x * y * slices bytes, owned

  ZPXFile() = default;
  ZPXFile(const ZPXFile&) = delete;
  ZPXFile& operator=(const ZPXFile&) = delete;
  ~ZPXFile();

  // The name is the pattern with number in its one integer field. Channel 1
  // of a two-channel file; this form prints the file's channel type.
  // 0, 2001 (no such file, or a pattern that is not a plain name with at most
  // one integer field), 2002 (records or pixels missing or not readable, a
  // zoom or spacing that is no positive normal number, or a z step above 0:
  // the file is named).
  int readZPXFile(const char* pattern, int number);
  int readZPXFile(const char* pattern, int number, int channel);
  // The same for a name taken as it is.
  int readNamedZPXFile(const std::string& name, int channel, bool printChannels);
  int closeZPXFile();

  int ReadZPXData8bitOneChannel();
  int ReadZPXData8bitTwoChannel(int channel);
  int ReadZPXData16bitOneChannel();

  int SizeX() const { return acv.pixelsPerRow; }
  int SizeY() const { return acv.rows; }
  int Slices() const { return acv.slices; }
  int64_t PixelCount() const { return static_cast<int64_t>(SizeX()) * SizeY() * Slices(); }
  // The series' spacings in x and y: the image is 125 units wide at zoom 1.
  double SpacingX() const { return 125.0 / SizeX() / asv.zoom; }
  double SpacingY() const { return 125.0 / SizeY() / asv.zoom; }
  // The z spacing is minus the z step / 1000; a step of 0 gives +0, the
  // spacing of 0 a volume file holds.
  double SpacingZ() const {
    return acv.zStep == 0 ? 0.0 : -static_cast<float>(acv.zStep) / 1000.0;
  }

 private:
  bool PixelsFitInFile(int64_t bytes);
  // The zoom and the x and y spacings made from it are positive normal
  // numbers, and the z spacing is one a volume file takes: 0 or above.
  bool UsableSpacings() const;
};

std::ostream& operator<<(std::ostream& os, const ZPXFile& f);
