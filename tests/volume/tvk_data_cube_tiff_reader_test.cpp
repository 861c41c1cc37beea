/*
 * Writes small TIFF stacks with the fixture helpers, reads them through
 * tvkDataCubeTIFFReader<float>, and checks the result code together with the state left in the
 * reader. A stack that reads gives 0 when its description supplied the spacings and 13001 when
 * unit spacings stand in. A refused one gives 13002 (cannot be opened, or strips beyond the file's
 * end), 13003 (page sizes differ) or 13004 (a layout or strip table that is not accepted), with
 * data still null. Tests of damage first write a good stack and then patch its directory entries,
 * so the damage is the one difference. Tests about memory run the read in a forked child, whose
 * use can be measured or limited apart from the test process.
 */
#include "volume/tvk_data_cube_tiff_reader.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/volume/tiff_fixture.h"

namespace {

using Reader = tvkDataCubeTIFFReader<float>;

// Pages that differ only in the bytes stored: WriteTiffStack feeds the page index z into
// FixtureByte.
std::vector<TiffPage> Pages(const TiffPage& page, int n) { return std::vector<TiffPage>(n, page); }

// The description this system writes for the fixture axes.
const std::string kDescription = FixtureDescription("x", "y", "z");

TEST(TiffDescription, WritesTheFixedLineLayout) {
  Reader reader;
  // The fields are, in order, spacing, size and label, while the text puts the label first and the
  // spacing last.
  reader.x = {0.25, 4, "x"};
  reader.y = {0.5, 3, "y"};
  reader.z = {2.0, 2, "z"};
  EXPECT_EQ(reader.GetDescriptionString(), kDescription);
}

TEST(TiffDescription, SpacingPrintsWithSixSignificantDigits) {
  Reader reader;
  // 0.1220703125 rounds to 0.122070 at six significant digits, and the trailing zero is dropped,
  // hence 0.12207 below. The empty label must still yield its line, because the text is read back
  // by line number.
  reader.x = {0.1220703125, 1, ""};
  const std::string text = reader.GetDescriptionString();
  EXPECT_NE(text.find("       <GRIDSPACEING>0.12207</GRIDSPACEING>\n"), std::string::npos);
  EXPECT_NE(text.find("       <LABEL></LABEL>\n"), std::string::npos);
}

TEST(TiffDescription, SetDescriptionReadsLabelsAndSpacingsByLineNumber) {
  Reader reader;
  reader.SetDescription(kDescription);
  EXPECT_EQ(reader.x.label, "x");
  EXPECT_EQ(reader.y.label, "y");
  EXPECT_EQ(reader.z.label, "z");
  EXPECT_DOUBLE_EQ(reader.x.gridSpacing, 0.25);
  EXPECT_DOUBLE_EQ(reader.y.gridSpacing, 0.5);
  EXPECT_DOUBLE_EQ(reader.z.gridSpacing, 2.0);
  // Sizes in the text are not read.
  EXPECT_EQ(reader.x.size, 0);
}

TEST(TiffDescription, MemberSplitKeepsEmptyPieces) {
  Reader reader;
  // The four newlines bound five pieces, but four are expected: the empty one before the first
  // newline is left out, while those in the middle and at the end stay.
  EXPECT_EQ(reader.split("\na\n\nb\n", "\n"), (std::vector<std::string>{"a", "", "b", ""}));
}

// Reads the stack and checks every voxel against the fixture's bytes.
void ExpectStackRead(Reader& reader, const std::vector<TiffPage>& pages) {
  // ASSERT_* leaves only this helper, not the calling test. Stopping here keeps the loop below
  // from indexing a null or wrongly sized array.
  ASSERT_NE(reader.data, nullptr);
  ASSERT_EQ(reader.x.size, static_cast<int>(pages[0].width));
  ASSERT_EQ(reader.y.size, static_cast<int>(pages[0].height));
  ASSERT_EQ(reader.z.size, static_cast<int>(pages.size()));
  // Mismatches are counted and reported once, so that a bad read does not print a failure for
  // every voxel.
  int wrong = 0;
  // The voxels lie with x fastest, then y, then z. The float comparison is exact: at (1, 0, 0) the
  // byte is 7 + 3 = 10 and the voxel must equal 10 / 255.0f.
  size_t i = 0;
  for (uint32_t z = 0; z < pages.size(); ++z)
    for (uint32_t y = 0; y < pages[0].height; ++y)
      for (uint32_t x = 0; x < pages[0].width; ++x, ++i)
        if (reader.data[i] != FixtureByte(x, y, z) / 255.0f) ++wrong;
  EXPECT_EQ(wrong, 0);
  // The array belongs to whoever called ReadCube, so it is freed here; the pointer is then cleared
  // so that the reader holds no dangling one.
  delete[] reader.data;
  reader.data = nullptr;
}

TEST(TiffRead, StacksOfOtherToolsReadExactlyWithUnitSpacings) {
  TiffPage oneStrip;
  TiffPage manyStrips;
  manyStrips.height = 7;
  manyStrips.rowsPerStrip = 3;  // strips of 3, 3 and 1 rows
  TiffPage rowStrips;
  rowStrips.rowsPerStrip = 1;
  TiffPage palette;
  // The colour map is not applied: the voxels are expected to be the stored indexes over 255.
  palette.photometric = PHOTOMETRIC_PALETTE;
  TiffPage minIsWhite;
  // No inversion is expected either; a stored 3 reads as 3 / 255 although this photometric makes
  // low values bright.
  minIsWhite.photometric = PHOTOMETRIC_MINISWHITE;
  TiffPage tagged;
  tagged.extraTags = true;
  tagged.software = "ImageJ";
  tagged.description = "ImageJ=1.53t\nimages=3\nslices=3\n";
  TiffPage oursWithoutText;
  // The software tag alone does not make the description count as present: this case too must end
  // in 13001 and unit spacings.
  oursWithoutText.software = "TovIK";
  TiffPage wide;
  // With rowsPerStrip left at 0, each page becomes a single strip of 9000 * 2 = 18000 bytes.
  wide.width = 9000;
  wide.height = 2;
  struct Case {
    const char* name;
    TiffPage page;
    int slices;
  };
  const Case kCases[] = {
      {"one strip", oneStrip, 3},          {"strips of three rows", manyStrips, 2},
      {"strip per row", rowStrips, 2},     {"palette", palette, 2},
      {"min is white", minIsWhite, 1},     {"extra tags and foreign text", tagged, 3},
      {"our software tag, no text", oursWithoutText, 2}, {"wider than a strip", wide, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = TempPath("stack.tif");
    const std::vector<TiffPage> pages = Pages(c.page, c.slices);
    ASSERT_TRUE(WriteTiffStack(path, pages));
    Reader reader;
    EXPECT_EQ(reader.ReadCube(path), 13001);
    EXPECT_EQ(reader.x.gridSpacing, 1.0);
    EXPECT_EQ(reader.y.gridSpacing, 1.0);
    EXPECT_EQ(reader.z.gridSpacing, 1.0);
    ExpectStackRead(reader, pages);
  }
}

// The strip tables are checked in the directory as the file holds it.
TEST(TiffRead, BigEndianAndBigTiffStacksReadExactly) {
  TiffPage page;
  page.height = 7;
  // Seven rows in strips of three give three strips a page, so the reader has whole tables to
  // decode in each byte order and offset width, not just single values.
  page.rowsPerStrip = 3;
  // The last mode combines the other two: a BigTIFF in big-endian order.
  for (const char* mode : {"wb", "w8", "wb8"}) {
    SCOPED_TRACE(mode);
    const std::string path = TempPath("order.tif");
    const std::vector<TiffPage> pages = Pages(page, 3);
    ASSERT_TRUE(WriteTiffStack(path, pages, mode));
    Reader reader;
    EXPECT_EQ(reader.ReadCube(path), 13001);
    ExpectStackRead(reader, pages);
  }
}

TEST(TiffRead, OurDescriptionGivesSpacingsAndLabels) {
  TiffPage page;
  // Width 4, height 3 and the two pages below agree with the sizes the description names.
  page.width = 4;
  page.height = 3;
  page.software = "TovIK";
  // WriteTiffStack receives a bare pointer, so the string must outlive the call; kDescription
  // lives as long as the program.
  page.description = kDescription.c_str();
  const std::string path = TempPath("ours.tif");
  const std::vector<TiffPage> pages = Pages(page, 2);
  ASSERT_TRUE(WriteTiffStack(path, pages));
  Reader reader;
  EXPECT_EQ(reader.ReadCube(path), 0);
  EXPECT_DOUBLE_EQ(reader.x.gridSpacing, 0.25);
  EXPECT_DOUBLE_EQ(reader.y.gridSpacing, 0.5);
  EXPECT_DOUBLE_EQ(reader.z.gridSpacing, 2.0);
  EXPECT_EQ(reader.z.label, "z");
  ExpectStackRead(reader, pages);
}

TEST(TiffRead, DamagedOrShortDescriptionFallsBackToUnitSpacings) {
  std::string noBrackets = kDescription;
  // The 14 characters replaced are the opening tag of the y axis, leaving "GRIDSPACEING
  // 0.5</GRIDSPACEING>", a line without its first pair of brackets.
  noBrackets.replace(noBrackets.find("<GRIDSPACEING>0.5"), 14, "GRIDSPACEING ");
  std::string notANumber = kDescription;
  // Only the z axis has a spacing of exactly 2, so this changes that line to ">two</GRIDSPACEING>"
  // and leaves x and y readable.
  notANumber.replace(notANumber.find(">2</GRIDSPACEING>"), 2, ">two");
  std::string shifted = std::string("<!-- comment -->\n") + kDescription;
  shifted.erase(shifted.find("<IMAGEDESCRIPTION>\n"), 19);
  std::string cut(kDescription);
  // The cut falls just before the z axis, so the x and y blocks remain complete.
  cut.resize(cut.find("   <DIMENSION> \n       <LABEL>z"));
  struct Case {
    const char* name;
    std::string description;
  };
  const Case kCases[] = {
      {"empty", ""},
      {"only newlines", "\n\n\n"},
      {"a few lines", "<?xml?>\n<IMAGEDESCRIPTION>\n</IMAGEDESCRIPTION>\n"},
      {"cut after two axes", cut},
      {"spacing line without brackets", noBrackets},
      {"spacing not a number", notANumber},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TiffPage page;
    page.software = "TovIK";
    page.description = c.description.c_str();
    const std::string path = TempPath("damaged.tif");
    const std::vector<TiffPage> pages = Pages(page, 2);
    ASSERT_TRUE(WriteTiffStack(path, pages));
    Reader reader;
    EXPECT_EQ(reader.ReadCube(path), 13001);
    EXPECT_EQ(reader.x.gridSpacing, 1.0);
    EXPECT_EQ(reader.y.gridSpacing, 1.0);
    EXPECT_EQ(reader.z.gridSpacing, 1.0);
    // A description is taken whole or not at all: in the case cut after two axes the x label is
    // intact, yet it must not show up in the reader.
    EXPECT_EQ(reader.x.label, "");
    ExpectStackRead(reader, pages);
  }
}

TEST(TiffRead, StacksThatCannotBeRepresentedAreRefusedOnAnyPage) {
  // Builds a page from the defaults with one change applied, so that each constant below differs
  // from plain only in what it names and in the size that layout needs.
  auto with = [](auto change) {
    TiffPage p;
    change(p);
    return p;
  };
  const TiffPage plain;
  const TiffPage lzw = with([](TiffPage& p) { p.compression = COMPRESSION_LZW; });
  const TiffPage deflate = with([](TiffPage& p) { p.compression = COMPRESSION_ADOBE_DEFLATE; });
  const TiffPage packBits = with([](TiffPage& p) { p.compression = COMPRESSION_PACKBITS; });
  const TiffPage jpeg = with([](TiffPage& p) {
    p.compression = COMPRESSION_JPEG;
    p.width = 16;
    p.height = 16;
  });
  const TiffPage tiled = with([](TiffPage& p) {
    p.width = 32;
    p.height = 32;
    // Tiles of 16 on a 32 x 32 page make a grid of two by two.
    p.tileSize = 16;
  });
  const TiffPage sixteenBit = with([](TiffPage& p) { p.bitsPerSample = 16; });
  const TiffPage rgb = with([](TiffPage& p) {
    p.photometric = PHOTOMETRIC_RGB;
    p.samplesPerPixel = 3;
  });
  const TiffPage greyAlpha = with([](TiffPage& p) { p.samplesPerPixel = 2; });
  const TiffPage signedBytes = with([](TiffPage& p) { p.sampleFormat = SAMPLEFORMAT_INT; });
  // The default page has 6 * 5 = 30 bytes of rows; its raw strip is written with 40.
  const TiffPage padded = with([](TiffPage& p) { p.rawStripDelta = 10; });
  const TiffPage bitsReversed = with([](TiffPage& p) { p.fillOrder = FILLORDER_LSB2MSB; });
  // The default page is 6 x 5, so these two miss it by one column and by one row.
  const TiffPage wider = with([](TiffPage& p) { p.width = 7; });
  const TiffPage higher = with([](TiffPage& p) { p.height = 4; });
  struct Case {
    const char* name;
    std::vector<TiffPage> pages;
    int expected;
  };
  // Bad pages also stand second or last, so checking the first page alone would not pass. In the
  // case with the tiled second page, the first is also 32 x 32; otherwise the size difference
  // could decide the result instead of the tiles.
  std::vector<Case> cases = {
      {"LZW", {lzw, lzw}, 13004},
      {"Deflate", {deflate}, 13004},
      {"PackBits", {packBits}, 13004},
      {"tiled", {tiled, tiled}, 13004},
      {"16 bit", {sixteenBit}, 13004},
      {"RGB", {rgb}, 13004},
      {"grey and alpha", {greyAlpha}, 13004},
      {"signed bytes", {signedBytes}, 13004},
      {"strip longer than its rows", {padded}, 13004},
      {"bits stored lowest first", {bitsReversed, bitsReversed}, 13004},
      {"last page's bits stored lowest first", {plain, plain, bitsReversed}, 13004},
      {"second page compressed", {plain, lzw, plain}, 13004},
      {"last page 16 bit", {plain, plain, sixteenBit}, 13004},
      {"second page tiled", {with([](TiffPage& p) { p.width = p.height = 32; }), tiled}, 13004},
      {"third page RGB", {plain, plain, rgb}, 13004},
      {"second page wider", {plain, wider}, 13003},
      {"last page lower", {plain, plain, higher}, 13003},
  };
  // JPEG is an optional part of libtiff; without it the fixture could not be written and the
  // ASSERT below would fail.
  if (TIFFIsCODECConfigured(COMPRESSION_JPEG)) cases.push_back({"JPEG", {jpeg}, 13004});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = TempPath("refused.tif");
    ASSERT_TRUE(WriteTiffStack(path, c.pages));
    Reader reader;
    EXPECT_EQ(reader.ReadCube(path), c.expected);
    // A refusal leaves nothing to free and no depth set, even when the pages before the bad one
    // were good.
    EXPECT_EQ(reader.data, nullptr);
    EXPECT_EQ(reader.z.size, 0);
  }
}

TEST(TiffRead, MissingOrForeignFileCannotBeOpened) {
  const std::string text = TempPath("notes.tif");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read.
  std::ofstream(text) << "not a TIFF file\n";
  for (const std::string& path : {TempPath("missing.tif"), text}) {
    SCOPED_TRACE(path);
    Reader reader;
    EXPECT_EQ(reader.ReadCube(path), 13002);
    EXPECT_EQ(reader.data, nullptr);
  }
}

// Points the first strip of a little-endian classic TIFF at the given offset.
bool MoveFirstStrip(const std::string& path, uint32_t offset) {
  // Opening with in and out but not trunc keeps the contents, so the entry can be changed in
  // place.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  unsigned char b[12];
  auto u16 = [&](int i) { return static_cast<uint32_t>(b[i] | b[i + 1] << 8); };
  auto u32 = [&](int i) { return u16(i) | u16(i + 2) << 16; };
  if (!f.read(reinterpret_cast<char*>(b), 8) || b[0] != 'I') return false;
  // Bytes 4 to 7 of the header hold the offset of the first directory.
  const uint32_t ifd = u32(4);
  f.seekg(ifd);
  if (!f.read(reinterpret_cast<char*>(b), 2)) return false;
  const uint32_t entries = u16(0);
  for (uint32_t e = 0; e < entries; ++e) {
    // A directory is a two-byte entry count followed by entries of 12 bytes: with the directory at
    // 8, entry 1 starts at 8 + 2 + 12 = 22.
    const std::streamoff at = ifd + 2 + 12 * e;
    f.seekg(at);
    if (!f.read(reinterpret_cast<char*>(b), 12)) return false;
    if (u16(0) == TIFFTAG_STRIPOFFSETS) {
      const unsigned char v[4] = {static_cast<unsigned char>(offset), static_cast<unsigned char>(offset >> 8),
                                  static_cast<unsigned char>(offset >> 16),
                                  static_cast<unsigned char>(offset >> 24)};
      // The value field starts at byte 8 of an entry. It holds the strip's offset itself only for
      // a page of one strip; with more strips it would be the position of the table. The seek is
      // also needed because a file stream must be repositioned between a read and a write.
      f.seekp(at + 8);
      f.write(reinterpret_cast<const char*>(v), 4);
      return static_cast<bool>(f);
    }
  }
  return false;
}

TEST(TiffRead, StripRunningPastTheFileEndIsAnError) {
  TiffPage page;
  page.width = 64;
  page.height = 64;
  const std::string path = TempPath("cut.tif");
  ASSERT_TRUE(WriteTiffStack(path, Pages(page, 1)));
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const uint32_t length = static_cast<uint32_t>(in.tellg());
  in.close();
  // The strip still claims 64 * 64 = 4096 bytes, but only 100 are left from its new offset to the
  // end of the file.
  ASSERT_TRUE(MoveFirstStrip(path, length - 100));
  Reader reader;
  EXPECT_EQ(reader.ReadCube(path), 13002);
  EXPECT_EQ(reader.data, nullptr);
}

// A little-endian classic TIFF of `pages` 8-bit grey pages whose strips of
// rowsPerStrip rows each claim exactly their rows' bytes, all pointing at
// offset 8; the file holds no pixel bytes of its own, and every page's
// directory points at the same strip tables.
void WriteEmptyStrips(const std::string& path, uint32_t width, uint32_t height,
                      uint32_t rowsPerStrip, int pages = 1) {
  // The last four bytes are the offset of the first directory, filled in once the strip tables
  // have been appended and its position is known.
  std::vector<unsigned char> b = {'I', 'I', 42, 0, 0, 0, 0, 0};
  auto put = [&b](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
  };
  // Rounds up, so a shorter last strip counts: 5 rows in strips of 2 make (5 + 1) / 2 = 3 strips.
  const uint32_t strips = (height + rowsPerStrip - 1) / rowsPerStrip;
  const uint32_t offsetsAt = static_cast<uint32_t>(b.size());
  for (uint32_t s = 0; s < strips; ++s) put(8, 4);
  const uint32_t countsAt = static_cast<uint32_t>(b.size());
  // The last strip claims only the rows that remain: 5 rows in strips of 2 give counts of 2, 2 and
  // 1 times the width.
  for (uint32_t s = 0; s < strips; ++s)
    put(std::min(rowsPerStrip, height - s * rowsPerStrip) * width, 4);
  struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
  };
  // The tags must ascend, as TIFF requires. A single LONG fits in the value field, so with one
  // strip the offset and count stand there directly; with more, the field points at the table
  // written above.
  const Entry entries[] = {
      {TIFFTAG_IMAGEWIDTH, TIFF_LONG, 1, width},
      {TIFFTAG_IMAGELENGTH, TIFF_LONG, 1, height},
      {TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 1, 8},
      {TIFFTAG_COMPRESSION, TIFF_SHORT, 1, COMPRESSION_NONE},
      {TIFFTAG_PHOTOMETRIC, TIFF_SHORT, 1, PHOTOMETRIC_MINISBLACK},
      {TIFFTAG_STRIPOFFSETS, TIFF_LONG, strips, strips == 1 ? 8 : offsetsAt},
      {TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 1, 1},
      {TIFFTAG_ROWSPERSTRIP, TIFF_LONG, 1, rowsPerStrip},
      {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, strips, strips == 1 ? width * height : countsAt},
  };
  const uint32_t entryCount = sizeof entries / sizeof entries[0];
  uint32_t ifd = static_cast<uint32_t>(b.size());
  for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<unsigned char>(ifd >> (8 * i));
  for (int page = 0; page < pages; ++page) {
    put(entryCount, 2);
    for (const Entry& e : entries) {
      put(e.tag, 2);
      put(e.type, 2);
      put(e.count, 4);
      put(e.value, 4);
    }
    // The next directory follows directly: 2 + 12 * 9 + 4 = 114 bytes further on. The last page
    // writes 0 instead, which ends the chain.
    ifd += 2 + 12 * entryCount + 4;
    put(page + 1 < pages ? ifd : 0, 4);
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

TEST(TiffRead, StripsClaimingBytesBeyondTheFileAreRefusedBeforeAnyAllocation) {
  // 800 MB per strip from a file of some hundred bytes: where memory is
  // short, sizing buffers by these counts ended the process.
  const std::string path = TempPath("claims.tif");
  // Two strips of 40000 * 20000 = 800,000,000 bytes each, claimed by a file of 8 + 16 + 114 = 138
  // bytes.
  WriteEmptyStrips(path, 40000, 40000, 20000);
  rusage before{};
  // The forked child starts out with this process's memory, so the parent's own peak is the
  // baseline for the child's.
  getrusage(RUSAGE_SELF, &before);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Reader reader;
    const int code = reader.ReadCube(path);
    // _exit ends the child at once, without running the exit handlers or flushing the buffers it
    // copied from the test process. The verdict travels in the exit code.
    _exit(code == 13002 && reader.data == nullptr ? 0 : 1);
  }
  int status = 0;
  rusage used{};
  // wait4 gives the usage of this one child, whereas RUSAGE_CHILDREN would mix in others waited
  // for earlier.
  ASSERT_EQ(wait4(child, &status, 0, &used), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Peak resident sizes in kilobytes: the reader must not touch a strip's worth.
  EXPECT_LT(used.ru_maxrss, before.ru_maxrss + 200 * 1024);
}

// Pages of 4 x 5 in strips of rowsPerStrip rows, changed by change. Strips
// of two rows hold 8 bytes: an offset trimmed to 0 reaches no other strip.
struct TableCase {
  const char* name;
  // 0 keeps the whole page in one strip, so its offset and byte count stand in the entry itself
  // and change can edit them there. With 2, the five rows make three strips of 8, 8 and 4 bytes,
  // and the entries point at tables.
  uint32_t rowsPerStrip;
  // Which pages it is applied to is up to the test: only the last one for damaged tables, every
  // page for harmless notices.
  std::function<void(std::vector<TiffEntry>&)> change;
};

TEST(TiffRead, PagesWithDamagedStripTablesAreRefused) {
  // Returns the change itself; the tag is captured by value because the returned function outlives
  // this call.
  auto trim = [](uint16_t tag) {
    return [tag](std::vector<TiffEntry>& entries) {
      FindTiffEntry(entries, tag)->type = TIFF_SHORT;
      FindTiffEntry(entries, tag)->count = 1u << 31;
    };
  };
  const TableCase cases[] = {
      // libtiff reads the offsets from other bytes and says nothing.
      {"offsets typed SHORT with 2^31 entries", 2, trim(TIFFTAG_STRIPOFFSETS)},
      {"byte counts typed SHORT with 2^31 entries", 2, trim(TIFFTAG_STRIPBYTECOUNTS)},
      // libtiff pads the table with a zero offset.
      {"one offset short", 2,
       [](std::vector<TiffEntry>& e) { FindTiffEntry(e, TIFFTAG_STRIPOFFSETS)->count = 2; }},
      // libtiff ignores the count and reckons one from the page's rows.
      {"a byte count too small for the page", 0,
       [](std::vector<TiffEntry>& e) { FindTiffEntry(e, TIFFTAG_STRIPBYTECOUNTS)->value = 1; }},
      {"no byte counts", 0,
       [](std::vector<TiffEntry>& e) { FindTiffEntry(e, TIFFTAG_STRIPBYTECOUNTS)->tag = 65000; }},
      // libtiff takes the first entry and drops the second without a word.
      // The second takes the place of SamplesPerPixel, whose default of 1
      // holds, so that the tags stay in their order.
      {"offsets given twice, the second one byte on", 0,
       [](std::vector<TiffEntry>& e) {
         const TiffEntry* offsets = FindTiffEntry(e, TIFFTAG_STRIPOFFSETS);
         TiffEntry* samples = FindTiffEntry(e, TIFFTAG_SAMPLESPERPIXEL);
         // Overwriting the neighbour keeps the order only if SamplesPerPixel directly follows
         // StripOffsets, so this is checked before the entry is lost.
         ASSERT_EQ(samples, offsets + 1);
         *samples = *offsets;
         // With one strip the value is the offset itself, so the duplicate names a strip starting
         // one byte later.
         ++samples->value;
       }},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.name);
    TiffPage page;
    page.width = 4;
    page.rowsPerStrip = c.rowsPerStrip;
    const std::string path = TempPath("tables.tif");
    ASSERT_TRUE(WriteTiffStack(path, Pages(page, 3)));
    // Reading the file before it is patched shows that the refusal below comes from the patch and
    // not from the page layout.
    Reader good;
    ASSERT_EQ(good.ReadCube(path), 13001);
    delete[] good.data;
    ASSERT_TRUE(PatchTiffEntries(path, [&c](size_t p, size_t pages, std::vector<TiffEntry>& e) {
      // Damaging the last page alone means that the pages before it are still good when the damage
      // is met.
      if (p + 1 == pages) c.change(e);
    }));
    Reader reader;
    EXPECT_EQ(reader.ReadCube(path), 13004);
    EXPECT_EQ(reader.data, nullptr);
    EXPECT_EQ(reader.z.size, 0);
  }
}

// Notices that do not touch the voxels: a tag libtiff does not know, as
// acquisition software writes them, and tags out of their order.
TEST(TiffRead, PrivateTagsAndTagsOutOfOrderAreNoDamage) {
  // Tag 65000 is above the tag it replaces at the end, so the order still holds and only the
  // unknown tag is tried; the exchange breaks only the order.
  const TableCase cases[] = {
      {"private tag", 2,
       [](std::vector<TiffEntry>& e) { e.back().tag = 65000; }},
      {"last two tags exchanged", 2,
       [](std::vector<TiffEntry>& e) { std::swap(e[e.size() - 2], e.back()); }},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.name);
    TiffPage page;
    page.width = 4;
    page.rowsPerStrip = c.rowsPerStrip;
    page.extraTags = true;  // the last tags are text: Artist, DateTime
    const std::vector<TiffPage> pages = Pages(page, 3);
    const std::string path = TempPath("notices.tif");
    ASSERT_TRUE(WriteTiffStack(path, pages));
    ASSERT_TRUE(PatchTiffEntries(
        path, [&c](size_t, size_t, std::vector<TiffEntry>& e) { c.change(e); }));
    Reader reader;
    EXPECT_EQ(reader.ReadCube(path), 13001);
    ExpectStackRead(reader, pages);
  }
}

