#include "tree/skeletonization.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/index_pattern.h"

Skeletonization::Skeletonization() { Build(6, 13); }

Skeletonization::Skeletonization(int type) {
  if (type == 6)
    Build(6, 13);
  else if (type == 26)
    Build(26, 22);
}

Skeletonization::~Skeletonization() {
  for (Primitive* p : templates) delete p;
  templates.clear();
}

// Every base in every orientation the nested rotation loops reach, each put at
// the front of the list; then of each distinct pattern only the copy nearest
// the front stays. The orientations are made twice rather than all held at
// once (they are some 67000 for the 26 family): first to find the last one
// of each pattern, then to keep those.
void Skeletonization::Build(int family, int count) {
  static const short kAngles[4] = {0, 90, 180, 270};
  auto forEach = [&](auto visit) {
    size_t index = 0;
    for (int nr = 1; nr <= count; ++nr)
      for (short j = 1; j <= 3; ++j)
        for (short a1 : kAngles)
          for (short k = 1; k <= 3; ++k) {
            if (k == j) continue;
            for (short a2 : kAngles)
              for (short l = 1; l <= 3; ++l) {
                if (l == k) continue;
                for (short a3 : kAngles)
                  for (short m = 0; m <= 3; ++m) {
                    Primitive p(nr, family);
                    p.Mirror(m);
                    p.Rotate(j, a1);
                    p.Rotate(k, a2);
                    p.Rotate(l, a3);
                    visit(index++, p);
                  }
              }
          }
  };
  auto keyOf = [](const Primitive& p, Mask& mask) {
    p.Masks(mask.care, mask.ones);
    mask.id = p.id;
    return (static_cast<uint64_t>(mask.care) << 27) | mask.ones;
  };
  std::unordered_map<uint64_t, size_t> last;
  forEach([&](size_t index, const Primitive& p) {
    Mask mask;
    last[keyOf(p, mask)] = index;
  });
  // Each kept pattern with the mask worked out while finding it.
  std::vector<std::pair<Primitive, Mask>> kept;
  kept.reserve(last.size());
  forEach([&](size_t index, const Primitive& p) {
    Mask mask;
    if (last[keyOf(p, mask)] == index) kept.emplace_back(p, mask);
  });
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    const Mask& mask = it->second;
    templates.push_back(new Primitive(it->first));
    masks_.push_back(mask);
    care_.push_back(mask.care);
    ones_.push_back(mask.ones);
  }
}

// Most neighbourhoods match no template, so every mask is tried: in blocks
// the compiler can test side by side, then the first match within the block.
int Skeletonization::FirstMatch(uint32_t care, uint32_t ones) const {
  constexpr size_t kBlock = 16;
  const size_t n = care_.size();
  const uint32_t* c = care_.data();
  const uint32_t* o = ones_.data();
  size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    uint32_t hit = 0;
    for (size_t j = 0; j < kBlock; ++j) hit |= ((ones ^ o[i + j]) & care & c[i + j]) == 0;
    if (hit != 0) break;
  }
  for (; i < n; ++i)
    if (((ones ^ o[i]) & care & c[i]) == 0) return static_cast<int>(i);
  return -1;
}

bool Skeletonization::MatchesBits(uint32_t cells) const {
  return FirstMatch((1u << 27) - 1, cells) >= 0;
}

int Skeletonization::IsPrimitivetDeleteable(Primitive* p) {
  uint32_t care = 0;
  uint32_t ones = 0;
  p->Masks(care, ones);
  return FirstMatch(care, ones) >= 0 ? 1 : 0;
}

// The pattern is a file name with one number field, never a format. A
// refused pattern or a file that cannot be written gives 1.
int Skeletonization::writeQuirva(char* pattern) {
  if (pattern == nullptr) return 1;
  int result = 0;
  for (int nr = 1; nr <= 22; ++nr) {
    std::string name;
    if (!FormatIndexPattern(pattern, nr, name)) return 1;
    Primitive p(nr, 26);
    if (p.writeQuirvA(&name[0]) != 0) result = 1;
  }
  return result;
}
