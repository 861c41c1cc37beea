#include "tree/compartment_list.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <memory>
#include <unordered_map>
#include <vector>

#include "tree/compartment_radius.h"

namespace {

// The first label of a path; a compartment that never got one has a key of
// its own instead of a read past an empty path.
constexpr int64_t kNoLabel = INT64_MIN;

int64_t FirstLabel(const Compartment* c) {
  return c->shellIndex.empty() ? kNoLabel : static_cast<int64_t>(c->shellIndex.front());
}

int Z(const Vector<int>& v) { return v.length >= 3 ? v[3] : 0; }

double StartDistance(const DataCube* cube, const Compartment* a, const Compartment* b) {
  return CubeNorm(*cube, a->start[1] - b->start[1], a->start[2] - b->start[2],
                      Z(a->start) - Z(b->start));
}

constexpr short kFaceKinds[6] = {17, 18, 20, 21, 25, 34};

// The compartments reached from the body, bucketed by start position on a
// grid, for asking many times whether one within a distance r of a given
// compartment lies farther from the body: each question visits the cells of
// the box that holds the ball of radius r instead of the whole list. The
// answer is the same, since every compartment that can pass the test lies in
// that box. Only for 3-D cubes with positive spacings and a positive finite r.
class StartGrid {
 public:
  // Only compartments farther from the body than `floor` are asked about, so
  // only those are kept.
  StartGrid(const DataCube* cube, const CompartmentSequence& compartments, double r, int floor)
      : cube_(cube), r_(r) {
    if (cube == nullptr || cube->dim < 3 || !(r > 0) || !std::isfinite(r)) return;
    for (int a = 1; a <= 3; ++a)
      if (!(cube->spaceing[a] > 0) || !std::isfinite(cube->spaceing[a])) return;
    // The members are read from the list in each pass rather than copied
    // out first: at the finest level they are nearly all compartments.
    auto reached = [floor](const Compartment* c) {
      return c != nullptr && !(c->flags & NOTCONNECTED) && c->distance > floor;
    };
    size_t count = 0;
    int64_t lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
      lo[a] = INT64_MAX;
      hi[a] = INT64_MIN;
    }
    for (const Compartment* c : compartments) {
      if (!reached(c)) continue;
      ++count;
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min<int64_t>(lo[a], Coordinate(c, a));
        hi[a] = std::max<int64_t>(hi[a], Coordinate(c, a));
      }
    }
    if (count == 0) {
      usable_ = true;
      return;
    }
    // Cells and members are counted in 32 bits.
    if (count > UINT32_MAX / 8) return;
    // Half width of the box in voxels: |d_a| * spacing_a <= DCNorm < r, with
    // a margin against rounding.
    for (int a = 0; a < 3; ++a) {
      const double w = std::floor(r / cube->spaceing[a + 1]) + 2;
      const double extent = static_cast<double>(hi[a] - lo[a] + 1);
      width_[a] = w;
      reach_[a] = static_cast<int64_t>(std::min(w, extent));
      lo_[a] = lo[a];
      edge_[a] = std::max<int64_t>(1, reach_[a]);
    }
    // Not many more cells than compartments.
    const double limit = 4.0 * static_cast<double>(count) + 1024;
    for (;;) {
      double cells = 1;
      for (int a = 0; a < 3; ++a) {
        cells_[a] = (hi[a] - lo[a]) / edge_[a] + 1;
        cells *= static_cast<double>(cells_[a]);
      }
      if (cells <= limit) break;
      for (int a = 0; a < 3; ++a) edge_[a] *= 2;
    }
    const size_t total = static_cast<size_t>(cells_[0] * cells_[1] * cells_[2]);
    begin_.assign(total + 1, 0);
    for (const Compartment* c : compartments)
      if (reached(c)) ++begin_[Cell(c) + 1];
    for (size_t i = 0; i < total; ++i) begin_[i + 1] += begin_[i];
    members_.resize(count);
    // Each cell's start moves up while it is filled, then back by one cell.
    for (Compartment* c : compartments)
      if (reached(c)) members_[begin_[Cell(c)]++] = c->Handle();
    for (size_t i = total; i > 0; --i) begin_[i] = begin_[i - 1];
    begin_[0] = 0;
    usable_ = true;
  }

  bool usable() const { return usable_; }

  // CheckIfThereIsInTheRNeigbourHoodABiggerDistance (c, r).
  int Bigger(const Compartment* c) const {
    if (members_.empty()) return 0;
    int64_t from[3], to[3];
    // The termination itself may lie outside the box of the members (a
    // NOTCONNECTED flag left from an earlier body): the box around it takes
    // the full half width then.
    for (int a = 0; a < 3; ++a) {
      const double p = static_cast<double>(Coordinate(c, a) - lo_[a]);
      const double last = static_cast<double>(cells_[a] * edge_[a] - 1);
      if (p + width_[a] < 0 || p - width_[a] > last) return 0;
      from[a] = p - width_[a] <= 0 ? 0 : static_cast<int64_t>(p - width_[a]) / edge_[a];
      to[a] = p + width_[a] >= last ? cells_[a] - 1 : static_cast<int64_t>(p + width_[a]) / edge_[a];
    }
    for (int64_t z = from[2]; z <= to[2]; ++z)
      for (int64_t y = from[1]; y <= to[1]; ++y)
        for (int64_t x = from[0]; x <= to[0]; ++x) {
          const size_t cell = static_cast<size_t>((z * cells_[1] + y) * cells_[0] + x);
          for (uint32_t i = begin_[cell]; i < begin_[cell + 1]; ++i) {
            const Compartment* o = CompartmentPool::At(members_[i]);
            if (o == c || o->distance <= c->distance) continue;
            if (StartDistance(cube_, c, o) < r_) return 1;
          }
        }
    return 0;
  }

 private:
  static int64_t Coordinate(const Compartment* c, int a) {
    return a < 2 ? c->start[a + 1] : Z(c->start);
  }
  size_t Cell(const Compartment* c) const {
    int64_t k[3];
    for (int a = 0; a < 3; ++a) k[a] = (Coordinate(c, a) - lo_[a]) / edge_[a];
    return static_cast<size_t>((k[2] * cells_[1] + k[1]) * cells_[0] + k[0]);
  }

  const DataCube* cube_;
  double r_;
  bool usable_ = false;
  int64_t lo_[3] = {0, 0, 0}, reach_[3] = {0, 0, 0}, edge_[3] = {1, 1, 1}, cells_[3] = {1, 1, 1};
  double width_[3] = {0, 0, 0};  // half width of the box in voxels
  // Handles rather than pointers: the members are nearly all compartments.
  std::vector<uint32_t> begin_;
  std::vector<uint32_t> members_;
};

}  // namespace

