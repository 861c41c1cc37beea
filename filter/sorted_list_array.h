#pragma once

#include "core/array.h"

// The integers 1 .. size kept in non-increasing order of a weight, with one
// bucket per weight so that an insertion finds its place without sorting.
// Members of equal weight stand in the order they took that weight, the
// earliest nearest the tail.
class SortedListArray {
 public:
  Array<int> weights;  // 0: not a member
  Array<int> above;    // towards the tail
  Array<int> below;    // away from the tail
  int tail = 0;
  int size = 0;
  int bucketCount = 0;
  Array<int> buckets;  // per weight: the member of that weight farthest from the tail

  SortedListArray() = default;
  SortedListArray(int size, int bucketCount);

  int Reset(int size, int bucketCount);
  // 1 (with a message) for an element outside 1 .. size, one already in the
  // list, or a weight outside 1 .. bucketCount: the table has no room for it.
  int InsertSorted(int i, int w);
  int Tail() const { return tail; }
  int CutTail();
  int IsIn(int i) const { return weights[i] != 0 ? 1 : 0; }
  int Weight(int i) const { return weights[i]; }
  int Remove(int a);
};
