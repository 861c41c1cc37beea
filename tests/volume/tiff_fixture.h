#pragma once

// Small TIFF stacks of many kinds, written with libtiff the way other image
// tools write them.

#include <cstdint>
#include <string>
#include <vector>

#include <tiffio.h>

#include "tests/support/run_program.h"

struct TiffPage {
  uint32_t width = 6;
  uint32_t height = 5;
  uint16_t bitsPerSample = 8;
  uint16_t samplesPerPixel = 1;
  uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  uint16_t compression = COMPRESSION_NONE;
  uint16_t sampleFormat = SAMPLEFORMAT_UINT;
  uint16_t fillOrder = FILLORDER_MSB2LSB;  // LSB2MSB: libtiff stores each byte's bits reversed
  uint32_t rowsPerStrip = 0;  // 0: the whole slice in one strip
  uint32_t tileSize = 0;      // > 0: tiles of this edge instead of strips
  bool extraTags = false;
  // != 0: one raw strip of width * height + rawStripDelta bytes.
  int rawStripDelta = 0;
  const char* software = nullptr;
  const char* description = nullptr;
};

// The description this system writes for axes of sizes 4, 3, 2 and spacings
// 0.25, 0.5, 2 under the given labels.
inline std::string FixtureDescription(const std::string& x, const std::string& y,
                                      const std::string& z) {
  return std::string(
      "<?xml version = \"1.0\" standalone = \"yes\"?>\n"
      "<!DOCTYPE IMAGEDESCRIPTION[\n"
      "<!ELEMENT DATACUBE (VERSION, DIMENSION+)>\n"
      "<!ELEMENT VERSION (MAJOR, MINOR)>\n"
      "<!ELEMENT MAJOR (#PCDATA)>\n"
      "<!ELEMENT MINOR (#PCDATA)>\n"
      "<!ELEMENT DIMENSION (LABEL,SIZE,GRIDSPACEING)>\n"
      "<!ELEMENT LABEL (#PCDATA)>\n"
      "<!ELEMENT SIZE (#PCDATA)>\n"
      "<!ELEMENT GRIDSPACEING (#PCDATA)>\n"
      "]>\n"
      "<IMAGEDESCRIPTION>\n"
      "   <VERSION>\n"
      "       <MAJOR>0</MAJOR>\n"
      "       <MINOR>1</MINOR>\n"
      "   </VERSION>\n"
      "   <DIMENSION> \n"
      "       <LABEL>" + x + "</LABEL>\n"
      "       <SIZE>4</SIZE>\n"
      "       <GRIDSPACEING>0.25</GRIDSPACEING>\n"
      "   </DIMENSION>\n"
      "   <DIMENSION> \n"
      "       <LABEL>" + y + "</LABEL>\n"
      "       <SIZE>3</SIZE>\n"
      "       <GRIDSPACEING>0.5</GRIDSPACEING>\n"
      "   </DIMENSION>\n"
      "   <DIMENSION> \n"
      "       <LABEL>" + z + "</LABEL>\n"
      "       <SIZE>2</SIZE>\n"
      "       <GRIDSPACEING>2</GRIDSPACEING>\n"
      "   </DIMENSION>\n"
      "</IMAGEDESCRIPTION>\n");
}

// The byte a fixture holds at (x, y) of page z.
inline unsigned char FixtureByte(uint32_t x, uint32_t y, uint32_t z) {
  return static_cast<unsigned char>((x * 7 + y * 13 + z * 31 + 3) % 256);
}

