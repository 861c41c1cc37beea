/*
 * Builds 27-cell patterns from digit tables, reorients and compares them, and writes them out as a
 * mesh. A constructor sets the cells, by template number or from a caller's array; Rotate and
 * Mirror then rewrite them in place, so the order of those calls matters. Masks packs the result
 * into bit words for matching, while operator== does the same wildcard test cell by cell. A 2
 * means either in comparisons but is an ordinary non-zero cell to the mesh writer.
 */
#include "tree/primitive.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Base patterns as 27 digits in flat cell order 9x + 3y + z: three x planes,
// inside each the y rows, inside each row z = 0, 1, 2.
const char* const kFamily6[13] = {
    "222112212" "112111201" "212211222",  // 1
    "222112212" "211111201" "212112222",  // 2
    "222112212" "202111221" "222111222",  // 3
    "222212212" "211011211" "222202222",  // 4
    "222212212" "212010212" "212212212",  // 5
    "222221212" "202011211" "222202222",  // 6
    "222202222" "112110202" "222202222",  // 7
    "222202222" "211011211" "222202222",  // 8
    "222202222" "211011202" "222211222",  // 9
    "222202222" "202011202" "222202222",  // 10
    "212212212" "222010212" "222222212",  // 11
    "222211222" "202011202" "222211222",  // 12
    "222202222" "202010202" "222212222",  // 13
};

// The three literals of a row have no comma between them, so they join into one 27-digit string
// that Fill reads by cell index.
const char* const kFamily26[22] = {
    "222112212" "112111201" "212211222",  // 1
    "222112212" "211111201" "212112222",  // 2
    "222112212" "202111221" "222111222",  // 3
    "222212212" "211011211" "222002222",  // 4
    "222212212" "212010212" "212212212",  // 5
    "022221212" "022011211" "022022222",  // 6
    "222202200" "112110200" "222200000",  // 7
    "222222222" "211011211" "222222222",  // 8
    "222202002" "211011202" "222211222",  // 9
    "022002022" "002011002" "022002022",  // 10
    "212212212" "222212212" "000222212",  // 11
    "222211222" "202011202" "222211222",  // 12
    "000000000" "222212222" "222212222",  // 13
    "221211212" "211212222" "212222000",  // 14
    "221221221" "212212212" "222222222",  // 15
    "000000000" "000010000" "000222212",  // 16
    "000000000" "000010000" "000022021",  // 17
    "221222112" "221112122" "112222220",  // 18
    "211211222" "211212222" "211222000",  // 19
    "212212222" "212212000" "212222000",  // 20
    "211221022" "122212021" "000000000",  // 21
    "222212222" "222212122" "000220120",  // 22
};

void Fill(Primitive& p, const char* digits) {
  for (int i = 0; i < 27; ++i) p.Cell(i) = static_cast<unsigned char>(digits[i] - '0');
}

// Takes nine integers: point and element counts, a low and high bound for x, y and z, and the
// upper bound of c.
const char* const kQuirvAHeader =
    "QUIRVADATA\nGRIDTYPE UNSTRUCTURED_MIX\nSYMMETRY NONE\nSIZE %d %d\nDATANUMBER 4\nZ\n"
    "NAME location\nLABEL x\nMIN %d.0\nMAX %d.0\nZ\nNAME location\nLABEL y\nMIN %d.0\n"
    "MAX %d.0\nZ\nNAME location\nLABEL z\nMIN %d.0\nMAX %d.0\nZ\nNAME location\nLABEL c\n"
    "MIN 0.0\nMAX %d.0\nTEXT1 Compartmentlist\nTEXT2 \n";

}  // namespace

Primitive::Primitive() : id(-1) { std::memset(dataField, 0, sizeof(dataField)); }

Primitive::Primitive(int nr) : id(static_cast<short>(nr)) {
  std::memset(dataField, 0, sizeof(dataField));
  Templates6(nr);
}

Primitive::Primitive(int nr, int type) : id(static_cast<short>(nr)) {
  // Zero first, since a number outside the family leaves the cells untouched: 14 with type 6 stays
  // all zero, 14 with type 26 gets a pattern.
  std::memset(dataField, 0, sizeof(dataField));
  if (type == 6)
    Templates6(nr);
  else
    Templates26(nr);
}

Primitive::Primitive(unsigned char (*cells)[3][3]) : id(-1) {
  std::memcpy(dataField, cells, sizeof(dataField));
}

int Primitive::Templates6(int nr) {
  if (nr >= 1 && nr <= 13) Fill(*this, kFamily6[nr - 1]);
  return 0;
}

int Primitive::Templates26(int nr) {
  if (nr >= 1 && nr <= 22) Fill(*this, kFamily26[nr - 1]);
  return 0;
}

