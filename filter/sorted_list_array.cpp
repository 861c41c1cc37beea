/*
 * Keeps a doubly linked list threaded through index arrays, with the heaviest member at the tail.
 * A bucket per weight gives the insertion point and a nonzero weight marks membership, so every
 * change must keep weights, links and buckets in step.
 */
#include "filter/sorted_list_array.h"

#include <iostream>

SortedListArray::SortedListArray(int s, int b) { Reset(s, b); }

int SortedListArray::Reset(int s, int b) {
  if (s < 0) {
    std::cout << "ListArray::Reset: Cannot reset to negative length!\n";
    return 1;
  }
  tail = 0;
  size = s;
  weights.Reset(s);
  above.Reset(s);
  below.Reset(s);
  bucketCount = b;
  buckets.Reset(b);
  return 0;
}

int SortedListArray::InsertSorted(int i, int w) {
  if (i < 1 || i > size || weights[i] != 0 || w < 1 || w > bucketCount) {
    std::cout << "InsertSorted: element " << i << " of weight " << w << " does not fit a list of "
              << size << " elements and " << bucketCount << " weights!\n";
    return 1;
  }
  weights[i] = w;
  int h = buckets[w];
  // An empty bucket defers to the next heavier one: with member 1 of weight 5 and member 2 of
  // weight 3, a new weight 4 lands between them.
  for (int u = w + 1; h == 0 && u <= bucketCount; ++u) h = buckets[u];
  if (h != 0) {
    below[i] = below[h];
    if (below[h] != 0) above[below[h]] = i;
    above[i] = h;
    below[h] = i;
  } else {
    below[i] = tail;
    if (tail != 0) above[tail] = i;
    above[i] = 0;
    tail = i;
  }
  buckets[w] = i;
  return 0;
}

int SortedListArray::CutTail() {
  if (tail == 0) return 0;
  const int t = tail;
  if (below[t] != 0) above[below[t]] = 0;
  // Only the bucket of its own weight can name a member.
  const int w = weights[t];
  if (w >= 1 && w <= bucketCount && buckets[w] == t) buckets[w] = 0;
  weights[t] = 0;
  tail = below[t];
  return 0;
}

int SortedListArray::Remove(int a) {
  if (a <= 0 || a > size || weights[a] == 0) {
    std::cout << "Remove: Invalid position!\n";
    return 1;
  }
  if (below[a] != 0) above[below[a]] = above[a];
  if (above[a] != 0) {
    below[above[a]] = below[a];
  } else {
    tail = below[a];
  }
  const int w = weights[a];
  // The neighbour towards the tail takes over the bucket if it shares the weight; otherwise no
  // member of that weight is left.
  if (buckets[w] == a) buckets[w] = (above[a] != 0 && weights[above[a]] == w) ? above[a] : 0;
  weights[a] = 0;
  below[a] = 0;
  above[a] = 0;
  return 0;
}
