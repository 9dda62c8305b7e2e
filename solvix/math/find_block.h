// Lookup of one observation in a point group's compressed row table, as the
// sparse bundle adjusters' set-up copies a problem's observations.
#pragma once

#include <cstdint>

namespace solvix {

// The observations of point r are entries offsets[r] up to offsets[r + 1]
// (offsets has one entry per point plus one, the first 0).
struct observation_rows {
  const std::uint64_t* observation_offsets;
  const std::uint64_t* observation_cameras;  // camera index per entry
  const double* observations;                // x, y per entry
  const double* observation_weights;         // one per entry
};

// Copies the observation of point r by camera c (the first such entry of the
// row) and its weight. Returns false, writing nothing, when the row holds no
// entry of that camera.
bool find_block(const observation_rows& rows, std::uint64_t r, std::uint64_t c,
                double* observation, double* weight);

}  // namespace solvix