// mode as TIFFOpen takes it: "w", "wb" (big-endian), "w8" (BigTIFF), ...
inline bool WriteTiffStack(const std::string& path, const std::vector<TiffPage>& pages,
                           const char* mode = "w") {
  TIFF* tif = TIFFOpen(path.c_str(), mode);
  if (tif == nullptr) return false;
  bool ok = true;
  uint32_t z = 0;
  for (const TiffPage& p : pages) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bitsPerSample);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samplesPerPixel);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (p.sampleFormat != SAMPLEFORMAT_UINT) TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, p.sampleFormat);
    if (p.fillOrder != FILLORDER_MSB2LSB) TIFFSetField(tif, TIFFTAG_FILLORDER, p.fillOrder);
    if (p.samplesPerPixel == 2) {
      const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
      TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    std::vector<uint16_t> map(1u << p.bitsPerSample);
    if (p.photometric == PHOTOMETRIC_PALETTE) {
      for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint16_t>(65535 - i * 256);
      TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
    }
    if (p.extraTags) {
      TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
      TIFFSetField(tif, TIFFTAG_ARTIST, "lab");
      TIFFSetField(tif, TIFFTAG_DATETIME, "2024:05:01 12:00:00");
      TIFFSetField(tif, TIFFTAG_DOCUMENTNAME, "stack");
      TIFFSetField(tif, TIFFTAG_XRESOLUTION, 72.0);
      TIFFSetField(tif, TIFFTAG_YRESOLUTION, 72.0);
      TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
      TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(z),
                   static_cast<uint16_t>(pages.size()));
    }
    if (p.software != nullptr) TIFFSetField(tif, TIFFTAG_SOFTWARE, p.software);
    if (p.description != nullptr) TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, p.description);

    const size_t bytesPerPixel = static_cast<size_t>(p.samplesPerPixel) * p.bitsPerSample / 8;
    auto fillRows = [&](std::vector<unsigned char>& buf, uint32_t x0, uint32_t y0, uint32_t w,
                        uint32_t rows, uint32_t stride) {
      for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < w; ++c)
          for (size_t b = 0; b < bytesPerPixel; ++b)
            buf[(r * stride + c) * bytesPerPixel + b] = FixtureByte(x0 + c, y0 + r, z);
    };

    if (p.tileSize > 0) {
      TIFFSetField(tif, TIFFTAG_TILEWIDTH, p.tileSize);
      TIFFSetField(tif, TIFFTAG_TILELENGTH, p.tileSize);
      std::vector<unsigned char> tile(static_cast<size_t>(p.tileSize) * p.tileSize * bytesPerPixel);
      for (uint32_t ty = 0; ty < p.height; ty += p.tileSize)
        for (uint32_t tx = 0; tx < p.width; tx += p.tileSize) {
          fillRows(tile, tx, ty, p.tileSize, p.tileSize, p.tileSize);
          ok = ok && TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, tx, ty, 0, 0), tile.data(),
                                          static_cast<tmsize_t>(tile.size())) >= 0;
        }
    } else if (p.rawStripDelta != 0) {
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.height);
      std::vector<unsigned char> strip(static_cast<size_t>(p.width) * p.height * bytesPerPixel +
                                       p.rawStripDelta);
      ok = ok && TIFFWriteRawStrip(tif, 0, strip.data(), static_cast<tmsize_t>(strip.size())) >= 0;
    } else {
      const uint32_t rps = p.rowsPerStrip > 0 ? p.rowsPerStrip : p.height;
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rps);
      std::vector<unsigned char> strip(static_cast<size_t>(p.width) * rps * bytesPerPixel);
      for (uint32_t y0 = 0, s = 0; y0 < p.height; y0 += rps, ++s) {
        const uint32_t rows = p.height - y0 < rps ? p.height - y0 : rps;
        fillRows(strip, 0, y0, p.width, rows, p.width);
        ok = ok && TIFFWriteEncodedStrip(tif, s, strip.data(),
                                         static_cast<tmsize_t>(p.width * rows * bytesPerPixel)) >= 0;
      }
    }
    ok = ok && TIFFWriteDirectory(tif) == 1;
    ++z;
  }
  TIFFClose(tif);
  return ok;
}

// One directory entry of a little-endian classic TIFF.
struct TiffEntry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  uint32_t value = 0;  // the value itself when it fits in four bytes, else its offset
};

