// New 3D points for the tracks a euclidean reconstruction does not hold yet:
// each is triangulated optimally from two well-separated cameras that see it,
// refined over every camera that sees it, and kept when it reprojects within
// the threshold everywhere.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/function.hpp>

#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/track_segment.h"
#include "solvix/reconstruction/twoview_rotation.h"

namespace solvix {

// |C1 - C2| for the cameras x_c = R_i X + t_i, whose centres are -R_i^T t_i.
double camera_center_distance(const double* R1, const double* t1, const double* R2,
                              const double* t2);

// Which two of a track's first, middle and last camera triangulate it, from
// the centre distances d1 (first, middle), d2 (middle, last) and d3 (last,
// first): the strictly widest pair, else (last, first).
enum class triangulation_pair { first_middle, middle_last, last_first };
triangulation_pair choose_triangulation_pair(double d1, double d2, double d3);

// Fills `out` (cleared first) with one record per recovered track, by
// increasing track, from the tracks that are neither 3D points nor in the
// removed-point log (a track index is a position in [segments,
// segments_end)). A track needs two cameras inside its segment whose widest
// centre distance among the first, middle and last of them exceeds
// min_baseline, and every residual below threshold after the refinement.
void compute_nonkeyframe_point(const nview_reconstruction& reconstruction,
                               const track_segment* segments, const track_segment* segments_end,
                               const observation_cell* grid, std::uint64_t grid_columns,
                               std::vector<point3_record>& out, double min_baseline,
                               std::uint64_t max_iterations, double threshold,
                               std::uint32_t log_level,
                               const boost::function<void()>& progress);

}  // namespace solvix
