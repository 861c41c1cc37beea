/*
 * Runs the NLD filter over each compartment's box, widened by a margin, and pastes the inner part
 * into a work copy of the cube. The cube itself is overwritten once every block has succeeded, so
 * an early error return leaves its voxels unfiltered.
 */
#include <iostream>

#include "filter/filter_options.h"
#include "filter/nld.h"
#include "tree/compartment_list.h"

int CompartmentList::filter(FilterOptions& options) {
  std::ostream& out = std::cout;
  if (cube == nullptr || cube->data == nullptr || cube->dim != 3) {
    out << "CompartmentList::filter: The filter needs a three-dimensional cube with voxels!\n";
    return NLD_STEP_FAILED;
  }
  // The filtered blocks collect here; every block is cut from the
  // unfiltered cube, so the order of the blocks does not matter.
  DataCube work(*cube);
  if (work.data == nullptr) return 1003;
  work = *cube;

  Vector<int> margin(3);
  Vector<int> offset(3);
  // Six extra voxels on each side: a box starting at 20 with size 10 is filtered as voxels 14 to
  // 35, size 22.
  for (int k = 1; k <= 3; ++k) margin[k] = 6;

  const int n = nrOfCompartments;
  int k = 0;
  for (Compartment* c : compartments) {
    ++k;
    out << "Process with Cube: " << k << "of " << n << "\n";
    callback(ProgressPercent(k, n));

    Vector<int> blockStart = c->start - margin;
    Vector<int> blockSize = c->size + margin + margin;
    out << "Start Vector:\n" << blockStart;
    out << "Size Vector:\n" << blockSize;

    DataCube block(3);
    block.size = blockSize;
    block.spaceing = work.spaceing;
    if (block.MallocCube() != 0 || block.data == nullptr) {
      out << "nld-test";
      return 1003;
    }
    block.CopyDataCubeIntoDataCube(cube, blockStart, blockSize, offset);

    NLD nld(&block);
    nld.SetFilterOptions(options);
    out << "Start to filter...";
    const int result = nld.execute();
    if (result != 0) {
      out << "nld-test";
      return result;
    }
    out << "done.\n";
    // Skips the margin inside the block, so just the compartment's own voxels land at its start.
    work.CopyDataCubeIntoDataCube(&block, margin, c->size, c->start);
  }
  *cube = work;
  return 0;
}
