#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "tree/primitive.h"

class Compartment;

// The deletion templates of the thinning: a few base patterns with all their
// cube symmetries. A compartment may be deleted when its 3 x 3 x 3
// neighbourhood matches some template.
class Skeletonization {
 public:
  std::list<Primitive*> templates;  // owned

  Skeletonization();               // the 6-neighbourhood family
  explicit Skeletonization(int type);  // 6 or 26; any other type: no templates
  ~Skeletonization();
  Skeletonization(const Skeletonization&) = delete;
  Skeletonization& operator=(const Skeletonization&) = delete;

  // New primitives of a compartment's neighbourhood; the caller deletes them.
  Primitive* CompartmentToPrimitive26(Compartment* c);
  Primitive* CompartmentToPrimitive(Compartment* c);

  int IsPrimitivetDeleteable(Primitive* p);
  int IsCompartmentDeleteable(Compartment* c);
  int IsCompartmentDeleteable26(Compartment* c);
  // Base number of the first matching template, 0 when none matches.
  int CompartmentIsDeleteableBy26(Compartment* c);

  int writeQuirva(char* pattern);

  // The same test as IsCompartmentDeleteable26 without a temporary
  // primitive: the thinning asks it for every boundary compartment of every
  // pass. Results of neighbourhoods already seen are kept in a small cache.
  bool Deletable26(const Compartment* c);
  // Whether a neighbourhood word (bit 9x + 3y + z set for a present cell)
  // matches some template.
  bool MatchesBits(uint32_t cells) const;
  // MatchesBits through the cache.
  bool CachedMatch(uint32_t cells);

  // The 27-bit neighbourhood word of a compartment from its 26 neighbour
  // connections, centre included.
  static uint32_t NeighbourBits26(const Compartment* c);

 private:
  struct Mask {
    uint32_t care;
    uint32_t ones;
    short id;
  };
  void Build(int family, int count);
  int FirstMatch(uint32_t care, uint32_t ones) const;

  std::vector<Mask> masks_;  // the templates' words, in the order of `templates`
  std::vector<uint32_t> care_, ones_;  // the same words side by side for matching
  static constexpr int kCacheBits = 18;
  std::vector<uint32_t> cache_;  // bit 31 valid, bit 30 result, low 27 bits the word
};