template <typename Add>
int CompartmentList::DetectCellbodyPoints(double percent, Add add) {
  int lastShell = 0;
  for (int i = 1; i <= maxShell; ++i) {
    const ShellBucket* bucket =
        i < static_cast<int>(shellBuckets.size()) ? &shellBuckets[i] : nullptr;
    const size_t n = bucket != nullptr ? bucket->size() : 0;
    if (n == 0) {
      std::cout << "Liste leer!1\n";
      continue;
    }
    // Groups in order of opening; the first opened wins among equal counts.
    std::vector<std::pair<int64_t, size_t>> groups;
    std::unordered_map<int64_t, size_t> where;
    for (const Compartment* c : *bucket) {
      const int64_t key = FirstLabel(c);
      auto found = where.find(key);
      if (found == where.end()) {
        where.emplace(key, groups.size());
        groups.emplace_back(key, 1);
      } else {
        ++groups[found->second].second;
      }
    }
    std::cout << "Distanz:   " << i << "\n\n\n";
    size_t winner = 0;
    for (size_t g = 1; g < groups.size(); ++g)
      if (groups[g].second > groups[winner].second) winner = g;
    const double share = static_cast<double>(groups[winner].second) / static_cast<double>(n) * 100;
    if (!(share > percent)) break;
    for (Compartment* c : *bucket)
      if (FirstLabel(c) == groups[winner].first) c->flags |= CELLBODY;
    lastShell = i;
  }
  std::cout << "sind wir noch da?\n";
  for (int j = 1; j <= lastShell; ++j) {
    const ShellBucket* bucket =
        j < static_cast<int>(shellBuckets.size()) ? &shellBuckets[j] : nullptr;
    if (bucket == nullptr || bucket->empty()) {
      std::cout << "Liste leer! bei Index" << j << '\n';
      continue;
    }
    for (Compartment* c : *bucket) {
      if (!(c->flags & CELLBODY)) continue;
      add(c);
    }
  }
  // The offsets of the body's balls are not asked for again before the
  // thinning; their memory serves the termination checks that come next.
  ReleaseBallTable();
  return 0;
}