int Primitive::Rotate(short axis, short angle) {
  // Angle 0 returns before the axis check, so it goes with any axis; with another angle a bad axis
  // ends the process.
  if (angle == 0) return 0;
  if (axis < 1 || axis > 3) {
    std::fputs("Error!!!\n", stdout);
    std::fflush(stdout);
    std::exit(1);
  }
  if (angle != 90 && angle != 180 && angle != 270) return 0;
  unsigned char old[3][3][3];
  // Reads come from a copy because the loop overwrites cells that later iterations still need.
  std::memcpy(old, dataField, sizeof(old));
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 3; ++y)
      for (int z = 0; z < 3; ++z) {
        unsigned char v = 0;
        if (axis == 1) {
          v = angle == 90 ? old[x][z][y] : angle == 180 ? old[x][y][2 - z] : old[x][2 - z][2 - y];
        } else if (axis == 2) {
          v = angle == 90 ? old[z][y][x] : angle == 180 ? old[x][y][2 - z] : old[2 - x][y][2 - z];
        } else {
          v = angle == 90 ? old[y][x][z] : angle == 180 ? old[2 - x][y][z] : old[2 - y][2 - x][z];
        }
        dataField[x][y][z] = v;
      }
  return 0;
}

int Primitive::Mirror(short axis) {
  // Axis 0 leaves the cells alone, which Skeletonization::Build uses to get the unmirrored
  // variants.
  if (axis < 1 || axis > 3) return 0;
  unsigned char old[3][3][3];
  std::memcpy(old, dataField, sizeof(old));
  // Index 2 - i swaps 0 and 2 and keeps 1: for axis 1, cell 4 trades with cell 22 and cell 13
  // stays.
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 3; ++y)
      for (int z = 0; z < 3; ++z)
        dataField[x][y][z] = axis == 1 ? old[2 - x][y][z] : axis == 2 ? old[x][2 - y][z]
                                                                      : old[x][y][2 - z];
  return 0;
}

// Copies the cells out; a caller that gets 0 relies on the buffer holding them.
int Primitive::GetDataField(unsigned char (*cells)[3][3]) {
  if (cells == nullptr) return 1;
  std::memcpy(cells, dataField, sizeof(dataField));
  return 0;
}

void Primitive::Masks(uint32_t& care, uint32_t& ones) const {
  care = 0;
  ones = 0;
  // A 0 sets only the care bit, a 1 sets both and a 2 neither: cells 0, 1, 2 holding 2, 1, 0 give
  // care 6 and ones 2.
  for (int i = 0; i < 27; ++i) {
    const unsigned char v = Cell(i);
    if (v != 2) care |= 1u << i;
    if (v == 1) ones |= 1u << i;
  }
}

int Primitive::writeQuirvA(char* path) {
  std::FILE* f = path == nullptr ? stdout : std::fopen(path, "w");
  if (f == nullptr) return 1;
  int n = 0;
  // Counts 2 as well as 1, by the same test that skips cells in the point loop; the header sizes
  // hold only while both agree. Two such cells give 16 points and 12 elements.
  for (int i = 0; i < 27; ++i)
    if (Cell(i) != 0) ++n;
  std::fprintf(f, kQuirvAHeader, 8 * n, 6 * n, 0, 3, 0, 3, 0, 3, 4);
  std::fputs("DATA\n", f);
  std::fputs("x\ty\tz\tc\n", f);
  for (int p = 0; p < 3; ++p)
    for (int q = 0; q < 3; ++q)
      for (int r = 0; r < 3; ++r) {
        const int c = Cell(p + 3 * q + 9 * r);
        if (c == 0) continue;
        const int corners[8][3] = {{p, q, r},         {p + 1, q, r},     {p + 1, q + 1, r},
                                   {p, q + 1, r},     {p, q, r + 1},     {p + 1, q, r + 1},
                                   {p + 1, q + 1, r + 1}, {p, q + 1, r + 1}};
        for (const auto& k : corners) std::fprintf(f, "%d.0\t%d.0\t%d.0\t%d.0\n", k[0], k[1], k[2], c);
      }
  std::fputs("ELEMENTS\n", f);
  for (int k = 0; k < n; ++k) {
    // Cells do not share points, so those of the k-th written cell start at 8k; for k = 1 the
    // first face is 8, 9, 10, 11.
    const int m = 8 * k;
    std::fprintf(f, "%d\t%d\t%d\t%d\n", m, m + 1, m + 2, m + 3);
    std::fprintf(f, "%d\t%d\t%d\t%d\n", m, m + 4, m + 5, m + 1);
    std::fprintf(f, "%d\t%d\t%d\t%d\n", m + 5, m + 6, m + 2, m + 1);
    std::fprintf(f, "%d\t%d\t%d\t%d\n", m + 7, m + 6, m + 2, m + 3);
    std::fprintf(f, "%d\t%d\t%d\t%d\n", m + 4, m + 5, m + 6, m + 7);
    std::fprintf(f, "%d\t%d\t%d\t%d\n", m, m + 4, m + 7, m + 3);
  }
  std::fputs("END\n", f);
  // The process still needs stdout, so it is flushed and left open.
  if (f != stdout)
    std::fclose(f);
  else
    std::fflush(f);
  return 0;
}

// Not transitive: 0 matches 2 and 2 matches 1, yet 0 does not match 1, so it cannot sort patterns
// into classes.
int operator==(Primitive const& a, Primitive const& b) {
  for (int i = 0; i < 27; ++i) {
    const unsigned char u = a.Cell(i);
    const unsigned char v = b.Cell(i);
    if (u != v && u != 2 && v != 2) return 0;
  }
  return 1;
}

// Ignores id, so equal cells from two template numbers count as the same.
int TheyAreTheSame(Primitive const& a, Primitive const& b) {
  return std::memcmp(a.dataField, b.dataField, sizeof(a.dataField)) == 0 ? 1 : 0;
}
