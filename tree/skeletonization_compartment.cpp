// The neighbourhood of a compartment as a pattern, and the deletion tests on
// compartments.
#include "tree/skeletonization.h"

#include "tree/compartment.h"

namespace {

// Neighbour kinds 9..34 with their voxel offsets (dx, dy, dz).
const int kKindOffsets[26][4] = {
    {9, 0, 1, 1},    {10, 0, -1, 1},  {11, 1, 1, 1},    {12, 1, 0, 1},   {13, -1, 0, 1},
    {14, -1, 1, 1},  {15, -1, -1, 1}, {16, 1, -1, 1},   {17, 0, 0, 1},   {18, 1, 0, 0},
    {19, 1, 1, 0},   {20, 0, -1, 0},  {21, -1, 0, 0},   {22, -1, 1, 0},  {23, -1, -1, 0},
    {24, 1, -1, 0},  {25, 0, 1, 0},   {26, 1, 0, -1},   {27, 1, 1, -1},  {28, 0, -1, -1},
    {29, -1, 0, -1}, {30, -1, 1, -1}, {31, -1, -1, -1}, {32, 1, -1, -1}, {33, 0, 1, -1},
    {34, 0, 0, -1},
};

// x varies slowest and z fastest, so offsets of -1..1 number the cells 0..26 with the centre at
// 13. Offset (0, 1, 1) lands in 9 * 1 + 3 * 2 + 2 = 17.
int CellOfOffset(int dx, int dy, int dz) { return 9 * (dx + 1) + 3 * (dy + 1) + (dz + 1); }

// Face chains that reach each cell from the centre: kinds of top 17, right
// 18, back 20, left 21, front 25, bottom 34.
struct Chain {
  int cell;
  // Only the first n kinds count; the rest are 0 fillers.
  short n;
  short k[3];
};
const Chain kFaceChains[26] = {
    {0, 3, {34, 20, 21}}, {9, 2, {34, 20, 0}},  {18, 3, {34, 20, 18}}, {3, 2, {34, 21, 0}},
    {12, 1, {34, 0, 0}},  {21, 2, {34, 18, 0}}, {6, 3, {34, 25, 21}},  {15, 2, {34, 25, 0}},
    {24, 3, {34, 25, 18}}, {1, 2, {21, 20, 0}}, {10, 1, {20, 0, 0}},   {19, 2, {18, 20, 0}},
    {4, 1, {21, 0, 0}},   {22, 1, {18, 0, 0}},  {7, 2, {21, 25, 0}},   {16, 1, {25, 0, 0}},
    {25, 2, {18, 25, 0}}, {2, 3, {21, 20, 17}}, {11, 2, {20, 17, 0}},  {20, 3, {18, 20, 17}},
    {5, 2, {21, 17, 0}},  {14, 1, {17, 0, 0}},  {23, 2, {18, 17, 0}},  {8, 3, {21, 25, 17}},
    {17, 2, {25, 17, 0}}, {26, 3, {18, 25, 17}},
};

}  // namespace

uint32_t Skeletonization::NeighbourBits26(const Compartment* c) {
  uint32_t bits = 1u << 13;
  for (const auto& k : kKindOffsets)
    if (c->HasConnection(static_cast<short>(k[0]))) bits |= 1u << CellOfOffset(k[1], k[2], k[3]);
  return bits;
}

Primitive* Skeletonization::CompartmentToPrimitive26(Compartment* c) {
  Primitive* p = new Primitive();
  const uint32_t bits = NeighbourBits26(c);
  for (int i = 0; i < 27; ++i) p->Cell(i) = (bits >> i) & 1u;
  return p;
}

// Unlike NeighbourBits26, this looks up edge and corner neighbours through face kinds, so the two
// patterns of one compartment may differ. Cell 17, for example, is asked for as kind 25 then 17
// and not as kind 9. The caller owns the result and has to delete it.
Primitive* Skeletonization::CompartmentToPrimitive(Compartment* c) {
  Primitive* p = new Primitive();
  p->Cell(13) = 1;
  for (const Chain& ch : kFaceChains) {
    const Compartment* n = ch.n == 1   ? c->GetConnection(ch.k[0])
                           : ch.n == 2 ? c->NeigbourOfNeigbour(ch.k[0], ch.k[1])
                                       : c->NeigbourOfNeigbourOfNeigbour(ch.k[0], ch.k[1], ch.k[2]);
    p->Cell(ch.cell) = n != nullptr ? 1 : 0;
  }
  return p;
}

// The pattern lives only for this call, so IsPrimitivetDeleteable must not keep the pointer.
int Skeletonization::IsCompartmentDeleteable(Compartment* c) {
  Primitive* p = CompartmentToPrimitive(c);
  const int r = IsPrimitivetDeleteable(p);
  delete p;
  return r;
}

int Skeletonization::IsCompartmentDeleteable26(Compartment* c) { return Deletable26(c) ? 1 : 0; }

int Skeletonization::CompartmentIsDeleteableBy26(Compartment* c) {
  const int at = FirstMatch((1u << 27) - 1, NeighbourBits26(c));
  return at < 0 ? 0 : masks_[static_cast<size_t>(at)].id;
}

bool Skeletonization::Deletable26(const Compartment* c) { return CachedMatch(NeighbourBits26(c)); }

// Puts a direct-mapped cache in front of MatchesBits. Bits 0..26 of a slot hold the pattern, bit
// 30 the answer, and bit 31 marks it filled, so a zeroed slot never hits. The centre-only pattern
// 0x2000 is kept as 0xC0002000 if it matches, else as 0x80002000. Stored answers are not checked
// again, so they hold only while the masks stay the same.
bool Skeletonization::CachedMatch(uint32_t bits) {
  if (cache_.empty()) cache_.assign(size_t{1} << kCacheBits, 0);
  // The top kCacheBits bits of the wrapped 32-bit product choose the slot. Patterns that share a
  // slot evict each other, which costs a new match but not a wrong answer, as the whole pattern is
  // compared.
  uint32_t& slot = cache_[(bits * 2654435761u) >> (32 - kCacheBits)];
  const uint32_t tag = 0x80000000u | bits;
  if ((slot & ~0x40000000u) == tag) return (slot & 0x40000000u) != 0;
  const bool r = MatchesBits(bits);
  slot = tag | (r ? 0x40000000u : 0u);
  return r;
}
