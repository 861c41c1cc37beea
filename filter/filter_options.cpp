/*
 * Sets the filter's defaults: a box of 10 voxels per axis, which needs no raising to even, and
 * fixed coefficients 1, 1 and 0.
 */
#include "filter/filter_options.h"

FilterOptions::FilterOptions()
    : tau(2.0f),
      time_steps(4),
      precision(0.01f),
      multigrid_levels(1),
      fixed_coeffs(1),
      anicoeff1(1.0f),
      anicoeff2(1.0f),
      anicoeff3(0.0f),
      dependence_type(0),
      lambda(0.1f),
      geometry_type(GEOMETRY_BOX),
      integration_size_x(10),
      integration_size_y(10),
      integration_size_z(10),
      ip_flag(1) {}