// Lets change(page, pages, entries) rewrite the directory entries of a
// little-endian classic TIFF, pages in file order, the way a damaged file or
// a careless writer leaves them. False when the file is no such TIFF.
template <class Change>
bool PatchTiffEntries(const std::string& path, Change change) {
  std::string b = ReadWholeFile(path);
  auto get = [&b](size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
  };
  auto put = [&b](size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  if (b.size() < 8 || b.compare(0, 4, std::string("II*\0", 4)) != 0) return false;
  std::vector<size_t> directories;
  for (size_t at = get(4, 4); at != 0; at = get(at + 2 + 12 * get(at, 2), 4)) {
    if (at + 2 > b.size() || at + 6 + 12 * get(at, 2) > b.size()) return false;
    directories.push_back(at);
  }
  for (size_t page = 0; page < directories.size(); ++page) {
    const size_t first = directories[page] + 2;
    std::vector<TiffEntry> entries(get(directories[page], 2));
    for (size_t e = 0; e < entries.size(); ++e) {
      const size_t at = first + 12 * e;
      entries[e] = {static_cast<uint16_t>(get(at, 2)), static_cast<uint16_t>(get(at + 2, 2)),
                    get(at + 4, 4), get(at + 8, 4)};
    }
    change(page, directories.size(), entries);
    for (size_t e = 0; e < entries.size(); ++e) {
      const size_t at = first + 12 * e;
      put(at, entries[e].tag, 2);
      put(at + 2, entries[e].type, 2);
      put(at + 4, entries[e].count, 4);
      put(at + 8, entries[e].value, 4);
    }
  }
  WriteWholeFile(path, b);
  return true;
}

// The entry of the tag, or null.
inline TiffEntry* FindTiffEntry(std::vector<TiffEntry>& entries, uint16_t tag) {
  for (TiffEntry& e : entries)
    if (e.tag == tag) return &e;
  return nullptr;
}

// A stack of pages whose strips all point at the first page's strip: the
// pages of a small file claim many times its bytes.
inline bool WriteSharedStrips(const std::string& path, const TiffPage& page, int pages) {
  uint32_t first = 0;
  return WriteTiffStack(path, std::vector<TiffPage>(pages, page)) &&
         PatchTiffEntries(path, [&first](size_t p, size_t, std::vector<TiffEntry>& entries) {
           TiffEntry* offsets = FindTiffEntry(entries, TIFFTAG_STRIPOFFSETS);
           if (offsets == nullptr) return;
           if (p == 0) first = offsets->value;
           offsets->value = first;
         });
}

// Rewrites the last page's entry of the tag as a table of 2^31 SHORT values:
// libtiff trims it to the strips the page has and reads their offsets from
// the halves of the old LONG values, without a warning.
inline bool TrimLastTable(const std::string& path, uint16_t tag) {
  return PatchTiffEntries(path, [tag](size_t page, size_t pages, std::vector<TiffEntry>& entries) {
    if (page + 1 != pages) return;
    TiffEntry* table = FindTiffEntry(entries, tag);
    if (table == nullptr) return;
    table->type = TIFF_SHORT;
    table->count = 1u << 31;
  });
}

// Beside a good stack dir/in.tif, the files other tools leave where a stack
// is expected: "plain" (text, no TIFF), "cut.tif" (in.tif cut in the
// middle), "mixed.tif" (slices of two sizes), "wide.tif" (16-bit samples),
// "shared.tif" (the strips of every page at the same bytes), "trimmed.tif"
// (the last page's StripOffsets damaged) and "fillorder.tif" (FillOrder 2:
// each byte's bits stored lowest first). False when one could not be
// written.
inline bool WriteDamagedStacks(const std::string& dir) {
  WriteWholeFile(dir + "/plain", "not a stack\n");
  const std::string whole = ReadWholeFile(dir + "/in.tif");
  if (whole.empty()) return false;
  WriteWholeFile(dir + "/cut.tif", whole.substr(0, whole.size() / 2));
  TiffPage small;
  TiffPage large;
  large.width = 9;
  TiffPage wide;
  wide.bitsPerSample = 16;
  TiffPage strips;  // strips of 8 bytes: one trimmed to offset 0 reaches no other
  strips.width = 4;
  strips.rowsPerStrip = 2;
  TiffPage reversed;
  reversed.fillOrder = FILLORDER_LSB2MSB;
  return WriteTiffStack(dir + "/mixed.tif", {small, large}) &&
         WriteTiffStack(dir + "/fillorder.tif", {reversed, reversed}) &&
         WriteTiffStack(dir + "/wide.tif", {wide, wide}) &&
         WriteSharedStrips(dir + "/shared.tif", small, 4) &&
         WriteTiffStack(dir + "/trimmed.tif", {strips, strips, strips}) &&
         TrimLastTable(dir + "/trimmed.tif", TIFFTAG_STRIPOFFSETS);
}