int CompartmentList::DetectCellbody(std::list<Vector<double>>* out, double percent) {
  if (out == nullptr) return DetectCellbody(nullptr, percent);
  return DetectCellbodyPoints(percent, [out](Compartment* c) {
    Vector<double> sphere(4);
    sphere[1] = c->start[1] * c->spaceing[1];
    sphere[2] = c->start[2] * c->spaceing[2];
    sphere[3] = c->dim >= 3 ? c->start[3] * c->spaceing[3] : 0.0;
    sphere[4] = c->CalculateRadius(1.0, 1);
    out->push_front(sphere);
  });
}

int CompartmentList::DetectCellbody(std::nullptr_t, double percent) {
  return DetectCellbodyPoints(percent, [](Compartment*) {});
}

int CompartmentList::DetectCellbody(CellBodyPoints* out, double percent) {
  if (out == nullptr) return DetectCellbody(nullptr, percent);
  return DetectCellbodyPoints(percent, [out](Compartment* c) {
    const bool hasZ = c->dim >= 3;
    out->push_front(c->start[1], c->start[2], hasZ ? c->start[3] : 0, c->spaceing[1],
                    c->spaceing[2], hasZ ? c->spaceing[3] : 0.0, hasZ,
                    c->CalculateRadius(1.0, 1));
  });
}

// variant 0: 27 (>), 1: 27 sharp (>=), 2: faces (>), 3: shell model.
int CompartmentList::SearchMaxima(int variant) {
  if (variant == 2) std::cout << "Start detection of dendrite terminations using 6 neigbourhood.\n";
  if (variant == 3) std::cout << "Start detection of dendrite terminations with the shell model\n";
  bool unreached = false;
  long k = 0, lastCall = 0;
  for (Compartment* c : compartments) {
    ++k;
    if (variant == 0) {
      if (k - lastCall > 10) {
        callback(ProgressPercent(k, nrOfCompartments));
        lastCall = k;
      }
    } else {
      callback(ProgressPercent(k, nrOfCompartments));
    }
    const bool reached = variant == 1 ? c->distance != kNotReached : c->distance < kNotReached;
    if (!reached) {
      c->flags &= ~ENDPOINT;
      c->flags |= NOTCONNECTED;
      unreached = true;
      continue;
    }
    c->flags |= ENDPOINT;
    auto beaten = [&](const Compartment* n) {
      switch (variant) {
        case 1: return n->distance >= c->distance;
        case 3: return n->shell > c->shell;
        default: return n->distance > c->distance;
      }
    };
    bool isMax = true;
    if (variant == 2) {
      for (short kind : kFaceKinds) {
        const Compartment* n = c->GetConnection(kind);
        if (n != nullptr && beaten(n)) {
          isMax = false;
          break;
        }
      }
    } else {
      uint32_t newest[26];
      c->connections.NewestNeighbourHandles(newest);
      for (short kind = 9; kind <= 34; ++kind) {
        const Compartment* n = CompartmentPool::At(newest[kind - 9]);
        if (n != nullptr && beaten(n)) {
          isMax = false;
          break;
        }
      }
    }
    if (isMax)
      buttonCompList.push_back(c);
    else
      c->flags &= ~ENDPOINT;
  }
  if (variant <= 1 && unreached)
    std::cout << "Threre are compartments which are not connected to the cellbody, they should be "
                 "deleted!\n";
  switch (variant) {
    case 0:
      std::cout << "Detected " << buttonCompList.size()
                << " dendrite terminations using a 27 neigbourhood (>).\n";
      break;
    case 1:
      std::cout << "Detected " << buttonCompList.size()
                << " dendrite terminations using 27 neigbours and sharp distance (>=).\n";
      break;
    case 2:
      std::cout << "Detected " << buttonCompList.size() << " LokalMaxima using 6 neigbourhood..\n";
      break;
    default:
      std::cout << "Detected " << buttonCompList.size() << " LokalMaxima.\n";
      break;
  }
  return 0;
}

int CompartmentList::SearchLokalMaximaOfDistance27AndCreateButtonCompList() {
  return SearchMaxima(0);
}

int CompartmentList::SearchLokalMaximaOfDistance27SharpAndCreateButtonCompList() {
  return SearchMaxima(1);
}

int CompartmentList::SearchLokalMaximaOfDistance6AndCreateButtonCompList() {
  return SearchMaxima(2);
}

