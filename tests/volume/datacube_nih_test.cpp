/*
 * Checks reading and writing of NIH volume files against bytes put together by hand, so that
 * reader and writer are each tested without the other. The helpers turn a Header and a voxel count
 * into file contents, and Read returns the result code together with what was printed. Several
 * failures share a code, so the tests also compare the printed text. After a refused read the cube
 * must hold no array, and after a failed write an earlier file must be unchanged.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/output_guard.h"
#include "tests/support/temp_dir.h"
#include "volume/datacube.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// This machine is little-endian: its build writes 1002 and warns on 1001.
const int32_t kOwnMagic = 1002;
const int32_t kOtherMagic = 1001;

// The defaults describe a good 2 x 3 x 4 volume, and each test changes only the field it is about.
// The members are written one by one, never as a whole struct: the first three end at byte 28, and
// a compiler that aligns doubles to 8 would pad there, while the file has no gap.
struct Header {
  int32_t magic = kOwnMagic;
  int32_t start[3] = {1, 2, 3};
  int32_t size[3] = {2, 3, 4};
  double spacing[3] = {0.5, 0.25, 2.0};
};

// The length is passed explicitly because the values contain zero bytes, which would end a C
// string.
std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

// A volume file made by hand: header, then voxels 0.5 * i for i = 0 .. count - 1.
std::string NihBytes(const Header& h, int64_t voxels) {
  std::string out =
      Bytes(&h.magic, 4) + Bytes(h.start, 12) + Bytes(h.size, 12) + Bytes(h.spacing, 24);
  for (int64_t i = 0; i < voxels; ++i) {
    const double v = 0.5 * static_cast<double>(i);
    out += Bytes(&v, 8);
  }
  return out;
}

// The stream is a temporary, so it is flushed and closed at the end of its statement and the file
// is complete before the path is returned.
std::string WriteFile(const std::string& leaf, const std::string& bytes) {
  const std::string path = TempPath(leaf);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Stream buffer iterators keep whitespace and zero bytes, which formatted reading would skip or
// split at. A file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ReadResult {
  int code;
  std::string printed;
};

ReadResult Read(DataCube& cube, const std::string& path) {
  CaptureStdout();
  // The code is stored first, so the reading is over before the capture is ended and its text
  // collected.
  const int code = cube.ReadFromNIH(path.c_str());
  return {code, GetCapturedStdout()};
}

// The reader lists start and size but not the spacing, so a spacing error shows only through its
// own message.
const char kGoodListing[] = "Read NIH file\nStart:1:1\n2:2\n3:3\n\nSize:1:2\n2:3\n3:4\n\n";

TEST(NihFile, WriteGivesHeaderAndDoubleVoxels) {
  DataCube c(3);
  c.size[1] = 2;
  c.size[2] = 3;
  c.size[3] = 4;
  c.start[1] = 1;
  c.start[2] = 2;
  c.start[3] = 3;
  c.spaceing[1] = 0.5;
  c.spaceing[2] = 0.25;
  c.spaceing[3] = 2.0;
  ASSERT_EQ(c.MallocCube(), 0);
  // Multiples of 0.5 are exact both as float and as double, so the files can be compared byte for
  // byte.
  for (int i = 0; i < 24; ++i) c(i) = 0.5f * static_cast<float>(i);
  const std::string path = TempPath("cube.nih");
  ASSERT_EQ(c.WriteToNIH(path.c_str()), 0);
  const std::string bytes = ReadFile(path);
  // The header takes 4 + 12 + 12 + 24 = 52 bytes and the 24 voxels 8 bytes each: 52 + 192 = 244.
  ASSERT_EQ(bytes.size(), 244u);
  EXPECT_EQ(bytes, NihBytes(Header(), 24));
}

TEST(NihFile, ReadBackGivesTheSameCube) {
  const std::string path = WriteFile("in.nih", NihBytes(Header(), 24));
  DataCube c(3);
  ReadResult r = Read(c, path);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.printed, kGoodListing);
  EXPECT_EQ(c.allocated, 1);
  EXPECT_EQ(c.start[3], 3);
  EXPECT_EQ(c.size[2], 3);
  EXPECT_EQ(c.spaceing[2], 0.25);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(c(i), 0.5f * static_cast<float>(i));

  // Written again, the file is the same bytes.
  const std::string again = TempPath("again.nih");
  ASSERT_EQ(c.WriteToNIH(again.c_str()), 0);
  EXPECT_EQ(ReadFile(again), ReadFile(path));
}

TEST(NihFile, ReadReplacesTheCubesVoxels) {
  const std::string path = WriteFile("in.nih", NihBytes(Header(), 24));
  DataCube c(3);
  // The cube starts with 125 voxels of its own. The first read must replace them with 24, and the
  // second must replace an array of equal size.
  c.size[1] = c.size[2] = c.size[3] = 5;
  ASSERT_EQ(c.MallocCube(), 0);
  ASSERT_EQ(Read(c, path).code, 0);
  ASSERT_EQ(Read(c, path).code, 0);
  EXPECT_EQ(c.NrOfElements(), 24);
  EXPECT_EQ(c(23), 11.5f);
}

TEST(NihFile, OtherPlatformsMagicWarnsAndReads) {
  Header h;
  h.magic = kOtherMagic;
  const std::string path = WriteFile("other.nih", NihBytes(h, 24));
  DataCube c(3);
  ReadResult r = Read(c, path);
  EXPECT_EQ(r.code, 0);
  // The warning comes between the first line and the listing, so the expected text skips that
  // first line in kGoodListing and puts it back in front.
  EXPECT_EQ(r.printed, std::string("Read NIH file\nWarning, this is not a linux nih file\n") +
                           (kGoodListing + std::strlen("Read NIH file\n")));
}

// Only the two builds' values are volume files: 52 zero bytes are not an
// empty volume.
TEST(NihFile, ForeignMagicIsRefused) {
  struct Case {
    const char* name;
    int32_t magic;
    int code;
  };
  const Case kCases[] = {{"own", kOwnMagic, 0},  {"other build", kOtherMagic, 0},
                         {"zero", 0, 1005},      {"one off", 1003, 1005},
                         {"negative", -1002, 1005}, {"swapped own", 0x03EA0000, 1005}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Header h;
    h.magic = c.magic;
    DataCube cube(3);
    const ReadResult r = Read(cube, WriteFile("magic.nih", NihBytes(h, 24)));
    EXPECT_EQ(r.code, c.code);
    if (c.code != 0) {
      EXPECT_EQ(r.printed, "Read NIH file\nwrong magic number\n");
      EXPECT_EQ(cube.data, nullptr);
    }
  }
  DataCube cube(3);
  const ReadResult zeros = Read(cube, WriteFile("zeros.nih", std::string(52, '\0')));
  EXPECT_EQ(zeros.code, 1005);
  EXPECT_EQ(zeros.printed, "Read NIH file\nwrong magic number\n");
}

TEST(NihFile, DamagedHeadersGiveTheirCodes) {
  // Each case changes at most one size and sets the z spacing of the default header. The voxel
  // count is given separately, so that header and contents can disagree.
  struct Case {
    const char* name;
    int axis;  // size axis to change, 0 for none
    int32_t size;
    double spacing;  // for spacing z
    int64_t voxels;
    int code;
    const char* last_line;  // the line printed last, empty for success
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // With x set to 10000 the other axes stay 3 and 4, which makes 10000 * 12 voxels. With z set to
  // 0 no voxels are due, and the read succeeds with an empty cube.
  const Case kCases[] = {
      {"largest size accepted", 1, 10000, 1.0, 10000 * 12, 0, ""},
      {"size one too large", 1, 10001, 1.0, 0, 1005, "Failed to read size, size too big\n"},
      {"negative size", 2, -1, 1.0, 0, 1005, "Failed to read size, size too big\n"},
      {"zero spacing accepted", 0, 0, 0.0, 24, 0, ""},
      {"negative spacing", 0, 0, -0.5, 24, 1005, "Failed to read spaceing\n"},
      {"NaN spacing", 0, 0, nan, 24, 1005, "Failed to read spaceing\n"},
      {"infinite spacing", 0, 0, inf, 24, 1005, "Failed to read spaceing\n"},
      {"voxels missing", 0, 0, 1.0, 23, 1006, "DataMissing\n"},
      {"no voxels at all", 0, 0, 1.0, 0, 1006, "DataMissing\n"},
      {"empty cube", 3, 0, 1.0, 0, 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Header h;
    // Axes count from 1 as in DataCube, while the header array counts from 0.
    if (c.axis > 0) h.size[c.axis - 1] = c.size;
    h.spacing[2] = c.spacing;
    const std::string path = WriteFile("damaged.nih", NihBytes(h, c.voxels));
    DataCube cube(3);
    ReadResult r = Read(cube, path);
    EXPECT_EQ(r.code, c.code);
    const std::string last = c.last_line;
    if (!last.empty()) {
      // Without this check a shorter text would make the unsigned subtraction below wrap around
      // and substr throw.
      ASSERT_GE(r.printed.size(), last.size());
      EXPECT_EQ(r.printed.substr(r.printed.size() - last.size()), last);
      // Nothing is allocated for a file that cannot hold its voxels.
      EXPECT_EQ(cube.data, nullptr);
      EXPECT_EQ(cube.allocated, 0);
    } else {
      EXPECT_EQ(cube.allocated, 1);
    }
  }
}

TEST(NihFile, SizesBeyondTheFileAreRefusedBeforeAllocating) {
  // 10000^3 voxels would be 8 TB; the file holds a handful.
  Header h;
  h.size[0] = h.size[1] = h.size[2] = 10000;
  const std::string path = WriteFile("huge.nih", NihBytes(h, 3));
  DataCube c(3);
  ReadResult r = Read(c, path);
  EXPECT_EQ(r.code, 1006);
  // The listing is expected in full: start and size are printed before the file's length is
  // compared with them.
  EXPECT_EQ(r.printed,
            "Read NIH file\nStart:1:1\n2:2\n3:3\n\nSize:1:10000\n2:10000\n3:10000\n\n"
            "DataMissing\n");
  EXPECT_EQ(c.data, nullptr);
  // The header values read so far stay.
  EXPECT_EQ(c.size[3], 10000);
  EXPECT_EQ(c.spaceing[3], 2.0);
}

// A pipe has no length to check the header against: only the voxels that
// arrive may be held, and a short stream leaves no array behind.
TEST(NihFile, PipedFilesAreReadWithoutTrustingTheHeader) {
  // 10000 * 10000 * 20 is 2,000,000,000, just below the int limit of 2,147,483,647. The count
  // itself is therefore valid, and the refusal has to come from the voxels that never arrive.
  Header huge;
  huge.size[0] = huge.size[1] = 10000;
  huge.size[2] = 20;  // 8 GB of floats, announced by a 52-byte header
  struct Case {
    const char* name;
    Header header;
    int64_t voxels;
    int code;
  };
  const Case kCases[] = {
      {"whole cube", Header(), 24, 0},
      {"ends inside the voxels", Header(), 5, 1006},
      {"announces far more than it holds", huge, 3, 1006},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = TempPath("pipe.nih");
    // mkfifo fails if the name is taken, so anything left there is removed first.
    unlink(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const std::string bytes = NihBytes(c.header, c.voxels);
    // Opening a pipe for writing blocks until a reader opens it, so the writer needs its own
    // thread. It holds path and bytes by reference and must be joined before they go out of scope.
    std::thread writer([&path, &bytes] { std::ofstream(path, std::ios::binary) << bytes; });
    DataCube cube(3);
    ReadResult r = Read(cube, path);
    writer.join();
    EXPECT_EQ(r.code, c.code);
    if (c.code == 0) {
      EXPECT_EQ(r.printed, kGoodListing);
      EXPECT_EQ(cube.allocated, 1);
      for (int i = 0; i < 24; ++i) EXPECT_EQ(cube(i), 0.5f * static_cast<float>(i));
    } else {
      // "DataMissing" and its newline are 12 characters.
      EXPECT_EQ(r.printed.substr(r.printed.size() - 12), "DataMissing\n");
      EXPECT_EQ(cube.data, nullptr);
      EXPECT_EQ(cube.allocated, 0);
    }
    unlink(path.c_str());
  }
}

TEST(NihFile, VoxelCountBeyondIntIsRefused) {
  // 10000 x 10000 x 22 voxels do not fit an int count; a sparse file long
  // enough for them gets past the length check to the allocation.
  Header h;
  h.size[0] = h.size[1] = 10000;
  h.size[2] = 22;
  const std::string path = WriteFile("sparse.nih", NihBytes(h, 0));
  // The file grows to 52 + 17,600,000,000 bytes without the voxels being written. The 8LL makes
  // the product 64 bits wide; in int it would overflow.
  ASSERT_EQ(truncate(path.c_str(), 52 + 8LL * 10000 * 10000 * 22), 0);
  DataCube c(3);
  ReadResult r = Read(c, path);
  // Here the code is the allocation's 1003, not the 1006 of a file that is too short.
  EXPECT_EQ(r.code, 1003);
  const std::string last = "No Memory left! Quit!\n";
  ASSERT_GE(r.printed.size(), last.size());
  EXPECT_EQ(r.printed.substr(r.printed.size() - last.size()), last);
  EXPECT_EQ(c.data, nullptr);
  EXPECT_EQ(c.allocated, 0);
  unlink(path.c_str());
}

TEST(NihFile, TruncatedHeadersGiveNoNihFile) {
  const std::string full = NihBytes(Header(), 0);
  struct Case {
    size_t length;
    const char* last_line;
  };
  // The fields end at bytes 4, 16, 28 and 52. Each pair of lengths holds nothing of the next
  // field, then all of it but one byte: 4 and 15 both stop inside start.
  const Case kCases[] = {
      {0, "wrong magic number\n"},       {3, "wrong magic number\n"},
      {4, "Failed to read start\n"},     {15, "Failed to read start\n"},
      {16, "Failed to read size\n"},     {27, "Failed to read size\n"},
      {28, "Failed to read spaceing\n"}, {51, "Failed to read spaceing\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.length);
    const std::string path = WriteFile("short.nih", full.substr(0, c.length));
    DataCube cube(3);
    ReadResult r = Read(cube, path);
    EXPECT_EQ(r.code, 1005);
    const std::string last = c.last_line;
    ASSERT_GE(r.printed.size(), last.size());
    EXPECT_EQ(r.printed.substr(r.printed.size() - last.size()), last);
    EXPECT_EQ(cube.data, nullptr);
  }
}

TEST(NihFile, MissingFileCannotBeRead) {
  DataCube c(3);
  // A file that cannot be opened gives 1004, which keeps it apart from the 1005 of an opened file
  // with a bad header.
  ReadResult r = Read(c, TempPath("absent.nih"));
  EXPECT_EQ(r.code, 1004);
  EXPECT_EQ(r.printed, "Read NIH file\nCant open file\n");
  // A directory opens but holds no header.
  EXPECT_EQ(Read(c, TestDir()).code, 1005);
}

TEST(NihFile, FailedWriteKeepsTheEarlierFile) {
  DataCube small(3);
  small.size[1] = small.size[2] = small.size[3] = 2;
  ASSERT_EQ(small.MallocCube(), 0);
  DataCube big(3);
  big.size[1] = big.size[2] = big.size[3] = 20;
  ASSERT_EQ(big.MallocCube(), 0);
  const std::string dir = TestDir();
  const std::string path = dir + "/model.nih";
  ASSERT_EQ(small.WriteToNIH(path.c_str()), 0);
  const std::string before = ReadFile(path);
  {
    // The small file needs 52 + 8 * 8 = 116 bytes, the big one 52 + 8000 * 8 = 64052, so only the
    // big one runs into the limit. The block ends the limit before the files are examined.
    FileSizeLimit limit(4096);
    EXPECT_EQ(big.WriteToNIH(path.c_str()), 1007);
  }
  EXPECT_EQ(ReadFile(path), before);
  // The directory must hold the model alone, so a failed write may not leave a temporary file
  // behind.
  EXPECT_EQ(DirectoryEntries(dir), std::vector<std::string>{"model.nih"});
}

TEST(NihFile, FailedWritesAreReported) {
  DataCube c(3);
  // 64 * 64 * 64 voxels take about 2 MB, more than a stream usually buffers, so the device's
  // refusal shows while voxels are still being written.
  c.size[1] = 64;
  c.size[2] = 64;
  c.size[3] = 64;
  ASSERT_EQ(c.MallocCube(), 0);
  const std::string full = TempPath("full.nih");
  // /dev/full can be opened, but writing to it fails as on a full disk. The other path fails at
  // opening, because its directory does not exist.
  ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
  const std::string kPaths[] = {TempPath("no/such/dir/out.nih"), full};
  for (const std::string& path : kPaths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(c.WriteToNIH(path.c_str()), 1007);
  }
  // A small cube still fits the stream buffer; the failure shows on closing.
  DataCube tiny(3);
  tiny.size[1] = tiny.size[2] = tiny.size[3] = 1;
  ASSERT_EQ(tiny.MallocCube(), 0);
  EXPECT_EQ(tiny.WriteToNIH(full.c_str()), 1007);
}

}  // namespace
