/*
 * Runs the image stages, which turn the loaded volume step by step into the one the tree stages
 * read. They share one pattern: refuse with 10001 when the predecessor has not finished, drop
 * their own and later results with CleanUp, create the result with MakeStageResult, work on it,
 * and raise the state last. Running a stage again therefore discards what was built on its old
 * result. An error leaves through Failed, which takes the state back to that of the predecessor.
 */
#include "pipeline/reconstruction.h"

#include <iostream>

#include "filter/transform.h"
#include "segmentation/segmentation.h"
#include "tree/multi_compartment_list.h"

namespace {

// The filter stages split the volume until the first block's longest edge is
// below this, so that each diffusion problem stays small.
const int kLargestBlockEdge = 100;
// Bounds the splitting loop, so it ends even when the edge does not fall below the limit.
const int kMaxSplits = 10;

}  // namespace

// Lets a stage release its half-made result and return its code in one statement. It does not set
// lastError.
int Reconstruction::Failed(int from, int code) {
  CleanUp(from);
  return code;
}

int Reconstruction::MakeStageResult(DataCube* input, int bypass, DataCube*& result, int& owned) {
  // Only the value 1 bypasses; any other value makes a copy.
  if (bypass == 1) {
    result = input;
    owned = 0;
    return 0;
  }
  result = new DataCube(*input);
  // Set before the memory check, so that Failed also frees a cube whose buffer could not be
  // allocated.
  owned = 1;
  // A volume without voxels needs no buffer, so a missing one is an error only when there are
  // elements to hold. The values are assigned after this check.
  if (input->NrOfElements() > 0 && result->allocated == 0) return 1003;
  *result = *input;
  return 0;
}

int Reconstruction::TransformData() {
  if (state < 1) return 10001;
  // Keeps origin and drops everything derived from it, also when the state was already higher.
  CleanUp(1);
  int code = MakeStageResult(origin, transformOptions.bypass, transformed, transformedOwned);
  if (code != 0) return Failed(1, code);
  // When bypassed, transformed is origin itself, and thresholding it would change the loaded
  // volume.
  if (transformOptions.bypass != 1) {
    Transform transform(transformed);
    // The limits are given on the scale 0..255 and the voxels are compared on 0..1: a threshold of
    // 100 becomes about 0.392. Scaling comes last, so the limits apply to the values as the stage
    // received them.
    transform.ThresholdDataLow(transformOptions.lowerThreshold / 255.0, 0.0);
    transform.ThresholdDataHigh(transformOptions.upperThreshold / 255.0, 1.0);
    transform.AutoScaleData();
  }
  state = 2;
  return 0;
}

int Reconstruction::FilterStage(DataCube* input, RecFilterOptions& options, bool verbose,
                                DataCube*& result, int& owned) {
  if (options.bypass == 1) return MakeStageResult(input, 1, result, owned);
  if (verbose) std::cout << "Start to filter" << std::endl;
  const int code = MakeStageResult(input, 0, result, owned);
  if (code != 0) return code;
  if (verbose) std::cout << "1" << std::endl;
  // The list is built on the result, not on the input, so the volume of the previous stage keeps
  // its values.
  MultiCompartmentList* blocks = new MultiCompartmentList(result, callBack);
  if (verbose) std::cout << "2" << std::endl;
  int splits = 0;
  int edge = 0;
  // Splits at least once, even a volume that is already small, and at most ten times.
  do {
    edge = blocks->createNextLevelSmart();
    ++splits;
  } while (edge >= kLargestBlockEdge && splits < kMaxSplits);
  if (verbose) std::cout << "3" << std::endl;
  lastError = blocks->filter(options);
  // Freed before the code is tested, so the failure path does not leak the blocks. The result
  // itself is released by the caller through Failed.
  delete blocks;
  if (lastError != 0) return lastError;
  if (verbose) std::cout << "3" << std::endl;
  return 0;
}

int Reconstruction::FirstFilter() {
  if (state < 2) return 10001;
  CleanUp(2);
  const int code = FilterStage(transformed, firstFilterOptions, true, filtered, filteredOwned);
  if (code != 0) return Failed(2, code);
  state = 3;
  return 0;
}