TEST(TiffRead, StripsSharingBytesAreRefused) {
  struct Case {
    const char* name;
    int pages;
    // The offset of page p's strip from the first page's.
    std::function<uint32_t(size_t p, size_t pages)> shift;
  };
  // Default pages hold 30 bytes, so shifts of p * 30 lie end to end without overlap, and a shift
  // of 29 shares exactly one byte. Some shifted strips cover directory bytes, which does not
  // matter because only the refusal is checked.
  const Case cases[] = {
      {"every page at the first page's bytes", 3, [](size_t, size_t) { return 0u; }},
      {"the last page at the first page's bytes", 4,
       [](size_t p, size_t pages) { return p + 1 == pages ? 0u : static_cast<uint32_t>(p) * 30; }},
      {"the second page one byte into the first", 2,
       [](size_t p, size_t) { return static_cast<uint32_t>(p); }},
      // Pages of 30 bytes.
      {"the second page from the first page's last byte on", 2,
       [](size_t p, size_t) { return static_cast<uint32_t>(p) * 29; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = TempPath("shared.tif");
    ASSERT_TRUE(WriteTiffStack(path, Pages(TiffPage(), c.pages)));
    uint32_t first = 0;
    ASSERT_TRUE(PatchTiffEntries(path, [&](size_t p, size_t pages, std::vector<TiffEntry>& e) {
      TiffEntry* offset = FindTiffEntry(e, TIFFTAG_STRIPOFFSETS);
      // Pages arrive in file order, so first is set before any later page uses it.
      if (p == 0) first = offset->value;
      offset->value = first + c.shift(p, pages);
    }));
    Reader reader;
    EXPECT_EQ(reader.ReadCube(path), 13004);
    EXPECT_EQ(reader.data, nullptr);
  }
}

// Reads the stack in a child process whose address space has room bytes
// beyond what it holds already (unlimited where no limit can be set): a
// reader that sizes a buffer by what the file claims fails there.
testing::AssertionResult RefusedWithinAddressSpace(const std::string& path, rlim_t room) {
  // A lowered limit cannot simply be raised again, so it is set in a child and the test process
  // keeps its own.
  const pid_t child = fork();
  if (child < 0) return testing::AssertionFailure() << "no child process";
  if (child == 0) {
    if (kAddressSpaceCanBeLimited) {
      // The limit counts everything already mapped, so the current use is added; room is then what
      // the read itself may take.
      const rlim_t bytes = AddressSpaceInUse() + room;
      const rlimit limit = {bytes, bytes};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
    }
    Reader reader;
    int code = 0;
    try {
      code = reader.ReadCube(path);
    } catch (...) {
      // An allocation that fails under the limit throws; exit code 3 keeps that apart from a wrong
      // result (1) and a limit that could not be set (2).
      _exit(3);
    }
    _exit(code == 13004 && reader.data == nullptr ? 0 : 1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return testing::AssertionFailure() << "lost the child";
  if (!WIFEXITED(status))
    return testing::AssertionFailure() << "the read ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) != 0)
    return testing::AssertionFailure() << "the read ended with " << WEXITSTATUS(status)
                                       << " (1: not refused with 13004, 3: threw)";
  return testing::AssertionSuccess();
}

TEST(TiffRead, StripsSharingBytesAreRefusedBeforeTheVoxelsAreAllocated) {
  // 48 pages of 512 x 512 at the bytes of one: 48 MB of voxels from 12 MB.
  TiffPage page;
  // One page is 512 * 512 = 262,144 bytes, and its voxels take four times that as floats.
  page.width = page.height = 512;
  const std::string path = TempPath("claims.tif");
  // The pages are first written in full and only then redirected, so the file keeps all of its 12
  // MB. The 28 MB allowed below lie between that and the 48 MB of voxels.
  ASSERT_TRUE(WriteSharedStrips(path, page, 48));
  // Room for the mapped file, none for the voxels.
  EXPECT_TRUE(RefusedWithinAddressSpace(path, 28u << 20));
}

TEST(TiffRead, StripsClaimingTheFileManyTimesOverAreRefusedBeforeTheirSpansAreGathered) {
  // 3000 pages of 100 000 one-byte strips, all at the same byte, through one
  // pair of strip tables in a file of about 1 MB: the spans of the strips
  // up to the file's length take some 50 MB, those of all strips 4.8 GB.
  const std::string path = TempPath("claims.tif");
  // Tables of 2 * 400,000 bytes and 3000 directories of 114 bytes make 1,142,008 bytes with the
  // header, while the pages together claim 300 million strips.
  WriteEmptyStrips(path, 1, 100000, 1, 3000);
  // 128 MB leave room for the spans up to the file's length but not for those of all strips.
  EXPECT_TRUE(RefusedWithinAddressSpace(path, 128u << 20));
}

// Exchanges the strips of the first two pages, one strip each and of equal
// length, in the file and in their directories: the stack reads as before
// with its second page's strip first in the file.
bool ExchangeFirstTwoStrips(const std::string& path) {
  std::vector<uint32_t> offsets;
  uint32_t bytes = 0;
  // This first pass only collects: the entries go back unchanged. The count kept is that of the
  // last page, which is why the pages must be of equal length.
  if (!PatchTiffEntries(path, [&](size_t, size_t, std::vector<TiffEntry>& e) {
        offsets.push_back(FindTiffEntry(e, TIFFTAG_STRIPOFFSETS)->value);
        bytes = FindTiffEntry(e, TIFFTAG_STRIPBYTECOUNTS)->value;
      }))
    return false;
  // swap_ranges needs two ranges that do not overlap, so the first strip must end at or before the
  // start of the second.
  if (offsets.size() < 2 || offsets[0] + bytes > offsets[1]) return false;
  std::string file = ReadWholeFile(path);
  std::swap_ranges(file.begin() + offsets[0], file.begin() + offsets[0] + bytes,
                   file.begin() + offsets[1]);
  WriteWholeFile(path, file);
  return PatchTiffEntries(path, [&](size_t p, size_t, std::vector<TiffEntry>& e) {
    // 1 - p gives page 0 the second offset and page 1 the first; later pages keep theirs.
    if (p < 2) FindTiffEntry(e, TIFFTAG_STRIPOFFSETS)->value = offsets[1 - p];
  });
}

// Guards the check for shared bytes against taking page order for file order: the offsets go down
// from page 0 to page 1, yet no strips overlap.
TEST(TiffRead, StripsLyingInTheOtherOrderThanTheirPagesReadExactly) {
  const std::vector<TiffPage> pages = Pages(TiffPage(), 3);
  const std::string path = TempPath("order.tif");
  ASSERT_TRUE(WriteTiffStack(path, pages));
  ASSERT_TRUE(ExchangeFirstTwoStrips(path));
  Reader reader;
  EXPECT_EQ(reader.ReadCube(path), 13001);
  ExpectStackRead(reader, pages);
}

// 6 x 5 pages in PackBits whose rows, a run of three and a literal of three,
// encode to exactly their raw six bytes: only the compression tells them
// from plain rows.
TEST(TiffRead, PackBitsStackOfRawLengthIsRefused) {
  const std::string path = TempPath("packbits.tif");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  for (uint32_t z = 0; z < 2; ++z) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 6u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 5u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // One row per strip, so every row is encoded on its own and has a byte count of its own.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1u);
    for (uint32_t y = 0; y < 5; ++y) {
      // For y = 1, z = 0 the row is 10 10 10 11 12 13. PackBits stores the run as a header and one
      // value (2 bytes) and the literal as a header and three values (4 bytes), 6 in all.
      const unsigned char v = static_cast<unsigned char>(10 * y + z);
      unsigned char row[6] = {v, v, v, static_cast<unsigned char>(v + 1),
                              static_cast<unsigned char>(v + 2), static_cast<unsigned char>(v + 3)};
      ASSERT_GE(TIFFWriteEncodedStrip(tif, y, row, 6), 0);
    }
    ASSERT_EQ(TIFFWriteDirectory(tif), 1);
  }
  TIFFClose(tif);
  // Confirms that the encoder really produced six bytes a strip; with any other length the refusal
  // could come from the byte counts and would say nothing about the compression tag.
  tif = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  // The array belongs to libtiff and goes away with the handle, so it is compared before
  // TIFFClose.
  uint64_t* counts = nullptr;
  ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts));
  for (uint32_t s = 0; s < 5; ++s) ASSERT_EQ(counts[s], 6u) << "strip " << s;
  TIFFClose(tif);

  Reader reader;
  EXPECT_EQ(reader.ReadCube(path), 13004);
  EXPECT_EQ(reader.data, nullptr);
}

}  // namespace
