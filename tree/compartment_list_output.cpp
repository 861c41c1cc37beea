/*
 * Writes a compartment list as box geometry in two text formats, as one PPM slice per compartment,
 * into a data cube or to the console. The two geometry writers share one path: Output opens the
 * target, printf templates give the section headers, TextOut buffers the numbers, and
 * Output::Close reports lost writes and commits the file. Headers go straight to the stream while
 * numbers wait in the buffer, so the buffer must be flushed before each header and before Close.
 * Both writers number corners by list position, eight per compartment, and take their counts from
 * nrOfCompartments, which must therefore match the list.
 */
#include "tree/compartment_list.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "core/replacing_file.h"

namespace {

// The templates are printf formats; each item count must equal what the loop after it writes.
const char* const positionTemplate =
    "object \"position list\" class array type float rank 1 shape 3 items %d \ndata follows\n";
const char* const BeginEdgeTemplate =
    "object \"edge list\" class array type int rank 0 items %d data follows\n";
const char* const EndEdgeTemplate = "attribute \"ref\" string \"positions\" \n\n";
const char* const BeginLoopTemplate =
    "object \"loop list\" class array type int rank 0 items %d data follows\n";
const char* const EndLoopTemplate = "\n\n";
const char* const BeginEdeobjTemplate =
    "attribute \"ref\" string \"edges\"object \"face list\" class array type int rank 0 items %d "
    "data follows\n";
const char* const EndEdeobjTemplate = "attribute \"ref\" string \"loops\" \n\n";
const char* const BeginColorTemplate =
    "object \"color list\" class array type float rank 1 shape 3 items %d data follows\n";
const char* const EndColorTemplate = "attribute \"dep\" string \"faces\" \n\n";
const char* const BeginNormalTemplate =
    " object \"normal list\" class array type float rank 1 shape 3 items %d \ndata follows\n";
const char* const EndNormalTemplate = "attribute \"dep\" string \"faces\"\n\n";
const char* const FieldTemplate =
    "object \"cubus\" class field\ncomponent \"positions\"    \"position list\"\n component "
    "\"edges\"        \"edge list\"\n component \"loops\"   \"loop list\" \n component \"faces\"  "
    "\"face list\"\n component \"colors\"       \"color list\" \n component \"normals\"      "
    "\"normal list\"\nend\n";
// Takes nine ints in this order: corner count, face count, minimum and maximum for x, y and z,
// then the maximum of c.
const char* const headerTemplate =
    "QUIRVADATA\nGRIDTYPE UNSTRUCTURED_MIX\nSYMMETRY NONE\nSIZE %d %d\nDATANUMBER 4\nZ\nNAME "
    "location\nLABEL x\nMIN %d.0\nMAX %d.0\nZ\nNAME location\nLABEL y\nMIN %d.0\nMAX %d.0\nZ\nNAME "
    "location\nLABEL z\nMIN %d.0\nMAX %d.0\nZ\nNAME location\nLABEL c\nMIN 0.0\nMAX "
    "%d.0\nTEXT1 Compartmentlist\nTEXT2 \n";

// Faces of a compartment as corner numbers, in face order.
const int kFaces[6][4] = {{0, 1, 2, 3}, {0, 4, 5, 1}, {5, 6, 2, 1},
                          {7, 6, 2, 3}, {4, 5, 6, 7}, {0, 4, 7, 3}};

// Corner c of a box from lo to hi on each axis.
void Corner(int c, const double lo[3], const double hi[3], double p[3]) {
  // Each column of the tables is one corner: number 5 reads 1, 0, 1 and so becomes (hi, lo, hi).
  static const int kX[8] = {0, 1, 1, 0, 0, 1, 1, 0};
  static const int kY[8] = {0, 0, 1, 1, 0, 0, 1, 1};
  static const int kZ[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  p[0] = kX[c] ? hi[0] : lo[0];
  p[1] = kY[c] ? hi[1] : lo[1];
  p[2] = kZ[c] ? hi[2] : lo[2];
}

// Axes count from 1 here. An axis the vector lacks reads as 0, which puts flat compartments at z =
// 0.
int Axis(const Vector<int>& v, int a) { return v.length >= a ? v[a] : 0; }
double Axis(const Vector<double>& v, int a) { return v.length >= a ? v[a] : 0.0; }

// A file of our own, replaced whole once written, or standard output for a
// null path.
struct Output {
  // Must stay declared before f: members are initialised in declaration order, and f is opened
  // through file.
  ReplacingFile file;
  FILE* f;
  bool own;
  explicit Output(const char* path)
      : file(path),
        f(path == nullptr ? stdout : file.Open("w")),
        own(path != nullptr) {}
  // Closes the stream when a writer leaves without calling Close; nothing is committed on that
  // path.
  ~Output() {
    if (own && f != nullptr) std::fclose(f);
  }
  // 1 when anything written was lost (a full disk shows at the latest here).
  // A stream in error fails its flush again, so errno then tells why.
  int Close() {
    // The flush pushes out what stdio still holds, and ferror also catches a write that failed
    // earlier.
    int code = std::fflush(f) != 0 || std::ferror(f) ? 1 : 0;
    if (code != 0 && own) file.NoteFailure(errno);
    // The stream is closed even after a failure; testing code last keeps the first recorded reason
    // from being replaced.
    if (own && std::fclose(f) != 0 && code == 0) {
      file.NoteFailure(errno);
      code = 1;
    }
    // Keeps the destructor from closing the same stream twice.
    if (own) f = nullptr;
    // Commits only after a clean flush and close, so incomplete output is not committed.
    if (own && code == 0 && file.Commit() != 0) code = 1;
    return code;
  }
};

// Collects the lines of a writer and hands them to the file in large blocks;
// numbers are formatted here as "%d" and "%f" print them, without a printf
// call per number (the files hold millions of them).
class TextOut {
 public:
  explicit TextOut(FILE* f) : f_(f) {}
  // The stream is not owned, but it must still be open if anything is left in the buffer.
  ~TextOut() { Flush(); }
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;

  void Put(const char* s) { Put(s, std::strlen(s)); }
  void Put(const char* s, size_t n) {
    // Text that does not fit flushes the buffer first to keep the output in order; text larger
    // than the whole buffer then bypasses it.
    if (n > kSize - used_) {
      Flush();
      if (n > kSize) {
        std::fwrite(s, 1, n, f_);
        return;
      }
    }
    std::memcpy(buf_ + used_, s, n);
    used_ += n;
  }
  void Char(char c) {
    if (used_ == kSize) Flush();
    buf_[used_++] = c;
  }
  void Int(long v) {
    // The longest 64-bit value takes 20 characters with its sign, so to_chars cannot run out of
    // room.
    Room(24);
    used_ = static_cast<size_t>(std::to_chars(buf_ + used_, buf_ + kSize, v).ptr - buf_);
  }
  // "%f": six decimals, correctly rounded like printf.
  void Fixed6(double v) {
    // Infinities and NaN go through snprintf to get the spelling printf gives them.
    if (!std::isfinite(v)) {
      char text[32];
      const int n = std::snprintf(text, sizeof(text), "%f", v);
      Put(text, static_cast<size_t>(n));
      return;
    }
    Room(kLongestFixed);
    used_ = static_cast<size_t>(
        std::to_chars(buf_ + used_, buf_ + kSize, v, std::chars_format::fixed, 6).ptr - buf_);
  }
  // Before a line written to the file directly.
  void Flush() {
    // The result is not checked here; a failed write leaves the stream's error flag set for
    // Output::Close to find.
    if (used_ > 0) std::fwrite(buf_, 1, used_, f_);
    used_ = 0;
  }

 private:
  static constexpr size_t kSize = 1 << 16;
  // 309 integer digits of the largest double, sign, point and six decimals.
  static constexpr size_t kLongestFixed = 320;
  // Ensures n free bytes, provided n is at most kSize.
  void Room(size_t n) {
    if (kSize - used_ < n) Flush();
  }

  FILE* f_;
  size_t used_ = 0;
  char buf_[kSize];
};

// "%d\t%d\t%d\t%d\n" with the corner numbers of a face.
void FourInts(TextOut& text, long base, const int face[4]) {
  // With base 8, face {0, 4, 5, 1} becomes 8, 12, 13, 9: the corners of the second compartment.
  for (int v = 0; v < 4; ++v) {
    text.Int(base + face[v]);
    text.Char(v < 3 ? '\t' : '\n');
  }
}

}  // namespace

int CompartmentList::writeDX(char* path) {
  // With a null path the output shares stdout with std::cout, so pending messages have to go out
  // first.
  std::cout.flush();
  Output out(path);
  if (out.f == nullptr) return 1;
  FILE* f = out.f;
  TextOut text(f);
  const int n = nrOfCompartments;
  std::fprintf(f, positionTemplate, 8 * n);
  for (const Compartment* c : compartments) {
    double lo[3], hi[3], p[3];
    for (int a = 0; a < 3; ++a) {
      // Positions are scaled by the spacing: start 10, size 4 and spacing 0.5 give 5 to 7.
      const double s = Axis(c->spaceing, a + 1);
      lo[a] = Axis(c->start, a + 1) * s;
      hi[a] = (Axis(c->start, a + 1) + Axis(c->size, a + 1)) * s;
    }
    for (int k = 0; k < 8; ++k) {
      Corner(k, lo, hi, p);
      text.Fixed6(p[0]);
      text.Char('\t');
      text.Fixed6(p[1]);
      text.Char('\t');
      text.Fixed6(p[2]);
      text.Char('\n');
    }
  }
  text.Put("\n");
  // Without this flush the next header would overtake the buffered positions.
  text.Flush();
  std::fprintf(f, BeginEdgeTemplate, 24 * n);
  for (int k = 0; k < n; ++k)
    for (const auto& face : kFaces) FourInts(text, 8 * k, face);
  text.Put(EndEdgeTemplate);
  text.Flush();
  std::fprintf(f, BeginLoopTemplate, 6 * n);
  // A loop is the index of its face's first entry in the edge list. Faces have four entries, so
  // face 7 starts at 28.
  for (long i = 0; i < 6L * n; ++i) {
    text.Int(4 * i);
    text.Put(" \n", 2);
  }
  text.Put(EndLoopTemplate);
  text.Flush();
  std::fprintf(f, BeginEdeobjTemplate, 6 * n);
  // Each face has exactly one loop, so face i simply names loop i.
  for (long i = 0; i < 6L * n; ++i) {
    text.Int(i);
    text.Put(" \n", 2);
  }
  text.Put(EndEdeobjTemplate);
  text.Flush();
  std::fprintf(f, BeginColorTemplate, 6 * n);
  static const char* const kPlain[6] = {"0.6  0.3  0.6\n", "0.8  0.8  0.1\n", "0.9  0.4  0.9\n",
                                        "0.4  0.8  0.7\n", "0.8  0.8  0.8\n", "0.1  0.8  0.8\n"};
  for (const Compartment* c : compartments) {
    // The first matching flag decides: a compartment that is both JUNCTION and BOUNDARYCOMP is
    // yellow. Without a match, each face gets its own colour from kPlain.
    const char* colour = nullptr;
    if (c->flags & NOTCONNECTED)
      colour = "0.0  0.0  0.0\n";
    else if (c->flags & CELLBODY)
      colour = "0.0  1.0  1.0\n";
    else if (c->flags & BODY)
      colour = "1.0  0.0  0.0\n";
    else if (c->flags & JUNCTION)
      colour = "1.0  1.0  0.0\n";
    else if (c->flags & ENDPOINT)
      colour = "0.0  1.0  0.0\n";
    else if (c->flags & BOUNDARYCOMP)
      colour = "0.0  0.0  1.0\n";
    for (int face = 0; face < 6; ++face) text.Put(colour != nullptr ? colour : kPlain[face]);
  }
  text.Put(EndColorTemplate);
  text.Flush();
  std::fprintf(f, BeginNormalTemplate, 6 * n);
  // The six normals follow the order of kFaces, starting with the low z face.
  for (int k = 0; k < n; ++k)
    text.Put("0.0   0.0 -1.0\n0.0  -1.0  0.0\n1.0   0.0  0.0\n0.0   1.0  0.0\n0.0   0.0  "
             "1.0\n-1.0   0.0  0.0\n");
  text.Put(EndNormalTemplate);
  text.Put(FieldTemplate);
  // Leaves the buffer empty, so its destructor writes nothing to the stream that Close has closed.
  text.Flush();
  return out.Close();
}

int CompartmentList::writeQuirvA(char* path) {
  std::cout.flush();
  Output out(path);
  if (out.f == nullptr) return 1;
  FILE* f = out.f;
  TextOut text(f);
  const int n = nrOfCompartments;
  // The header ranges come from the cube, so it must be set before this call.
  const int cx = Axis(cube->start, 1), cy = Axis(cube->start, 2), cz = Axis(cube->start, 3);
  std::fprintf(f, headerTemplate, 8 * n, 6 * n, cx, cx + Axis(cube->size, 1), cy,
               cy + Axis(cube->size, 2), cz, cz + Axis(cube->size, 3), 4);
  text.Put("DATA\n");
  text.Put("x\ty\tz\tc\n");
  int k = 0;
  for (const Compartment* c : compartments) {
    ++k;
    double lo[3], hi[3], p[3];
    for (int a = 0; a < 3; ++a) {
      lo[a] = Axis(c->start, a + 1);
      // The upper corner is the last voxel inside the box, unscaled: start 10 and size 4 give 10
      // to 13, and size 1 collapses to a point.
      hi[a] = Axis(c->start, a + 1) + Axis(c->size, a + 1) - 1;
    }
    for (int corner = 0; corner < 8; ++corner) {
      Corner(corner, lo, hi, p);
      for (int a = 0; a < 3; ++a) {
        // These coordinates are whole numbers, so the cast loses nothing and a literal ".0"
        // completes them.
        text.Int(static_cast<int>(p[a]));
        text.Put(".0\t", 3);
      }
      // The fourth column is the compartment's position in the list, counted from 1, not its id.
      text.Int(k);
      text.Put(".0\n", 3);
    }
  }
  text.Put("ELEMENTS\n");
  for (int e = 0; e < n; ++e)
    for (const auto& face : kFaces) FourInts(text, 8 * e, face);
  text.Put("END\n");
  text.Flush();
  return out.Close();
}

int CompartmentList::writeSlicesPPM(char* prefix, int index, int orientation) {
  int k = 0;
  const std::string base = std::string(prefix != nullptr ? prefix : "") + "Level:" +
                           std::to_string(level) + "Element:";
  for (Compartment* c : compartments) {
    ++k;
    // Prefix "a", level 2 and the third compartment give "aLevel:2Element:3.ppm".
    std::string name = base + std::to_string(k) + ".ppm";
    c->writeSlicePPM(&name[0], index, orientation);
  }
  return 0;
}

int CompartmentList::writeToDataCube(DataCube* target) {
  for (Compartment* c : compartments) c->writeToDataCube(target);
  return 0;
}

int CompartmentList::writeButtonCompListToDataCube(DataCube* target) {
  for (Compartment* c : buttonCompList) c->writeToDataCube(target);
  return 0;
}

int CompartmentList::PrintCompartmentWithId(int wanted) {
  // Linear search; if ids repeat, the first match is printed.
  for (const Compartment* c : compartments)
    if (c->id == wanted) {
      std::cout << *c << '\n';
      return 0;
    }
  std::cout << "Can not find any compartment with id" << wanted << '\n';
  return 1;
}

std::ostream& operator<<(std::ostream& os, const CompartmentList& l) {
  os << "*****CompartmentList*****\n"
     << "ID:" << l.id << '\n'
     << "Nr of compartments:" << l.nrOfCompartments << '\n'
     << "First Element:\n";
  // front() on an empty list is undefined, hence the separate branch.
  if (l.compartments.empty())
    os << "none\n";
  else
    os << *l.compartments.front() << '\n';
  os << "*************************\n";
  return os;
}
