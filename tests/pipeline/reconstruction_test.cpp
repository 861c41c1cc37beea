/*
 * Drives a Reconstruction through loading and the stages up to preprocessing, and pins down its
 * return codes, its state counter, its exact console texts and which volumes it owns. State 0
 * means that nothing is loaded, a load moves it to 1, and running through PreProcess brings it to
 * 7; a call made too early answers 10001. The tests first declare an InTestDir and then work with
 * relative file names, mostly on a small ramp volume written on the spot. Output is compared by
 * capturing stdout or stderr around a single call, so a changed message breaks a test even when
 * the behaviour stays the same.
 */
#include "pipeline/reconstruction.h"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstring>
#include <limits>
#include <sstream>
#include <utility>
#include <vector>
#include <memory>
#include <string>

#include "tests/pipeline/stages.h"
#include "tests/support/run_program.h"
#include "tests/support/synthetic_neuron.h"
#include "tests/support/temp_dir.h"
#include "tests/support/working_dir.h"
#include "volume/datacube.h"

namespace {

// A 6 x 5 x 4 volume with values 2 .. 6, so that loading has to rescale it.
std::string WriteRampVolume(const std::string& leaf) {
  // The 120 voxels run from 2 at i = 0 to 2 + 4 * 119 / 119 = 6 at the last one. The product with
  // 4.0f is formed first, so the division is done in float and not cut to an integer.
  std::unique_ptr<DataCube> cube = NewCube(6, 5, 4);
  const int n = cube->NrOfElements();
  for (int i = 0; i < n; ++i) cube->data[i] = 2.0f + 4.0f * i / (n - 1);
  const std::string path = leaf;
  // EXPECT is used because googletest's ASSERT macros need a function that returns void. A failed
  // write is therefore reported here, and the path is still returned.
  EXPECT_EQ(cube->WriteToNIH(path.c_str()), 0);
  return path;
}

// Without a loaded volume, GetCube must give null, print one line naming the kind and the state,
// and set lastError to 10001, for the kinds 0 to 8.
TEST(Reconstruction, FreshDriverRefusesEveryStageVolume) {
  InTestDir dir;
  Reconstruction r(Reconstruction::EmptyCallBackFunction);
  EXPECT_EQ(r.state, 0);
  // The index in this table is the numeric value of KindOfCubes, so the order must follow the
  // enum. The texts are compared byte for byte, spelling included, and the last two are worded
  // without "of".
  const char* const texts[] = {
      "Acess of ORIGINCUBE not permited! State=0\n",
      "Acess of TRANSFORMED not permited! State=0\n",
      "Acess of FILTERED not permited! State=0\n",
      "Acess of SEGMENTED not permited! State=0\n",
      "Acess of FILTERDSEGMENTED not permited! State=0\n",
      "Acess of FINAL not permited! State=0\n",
      "Acess of PREPROCESSED not permited! State=0\n",
      "Acess COMPPLOT not permited! State=0\n",
      "Acess RECPLOT not permited! State=0\n",
  };
  for (int k = 0; k <= 8; ++k) {
    SCOPED_TRACE(k);
    // Cleared on each pass, so that the 10001 checked below must come from this call and not from
    // the one before.
    r.lastError = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(r.GetCube(static_cast<KindOfCubes>(k)), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), texts[k]);
    EXPECT_EQ(r.lastError, 10001);
  }
  // Kinds beyond the stage volumes are refused silently.
  r.lastError = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(r.GetCube(static_cast<KindOfCubes>(20)), nullptr);
  EXPECT_EQ(r.GetCube(static_cast<KindOfCubes>(-1)), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(r.lastError, 0);
}

// Pairs a label for the failure trace with a pointer to a stage method, so that one loop can call
// stages that share the signature int().
struct EarlyCase {
  const char* name;
  int (Reconstruction::*stage)();
};

TEST(Reconstruction, StagesCalledBeforeTheirPredecessorReturn10001) {
  InTestDir dir;
  // TransformData has to stay first: the loop over the loaded driver starts at index 1 to leave
  // out the one stage that may run after Load.
  const EarlyCase stages[] = {
      {"TransformData", &Reconstruction::TransformData},
      {"FirstFilter", &Reconstruction::FirstFilter},
      {"FirstSegmentation", &Reconstruction::FirstSegmentation},
      {"SecondFilter", &Reconstruction::SecondFilter},
      {"SecondSegmentation", &Reconstruction::SecondSegmentation},
      {"PreProcess", &Reconstruction::PreProcess},
      {"TreeGenerationDetectTerminations", &Reconstruction::TreeGenerationDetectTerminations},
      {"TreeGenerationCreateNervecell", &Reconstruction::TreeGenerationCreateNervecell},
  };
  Reconstruction fresh(Reconstruction::EmptyCallBackFunction);
  for (const EarlyCase& c : stages) {
    SCOPED_TRACE(c.name);
    // The inner parentheses are required because a function call binds tighter than the .*
    // operator.
    EXPECT_EQ((fresh.*c.stage)(), 10001);
    EXPECT_EQ(fresh.state, 0);
  }
  char name[] = "never.hoc";
  EXPECT_EQ(fresh.WriteHocFile(name), 10001);
  EXPECT_EQ(fresh.WriteNeuronAsDXFile(name), 10001);
  // Neither refused writer may have created the file; access gives -1 when the name does not
  // exist.
  EXPECT_EQ(access(name, F_OK), -1);

  // After Load only TransformData may run.
  std::unique_ptr<Reconstruction> loaded = LoadedDriver(WriteRampVolume("ramp.nih"));
  // A refused stage must not disturb what is there: the state stays 1 and the origin volume
  // survives every call, so one driver serves the whole loop.
  for (size_t i = 1; i < sizeof(stages) / sizeof(stages[0]); ++i) {
    SCOPED_TRACE(stages[i].name);
    EXPECT_EQ(((*loaded).*stages[i].stage)(), 10001);
    EXPECT_EQ(loaded->state, 1);
    EXPECT_NE(loaded->origin, nullptr);
  }

  testing::internal::CaptureStdout();
  EXPECT_EQ(loaded->PreProcess(), 10001);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Reconstruction::PreProcess:Error\n");
}

// The ramp from 2 to 6 must come out as 0 to 1. The size array counts axes from 1, so size[1] is
// the 6 voxels along x and size[3] the 4 slices.
TEST(Reconstruction, LoadScalesAVolumeFileToUnitRange) {
  InTestDir dir;
  std::unique_ptr<Reconstruction> r = LoadedDriver(WriteRampVolume("ramp.nih"));
  EXPECT_EQ(r->state, 1);
  DataCube* origin = r->GetCube(ORIGINCUBE);
  ASSERT_NE(origin, nullptr);
  EXPECT_EQ(origin->size[1], 6);
  EXPECT_EQ(origin->size[3], 4);
  EXPECT_FLOAT_EQ(origin->minValue(), 0.0f);
  EXPECT_FLOAT_EQ(origin->maxValue(), 1.0f);
  // The refusal text carries the current state, so the same request that printed State=0 on a
  // fresh driver prints State=1 here.
  testing::internal::CaptureStderr();
  EXPECT_EQ(r->GetCube(TRANSFORMED), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Acess of TRANSFORMED not permited! State=1\n");
}

// One way for Load to fail: the type and name put into the loading options, and the full text that
// streaming the driver must give afterwards.
struct LoadFailureCase {
  const char* name;
  int fileType;
  std::string file;
  std::string log;
};

TEST(Reconstruction, FailedLoadsReportInTheLogAndLeaveNothingLoaded) {
  InTestDir dir;
  // The length 11 is passed because the bytes contain zeros, at which a plain C string would end:
  // four escaped bytes plus the seven letters. The last escape stops before the g, which is no hex
  // digit.
  WriteWholeFile(std::string("damaged.nih"), std::string("\xea\x03\x00\x00garbage", 11));
  const std::string good = WriteRampVolume("good.nih");
  std::string truncated = ReadWholeFile(good);
  // Only the tail is cut, so the start of the file is still that of a good volume and the failure
  // has to be noticed while reading further on.
  truncated.resize(truncated.size() - 8);
  WriteWholeFile(std::string("truncated.nih"), truncated);
  const LoadFailureCase cases[] = {
      {"missing file", FILETYPE_NIH, std::string("missing.nih"),
       "Reconstruction::Load:Error, while loading NIH\n"},
      {"damaged header", FILETYPE_NIH, std::string("damaged.nih"),
       "Reconstruction::Load:Error, while loading NIH\n"},
      {"truncated voxels", FILETYPE_NIH, std::string("truncated.nih"),
       "Reconstruction::Load:Error, while loading NIH\n"},
      {"missing TIFF stack", FILETYPE_TIFF, std::string("missing.tif"),
       "Reconstruction::Load:Error, while loading TIFF\n"},
      {"missing zpx series", FILETYPE_ZPX, std::string("missing.%03d.zpx"),
       "Reconstruction::Load:Error, while loading ZPX\n"},
      {"type that cannot be loaded", FILETYPE_TARVO, good, ""},
  };
  for (const LoadFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A driver that held a volume loses it: a failed load leaves nothing behind.
    std::unique_ptr<Reconstruction> r = LoadedDriver(good);
    // The options are changed only after the good volume was loaded, so the second Load is the one
    // that fails.
    r->loadingOptions.fileType = c.fileType;
    CopyOptionName(r->loadingOptions.fileName, c.file.c_str());
    testing::internal::CaptureStdout();
    EXPECT_EQ(r->Load(), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r->state, 0);
    EXPECT_EQ(r->origin, nullptr);
    std::ostringstream log;
    // The whole log is compared, so the successful load before it must not have left a line there.
    log << *r;
    EXPECT_EQ(log.str(), c.log);
    // This case names a good file, which leaves the type as the sole reason to fail. Its log stays
    // empty and the explanation goes to stdout instead.
    if (c.fileType == FILETYPE_TARVO) {
      EXPECT_NE(out.find("Reconstruction::Load:ERROR, FileType not set\n-----------------\n"),
                std::string::npos);
    }
  }
}

// Voxels that are no numbers and spacings that put positions beyond a float
// give no model at all: the load says why and fails.
TEST(Reconstruction, LoadRefusesVolumesTheModelCannotRepresent) {
  InTestDir dir;
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A null line means that the load must succeed. The last two fields have default values, so rows
  // that leave the x axis alone can omit them.
  struct Case {
    const char* name;
    std::vector<std::pair<int, float>> voxels;  // index, value
    double spacing_y;
    int code;
    const char* line;  // printed on refusal
    // Positions count from the origin: a start far off puts even a small
    // volume's far end beyond a float.
    double spacing_x = 1.0;
    int start_x = 0;
  };
  // The largest float is about 3.4e38. On the y axis with 5 voxels, 1e36 stays far below it while
  // 4 steps of 1e38 already pass it. On the x axis 6 * 1e30 fits, but a start of 1e9 gives 1e39,
  // and the negative start fails in the same way.
  const Case kCases[] = {
      {"plain", {}, 1.0, 0, nullptr},
      {"large spacing that fits", {}, 1e36, 0, nullptr},
      {"one -inf on the background", {{0, -inf}}, 1.0, 1,
       "Reconstruction::Load:Error, 1 of 120 voxels are not finite (NaN or infinite)\n"},
      {"NaN and +inf", {{5, nan}, {7, inf}, {9, nan}}, 1.0, 1,
       "Reconstruction::Load:Error, 3 of 120 voxels are not finite (NaN or infinite)\n"},
      {"spacing beyond a float", {}, 1e38, 1,
       "Reconstruction::Load:Error, spaceing 1e+38 of axis y puts positions beyond the range of "
       "a float\n"},
      {"at the origin: 6 x 1e30 fits", {}, 1.0, 0, nullptr, 1e30, 0},
      {"start 1e9 with 1e30: beyond a float", {}, 1.0, 1,
       "Reconstruction::Load:Error, spaceing 1e+30 of axis x puts positions beyond the range of "
       "a float\n",
       1e30, 1000000000},
      {"start -1e9 with 1e30: beyond a float", {}, 1.0, 1,
       "Reconstruction::Load:Error, spaceing 1e+30 of axis x puts positions beyond the range of "
       "a float\n",
       1e30, -1000000000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<DataCube> cube = NewCube(6, 5, 4);
    // A constant background with single voxels replaced afterwards. The plain row also shows that
    // a volume whose values are all equal still loads, although it has no range to scale.
    cube->SetAll(0.5f);
    for (const auto& v : c.voxels) cube->data[v.first] = v.second;
    cube->spaceing[2] = c.spacing_y;
    cube->spaceing[1] = c.spacing_x;
    cube->start[1] = c.start_x;
    ASSERT_EQ(cube->WriteToNIH("volume.nih"), 0);
    Reconstruction r(Reconstruction::EmptyCallBackFunction);
    r.loadingOptions.fileType = FILETYPE_NIH;
    CopyOptionName(r.loadingOptions.fileName, "volume.nih");
    testing::internal::CaptureStdout();
    EXPECT_EQ(r.Load(), c.code);
    const std::string out = testing::internal::GetCapturedStdout();
    if (c.line == nullptr) {
      // The remaining checks describe a refusal and do not apply to rows that load.
      EXPECT_EQ(r.state, 1);
      continue;
    }
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    EXPECT_EQ(r.state, 0);
    EXPECT_EQ(r.origin, nullptr);
    std::ostringstream log;
    log << r;
    // The log holds just the general line; the precise reason, such as the number of bad voxels,
    // is found only on stdout.
    EXPECT_EQ(log.str(), "Reconstruction::Load:Error, while loading NIH\n");
  }
}

// A two-slice 8-bit stack written by another program: no spacing description.
void WriteForeignTiff(const char* path) {
  // The ASSERT below leaves only this helper, not the test that called it, so after a failed open
  // the caller still goes on to its own Load.
  TIFF* tif = TIFFOpen(path, "w");
  ASSERT_NE(tif, nullptr);
  for (int page = 0; page < 2; ++page) {
    // The tags are set again on every pass because TIFFWriteDirectory closes the current page and
    // begins a new, blank one.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    // One strip holds all 3 rows, so the single write to strip 0 with 4 * 3 = 12 bytes fills the
    // page.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 3);
    unsigned char pixels[12];
    // Page 0 holds 0 to 110 and page 1 holds 10 to 120, so the values fit a byte and the two
    // slices differ.
    for (int i = 0; i < 12; ++i) pixels[i] = static_cast<unsigned char>(10 * (i + page));
    TIFFWriteEncodedStrip(tif, 0, pixels, 12);
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
}

TEST(Reconstruction, TiffStacksLoadWithOrWithoutSpacingDescription) {
  InTestDir dir;
  WriteForeignTiff("foreign.tif");
  Reconstruction r(Reconstruction::EmptyCallBackFunction);
  r.loadingOptions.fileType = FILETYPE_TIFF;
  CopyOptionName(r.loadingOptions.fileName, "foreign.tif");
  testing::internal::CaptureStdout();
  // A nonzero code does not always mean failure: 13001 comes back although the stack is loaded,
  // scaled and ready at state 1. Callers that test only for 0 would take this load for a failed
  // one.
  EXPECT_EQ(r.Load(), 13001);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Load TIFF Data\n"), std::string::npos);
  EXPECT_NE(out.find("AutoScale data\n"), std::string::npos);
  EXPECT_NE(out.find("Ready For reconstruction\n"), std::string::npos);
  EXPECT_EQ(r.state, 1);
  ASSERT_NE(r.origin, nullptr);
  EXPECT_EQ(r.origin->size[3], 2);
  EXPECT_FLOAT_EQ(r.origin->maxValue(), 1.0f);

  // A stack this system wrote carries its spacings and loads with 0.
  std::unique_ptr<Reconstruction> nih = LoadedDriver(WriteRampVolume("ramp.nih"));
  char tif[] = "ramp.tif";
  ASSERT_EQ(nih->SaveCube(ORIGINCUBE, tif, FILETYPE_TIFF), 0);
  r.loadingOptions.fileType = FILETYPE_TIFF;
  CopyOptionName(r.loadingOptions.fileName, tif);
  // The same driver loads a second time, so the 4 x 3 x 2 volume has to give way to the 6 x 5 x 4
  // one.
  EXPECT_EQ(r.Load(), 0);
  EXPECT_EQ(r.origin->size[1], 6);
  EXPECT_EQ(r.origin->size[3], 4);
}

// The XML description reader reads nothing: the volume has no voxels, and
// the tree stages find no cell body in it.
TEST(Reconstruction, XmlLoadGivesAnEmptyVolume) {
  InTestDir dir;
  Reconstruction r(Reconstruction::EmptyCallBackFunction);
  r.loadingOptions.fileType = FILETYPE_XML;
  CopyOptionName(r.loadingOptions.fileName, "cell.xml");
  // No cell.xml was written in this test, and the load still answers 0.
  EXPECT_EQ(r.Load(), 0);
  EXPECT_EQ(r.state, 1);
  ASSERT_NE(r.origin, nullptr);
  EXPECT_EQ(r.origin->NrOfElements(), 0);
  ExpectStagesThroughPreProcess(r);
  // An empty volume passes the earlier stages; the missing cell body shows up only here as 11002,
  // and the state stays at 7.
  EXPECT_EQ(r.TreeGenerationDetectTerminations(), 11002);
  EXPECT_EQ(r.state, 7);
}

// The built-in volume is chosen by type alone, so no file name is set. The console says "Testcube"
// while the log says "TestCube", and both spellings are checked.
TEST(Reconstruction, LoadOfTheTestVolumeNeedsNoFile) {
  InTestDir dir;
  Reconstruction r(Reconstruction::EmptyCallBackFunction);
  r.loadingOptions.fileType = FILETYPE_TESTCUBE;
  testing::internal::CaptureStdout();
  EXPECT_EQ(r.Load(), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Created Testcube\n"), std::string::npos);
  EXPECT_EQ(r.state, 1);
  ASSERT_NE(r.origin, nullptr);
  EXPECT_EQ(r.origin->size[1], 256);
  EXPECT_EQ(r.origin->size[3], 100);
  EXPECT_EQ((*r.origin)(120, 90, 50), 1.0f);
  std::ostringstream log;
  log << r;
  EXPECT_EQ(log.str(), "Created TestCube\n");
}

// With the stages bypassed, their result pointers all refer to the origin volume. An owned flag of
// 0 marks such a borrowed pointer, which must not be freed through that stage.
TEST(Reconstruction, BypassedStagesHandOneVolumeOnAndFreeItOnce) {
  InTestDir dir;
  std::unique_ptr<Reconstruction> r = LoadedDriver(WriteRampVolume("ramp.nih"));
  testing::internal::CaptureStdout();
  ExpectStagesThroughPreProcess(*r);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Start Preprocess\n");
  EXPECT_EQ(r->state, 7);
  // Both arrays list the stages in the same order, so index i pairs a pointer with its own flag.
  DataCube* const cubes[] = {r->transformed, r->filtered, r->segmented, r->filteredsegmented,
                             r->final, r->preprocessed};
  const int owned[] = {r->transformedOwned, r->filteredOwned, r->segmentedOwned,
                       r->filteredsegmentedOwned, r->finalOwned, r->preprocessedOwned};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cubes[i], r->origin);
    EXPECT_EQ(owned[i], 0);
  }
  EXPECT_EQ(r->GetCube(PREPROCESSED), r->GetCube(ORIGINCUBE));
  testing::internal::CaptureStdout();
  // The reset runs the destructor while stdout is captured. A single "delete origin" line shows
  // that the shared volume was released once and not once per stage.
  r.reset();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "deleting reconstruction, Free all data\ndelete origin\ndone.\n");
}

// Two stages are switched on and produce volumes of their own; the ones between them only pass the
// transformed volume along.
TEST(Reconstruction, CleanUpFreesOwnedResultsFromTheGivenStageOn) {
  InTestDir dir;
  std::unique_ptr<Reconstruction> r = LoadedDriver(WriteRampVolume("ramp.nih"));
  r->transformOptions.bypass = 0;
  r->preProcessOptions.bypass = 0;
  r->preProcessOptions.deleteBoundary = 0;
  ExpectStagesThroughPreProcess(*r);
  EXPECT_EQ(r->transformedOwned, 1);
  EXPECT_NE(r->transformed, r->origin);
  EXPECT_EQ(r->filtered, r->transformed);
  EXPECT_EQ(r->preprocessedOwned, 1);

  testing::internal::CaptureStdout();
  // CleanUp(n) drops the results made after state n and leaves the driver at n, so 6 removes just
  // the preprocessed volume.
  EXPECT_EQ(r->CleanUp(6), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "delete preprocessed\n");
  EXPECT_EQ(r->state, 6);
  EXPECT_EQ(r->preprocessed, nullptr);

  testing::internal::CaptureStdout();
  // Only one delete line is printed because transformed is the one owned volume left. The borrowed
  // pointers behind it are set to null without a message.
  EXPECT_EQ(r->CleanUp(1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "delete transformed\n");
  EXPECT_EQ(r->state, 1);
  EXPECT_EQ(r->transformed, nullptr);
  EXPECT_EQ(r->final, nullptr);
  EXPECT_NE(r->origin, nullptr);

  // Rerunning a stage frees its old result first.
  EXPECT_EQ(r->TransformData(), 0);
  // The run just before started from state 1 and had nothing to replace, so the delete line is
  // expected from this second run.
  testing::internal::CaptureStdout();
  EXPECT_EQ(r->TransformData(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "delete transformed\n");
}

TEST(Reconstruction, SaveCubeWritesKnownKindsAndRefusesTheRest) {
  InTestDir dir;
  std::unique_ptr<Reconstruction> r = LoadedDriver(WriteRampVolume("ramp.nih"));
  std::string saved = std::string("saved.nih");
  EXPECT_EQ(r->SaveCube(ORIGINCUBE, &saved[0], FILETYPE_NIH), 0);
  DataCube back(3);
  ASSERT_EQ(back.ReadFromNIH(saved.c_str()), 0);
  // The maximum read back is 1 and not 6: what gets saved is the rescaled origin, not the values
  // of the file it came from.
  EXPECT_FLOAT_EQ(back.maxValue(), 1.0f);

  struct RefusedCase {
    const char* name;
    int kind;
    FILETYPE type;
    int code;
  };
  // Two codes are told apart: 1 for a type or kind that cannot be saved at all, and 10001 for a
  // valid kind whose stage has not run yet.
  const RefusedCase refused[] = {
      {"test volume type", ORIGINCUBE, FILETYPE_TESTCUBE, 1},
      {"zpx type", ORIGINCUBE, FILETYPE_ZPX, 1},
      {"type outside the table", ORIGINCUBE, static_cast<FILETYPE>(9), 1},
      {"stage not reached", TRANSFORMED, FILETYPE_NIH, 10001},
      {"kind naming no stage volume", 20, FILETYPE_NIH, 1},
      {"negative kind", -3, FILETYPE_NIH, 1},
  };
  std::string path = std::string("refused.nih");
  for (const RefusedCase& c : refused) {
    SCOPED_TRACE(c.name);
    r->lastError = 0;
    EXPECT_EQ(r->SaveCube(static_cast<KindOfCubes>(c.kind), &path[0], c.type), c.code);
    // The cases share one path, so a file left by any of them would also fail the cases after it.
    EXPECT_EQ(access(path.c_str(), F_OK), -1);
  }

  // Raw bytes come with their information text.
  std::string raw = std::string("origin.raw");
  EXPECT_EQ(r->SaveCube(ORIGINCUBE, &raw[0], FILETYPE_RAW), 0);
  // One byte per voxel and no header gives 120 bytes, which is why the sizes go into a separate
  // text file next to it.
  EXPECT_EQ(ReadWholeFile(raw).size(), 6u * 5u * 4u);
  EXPECT_NE(ReadWholeFile(raw + ".info.txt").find("Size:"), std::string::npos);
}

TEST(Reconstruction, SpacingsCanBeSetOnlyOnALoadedVolume) {
  InTestDir dir;
  Reconstruction fresh(Reconstruction::EmptyCallBackFunction);
  // Vector counts from 1 like the spaceing array, so the indices 1 to 3 stand for x, y and z.
  Vector<double> spacing(3);
  spacing[1] = 0.5;
  spacing[2] = 0.5;
  spacing[3] = 2.0;
  EXPECT_EQ(fresh.SetSpaceings(spacing), 1);
  std::unique_ptr<Reconstruction> r = LoadedDriver(WriteRampVolume("ramp.nih"));
  EXPECT_EQ(r->SetSpaceings(spacing), 0);
  EXPECT_EQ(r->origin->spaceing[3], 2.0);
}

}  // namespace
