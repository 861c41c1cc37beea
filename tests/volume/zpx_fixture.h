#pragma once

// zpx confocal files written byte by byte, little-endian, as the microscope
// software lays them out.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

struct ZpxLayout {
  uint16_t x = 8;
  uint16_t y = 4;
  uint16_t slices = 2;
  uint16_t type = 1;
  int32_t zStep = -500;
  float zoom = 1.0f;
  uint32_t pixelPosition = 800;  // a gap after the records
  int64_t pixelBytes = -1;       // -1: all that x, y, slices and type need
  int seed = 0;                  // varies the pixel bytes between files
  int64_t fileLength = -1;       // >= 0: the file is cut to this length
};

// Byte i of the pixel data.
inline unsigned char ZpxByte(int64_t i, int seed) {
  return static_cast<unsigned char>((i * 5 + seed * 17 + 1) % 251);
}

inline void PutLE(std::vector<unsigned char>& b, size_t at, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

inline void WriteZpx(const std::string& path, const ZpxLayout& s) {
  std::vector<unsigned char> b(768, 0);
  PutLE(b, 76, s.pixelPosition, 4);
  PutLE(b, 256 + 24, s.y, 2);
  PutLE(b, 256 + 26, s.x, 2);
  PutLE(b, 256 + 36, s.slices, 2);
  PutLE(b, 256 + 38, s.type, 2);
  PutLE(b, 256 + 68, static_cast<uint32_t>(s.zStep), 4);
  uint32_t zoom;
  std::memcpy(&zoom, &s.zoom, 4);
  PutLE(b, 512 + 16, zoom, 4);
  if (b.size() < s.pixelPosition) b.resize(s.pixelPosition, 0xEE);  // a gap of other bytes
  b.resize(s.pixelPosition);
  const int64_t perPixel = s.type == 3 ? 2 : 1;
  const int64_t n = s.pixelBytes >= 0 ? s.pixelBytes
                                      : static_cast<int64_t>(s.x) * s.y * s.slices * perPixel;
  for (int64_t i = 0; i < n; ++i) b.push_back(ZpxByte(i, s.seed));
  if (s.fileLength >= 0) b.resize(static_cast<size_t>(s.fileLength));
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                              static_cast<std::streamsize>(b.size()));
}