int Reconstruction::SecondFilter() {
  if (state < 4) return 10001;
  CleanUp(4);
  // Same work as the first filter, on the segmented volume and without the progress output.
  const int code = FilterStage(segmented, secondFilterOptions, false, filteredsegmented,
                               filteredsegmentedOwned);
  if (code != 0) return Failed(4, code);
  state = 5;
  return 0;
}

int Reconstruction::FirstSegmentation() {
  if (state < 3) return 10001;
  CleanUp(3);
  SegmentationOptions& o = firstSegmentationOptions;
  int code = MakeStageResult(filtered, o.bypass, segmented, segmentedOwned);
  if (code != 0) return Failed(3, code);
  if (o.bypass != 1) {
    // Reads filtered and writes segmented, which at this point holds a copy of the same values.
    Segmentation segmentation(filtered, segmented, callBack);
    switch (o.method) {
      case 0:
        std::cout << "Start Global Thresholding\n";
        code = segmentation.SegmentateByGlobalThresholding(o.absHigh);
        break;
      case 1:
        std::cout << "Start structural thresholding\n"
                  << "AbsLow=" << o.absLow << " absHigh=" << o.absHigh << " eps=" << o.eps
                  << '\n';
        code = segmentation.SegmentateByStructuralThresholding(o.absLow, o.absHigh, o.eps);
        break;
      case 2:
        std::cout << "Start segmentation by Otsumethod\n";
        code = segmentation.SegmentateByOtsuMethod();
        break;
      case 3:
        std::cout << "Fast Marching not implemented yet\n";
        // Refusing after the copy was made is fine, because Failed releases it and the state stays
        // 3.
        return Failed(3, 1);
      default:
        // Any other method keeps the copied values.
        break;
    }
    // A segmentation that could not run leaves no result to build on.
    if (code != 0) return Failed(3, code);
    if (o.method >= 0 && o.method <= 2) std::cout << "done.\n";
  }
  state = 4;
  return 0;
}

int Reconstruction::SecondSegmentation() {
  if (state < 5) return 10001;
  CleanUp(5);
  SegmentationOptions& o = secondSegmentationOptions;
  int code = MakeStageResult(filteredsegmented, o.bypass, final, finalOwned);
  if (code != 0) return Failed(5, code);
  if (o.bypass != 1) {
    // Goes through Transform, with final as the target. Here methods 2 and 3 are both refused,
    // while the first segmentation runs method 2.
    Transform transform(filteredsegmented, callBack);
    switch (o.method) {
      case 0:
        code = transform.GlobalThresholding(o.absHigh, final);
        break;
      case 1:
        code = transform.StructuralThresholding(o.absLow, o.absHigh, o.eps, final);
        break;
      case 2:
      case 3:
        std::cout << "Not implemented yet\n";
        return Failed(5, 1);
      default:
        break;
    }
    if (code != 0) return Failed(5, code);
  }
  state = 6;
  return 0;
}

int Reconstruction::PreProcess() {
  if (state < 6) {
    std::cout << "Reconstruction::PreProcess:Error\n";
    return 10001;
  }
  CleanUp(6);
  std::cout << "Start Preprocess\n";
  PreProcessOptions& o = preProcessOptions;
  int code = MakeStageResult(final, o.bypass, preprocessed, preprocessedOwned);
  if (code != 0) return Failed(6, code);
  if (o.bypass != 1) {
    // Both deletions edit the stage's own copy, so final stays as the segmentation left it. If the
    // second one fails, the result of the first is discarded with it.
    Transform transform(preprocessed);
    if (o.deletePipette == 1) {
      std::cout << "delete Pipett" << std::endl;
      code = transform.deleteCone(o.conePoint1, o.coneRadius1, o.conePoint2, o.coneRadius2);
      if (code != 0) return Failed(6, code);
      std::cout << "finished\n";
    }
    if (o.deleteBoundary == 1) {
      std::cout << "delete boundary" << std::endl;
      code = transform.deleteBoudary(o.boundaryWidth);
      if (code != 0) return Failed(6, code);
      std::cout << "done\n";
    }
  }
  state = 7;
  return 0;
}
