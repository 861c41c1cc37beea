#pragma once

#include <cstdint>

// One 3 x 3 x 3 neighbourhood pattern, indexed [x][y][z] with 0 = left, back,
// bottom and 2 = right, front, top; as a flat array the cell index is
// 9x + 3y + z and the centre is cell 13. Cells: 0 absent, 1 present, 2 either
// (templates only).
class Primitive {
 public:
  unsigned char dataField[3][3][3];
  short id;  // base template number, -1 for a primitive of a compartment

  Primitive();
  explicit Primitive(int nr);      // base nr of the 6-neighbourhood family
  Primitive(int nr, int type);     // type 6: 6-family, otherwise 26-family
  explicit Primitive(unsigned char (*cells)[3][3]);

  int Templates6(int nr);
  int Templates26(int nr);
  int Rotate(short axis, short angle);
  int Mirror(short axis);
  int GetDataField(unsigned char (*cells)[3][3]);
  int writeQuirvA(char* path);

  // The cells as two 27-bit words (bit 9x + 3y + z): `care` has the cells
  // that are not 2, `ones` the cells that are 1. Wildcard matching of two
  // patterns is then one xor and two ands.
  void Masks(uint32_t& care, uint32_t& ones) const;

  unsigned char& Cell(int flat) { return dataField[flat / 9][flat / 3 % 3][flat % 3]; }
  unsigned char Cell(int flat) const { return dataField[flat / 9][flat / 3 % 3][flat % 3]; }
};

// 1 when every cell pair is equal or one of the two cells is 2.
int operator==(Primitive const& a, Primitive const& b);
// 1 when all 27 cells are identical (2 matches only 2).
int TheyAreTheSame(Primitive const& a, Primitive const& b);