int CompartmentList::SearchLokalMaximaAndCreateButtonCompList_ShellModel() {
  return SearchMaxima(3);
}

int CompartmentList::CheckIfThereIsInTheRNeigbourHoodABiggerDistance(Compartment* c, double r) {
  for (const Compartment* x : compartments) {
    if (x == c || (x->flags & NOTCONNECTED) || x->distance <= c->distance) continue;
    if (StartDistance(cube, c, x) < r) return 1;
  }
  return 0;
}

int CompartmentList::CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther(double minDistance,
                                                                               double r) {
  // Distances and NOTCONNECTED stay as they are during the first pass.
  auto nearBody = [&](const Compartment* t) {
    return body != nullptr && StartDistance(cube, body, t) < minDistance;
  };
  // The grid holds only what the closest of the terminations asked about
  // could be beaten by.
  std::unique_ptr<StartGrid> grid;
  int floor = INT_MAX;
  for (const Compartment* t : buttonCompList)
    if (!nearBody(t)) floor = std::min(floor, t->distance);
  if (floor != INT_MAX) grid = std::make_unique<StartGrid>(cube, compartments, r, floor);
  auto bigger = [&](Compartment* t) {
    return grid->usable() ? grid->Bigger(t) : CheckIfThereIsInTheRNeigbourHoodABiggerDistance(t, r);
  };
  for (auto it = buttonCompList.begin(); it != buttonCompList.end();) {
    Compartment* t = *it;
    if (nearBody(t)) {
      std::cout << "Compartment:\n"
                << t->id << " is not meaningfull because termination, to tight at cellbody.\n";
    } else if (bigger(t) == 1) {
      std::cout << "Compartment:\n"
                << t->id << '\n'
                << "is not meaningfull because a in " << r << "qm distance is bigger.\n";
    } else {
      ++it;
      continue;
    }
    t->flags &= ~ENDPOINT;
    it = buttonCompList.erase(it);
  }
  grid.reset();  // before the distances are computed again
  for (auto it = buttonCompList.begin(); it != buttonCompList.end(); ++it) {
    const Compartment* t = *it;
    const double limit = 2.0 * t->size[1];
    for (auto jt = buttonCompList.begin(); jt != buttonCompList.end();) {
      Compartment* other = *jt;
      if (jt == it) {
        ++jt;
        continue;
      }
      const double dx = t->start[1] - other->start[1];
      const double dy = t->start[2] - other->start[2];
      const double dz = Z(t->start) - Z(other->start);
      if (std::sqrt(dx * dx + dy * dy + dz * dz) < limit) {
        std::cout << "Compartment:\n"
                  << other->id << '\n'
                  << "is not meaningfull because to tight to another one.\n";
        // A second entry of the same compartment (a search run twice) goes,
        // but the compartment stays a termination through its first entry.
        if (other != t) other->flags &= ~ENDPOINT;
        jt = buttonCompList.erase(jt);
      } else {
        ++jt;
      }
    }
  }
  ResetDistancesFromBody();
  CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction();
  std::cout << "Finally detected " << buttonCompList.size() << " dendrite terminations\n";
  return 0;
}

int CompartmentList::CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther_ShellModel(double,
                                                                                         double) {
  std::list<std::list<Compartment*>> groups;
  while (!buttonCompList.empty()) {
    const Compartment* first = buttonCompList.front();
    const int shell = first->shell;
    const int64_t label = FirstLabel(first);
    std::list<Compartment*> group;
    for (auto it = buttonCompList.begin(); it != buttonCompList.end();) {
      if ((*it)->shell == shell && FirstLabel(*it) == label) {
        group.push_front(*it);
        it = buttonCompList.erase(it);
      } else {
        ++it;
      }
    }
    groups.push_front(std::move(group));
  }
  std::cout << "\n\nAusgabe:\n";
  for (const auto& group : groups) {
    for (const Compartment* c : group) std::cout << c->id << '\n';
    std::cout << "\n\n";
  }
  return 0;
}

int CompartmentList::MarkBoundaryCompartments() {
  std::cout << "Mark boundary compartments\n";
  ForEachPrefetched([](Compartment* c) { c->AmIABoundaryComp(); });
  return 0;
}

int CompartmentList::MarkBoundaryCompartments(short type) {
  std::cout << "Mark boundary compartments with neigbourhoodType:" << type << '\n';
  ForEachPrefetched([type](Compartment* c) { c->AmIABoundaryComp(type); });
  return 0;
}
