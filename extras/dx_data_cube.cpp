/*
 * Shapes a voxel cube after a caller's grid field and copies values between the two. SetCubeToDX
 * must succeed first: it stores the caller's pointers without copying the arrays, then sets start,
 * size and spacing and allocates the voxels. The transfers read counts, input and output again
 * through those pointers, so the arrays must outlive the last transfer.
 */
#include "extras/dx_data_cube.h"

#include <iostream>

namespace {

int Smaller(int a, int b) { return a < b ? a : b; }

}  // namespace

int DXDataCube::SetCubeToDX(int pos, int dimension, int* c, float* o, float* d, int nIn,
                            double* in, int nOut, double* out, int) {
  // The description is stored before it is checked, so after a refusal the members still show the
  // rejected field.
  positions = pos;
  fieldDim = dimension;
  counts = c;
  origin = o;
  deltas = d;
  nInput = nIn;
  input = in;
  nOutput = nOut;
  output = out;
  freeMemory();
  // The cube has three axes: a field of more would be shaped outside them.
  if (fieldDim != 2 && fieldDim != 3) {
    std::cout << "DXDataCube: a field must have 2 or 3 axes, not " << fieldDim << '\n';
    return 1;
  }
  if (counts == nullptr || origin == nullptr || deltas == nullptr) {
    std::cout << "DXDataCube: the field has no counts, origin or deltas\n";
    return 1;
  }
  for (int i = 0; i < fieldDim; ++i) {
    // The cube's axis arrays are 1-based, the field's 0-based. The cast truncates toward zero, so
    // an origin of -1.5 starts at -1.
    start[i + 1] = static_cast<int>(origin[i]);
    size[i + 1] = counts[i];
    // Row i, column i of the delta matrix: entries 0, 4, 8 for three axes and 0, 3 for two.
    // Off-diagonal parts are ignored.
    spaceing[i + 1] = deltas[i * fieldDim + i];
  }
  if (fieldDim == 2) {
    // One slice, so that the cube holds the values the transfers copy.
    start[3] = 0;
    size[3] = 1;
    spaceing[3] = 1.0;
  }
  return MallocCube();
}

int DXDataCube::transferDXtoCube() {
  // Having nothing to copy is not an error: the result is 0 here as well.
  if (data == nullptr || input == nullptr) return 0;
  if (fieldDim == 2) {
    // A 2-D field is copied straight through in input order, without the reordering done for three
    // axes.
    const int n = Smaller(nInput, NrOfElements());
    for (int i = 0; i < n; ++i) data[i] = static_cast<float>(input[i]);
  } else if (fieldDim == 3) {
    std::cout << "Writing 3D Data from DX to Cube\n"
              << "Size: " << counts[0] << 'x' << counts[1] << 'x' << counts[2] << '\n';
    const int ni = Smaller(counts[0], size[1]);
    const int nj = Smaller(counts[1], size[2]);
    const int nk = Smaller(counts[2], size[3]);
    // Reorders from last axis fastest to x fastest. With counts 4, 3, 2, voxel (1, 2, 1) comes
    // from input[1 + 2 * (2 + 3 * 1)] = input[11]. The strides use the full counts even where the
    // loop limits are smaller.
    for (int i = 0; i < ni; ++i)
      for (int j = 0; j < nj; ++j)
        for (int k = 0; k < nk; ++k)
          (*this)(i, j, k) = static_cast<float>(
              input[k + static_cast<long>(counts[2]) * (j + static_cast<long>(counts[1]) * i)]);
  }
  return 0;
}

int DXDataCube::transferCubetoDX() {
  if (data == nullptr || output == nullptr) return 0;
  if (fieldDim == 2) {
    const int n = Smaller(nInput, NrOfElements());
    for (int i = 0; i < n; ++i) output[i] = data[i];
  } else if (fieldDim == 3) {
    std::cout << "Writing 3D Data from Cube to DX\n"
              << "Size: " << counts[0] << 'x' << counts[1] << 'x' << counts[2] << '\n';
    const int ni = Smaller(counts[0], size[1]);
    const int nj = Smaller(counts[1], size[2]);
    const int nk = Smaller(counts[2], size[3]);
    // Same offsets as in transferDXtoCube, so a round trip puts each value back in its place,
    // rounded to float on the way.
    for (int i = 0; i < ni; ++i)
      for (int j = 0; j < nj; ++j)
        for (int k = 0; k < nk; ++k)
          output[k + static_cast<long>(counts[2]) * (j + static_cast<long>(counts[1]) * i)] =
              (*this)(i, j, k);
  }
  return 0;
}

// The body casts to DataCube& to reach the base listing; inserting c itself would select this
// operator again and recurse without end.
std::ostream& operator<<(std::ostream& os, DXDataCube const& c) {
  os << "DXDatacube\n";
  // The listing every cube prints, the one the zpx output embeds.
  os << static_cast<DataCube&>(const_cast<DXDataCube&>(c)) << '\n';
  os << "Dimension:" << c.fieldDim << "  " << "#Positions:" << c.positions << "  " << '\n';
  os << "i   " << "origin  " << " length  " << "delta  " << '\n';
  if (c.origin != nullptr && c.counts != nullptr && c.deltas != nullptr)
    for (int i = 0; i < c.fieldDim && i < 3; ++i)
      os << i << " " << c.origin[i] << " " << c.counts[i] << c.deltas[i] << '\n';
  os << "Total Nr. of input:" << c.nInput << " " << "TotalNr of outpu:" << c.nOutput << '\n';
  return os;
}
