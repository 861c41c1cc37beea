#pragma once

#include <climits>

#include "filter/fv_3d27.h"
#include "volume/volume.h"

// The parameters of the diffusion filter, handed unchanged from the option
// blocks and the block-wise filtering to every filter run.
class FilterOptions {
 public:
  float tau;
  int time_steps;
  float precision;
  int multigrid_levels;
  BOOL fixed_coeffs;
  float anicoeff1;
  float anicoeff2;
  float anicoeff3;
  DependenceType dependence_type;
  float lambda;
  GeometryType geometry_type;
  int integration_size_x;
  int integration_size_y;
  int integration_size_z;
  int ip_flag;

  FilterOptions();
};

// The largest integration size and time-step count the filter's int
// arithmetic takes: an odd box size is raised by one, and the step counter
// goes one past the count.
constexpr int kLargestFilterCount = INT_MAX - 1;
