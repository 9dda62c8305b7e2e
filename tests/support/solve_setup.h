// What the camera-solve task hands the reconstruction entry, built from a
// track table: the intrinsic and solve modes, the principal point and start
// focal, the tuning block with its derived fields, the segment table (short
// segments dropped, each numbered by its position) and the feature grid.
#pragma once

#include <cstdint>
#include <vector>

#include "solvix/math/reconstruction_parameters.h"
#include "solvix/math/track_segment.h"
#include "solvix/math/tracking_feature.h"
#include "tests/support/track_cell.h"

namespace vistrel::support {

// The effect's Shot Type and Solve Method popups.
enum class ShotType : std::int32_t { fixed_angle = 1, variable_zoom = 2, specify_angle = 4 };
enum class SolveMethod : std::int32_t { auto_detect = 1, typical = 3, mostly_flat = 4, tripod_pan = 5 };

struct SolveSetup {
  std::uint32_t intrinsic_mode = 0;
  std::uint32_t algo_mode = 0;
  std::int64_t width = 0, height = 0;
  double focal = 0.0, cx = 0.0, cy = 0.0, aspect = 1.0;
  std::uint64_t first_frame = 0, end_frame = 0;
  solvix::reconstruction_parameters params;
  std::vector<solvix::track_segment> segments;
  std::vector<solvix::tracking::tracking_feature<float>> grid;
  std::uint64_t grid_columns = 0;
};

// Segments of a frame-major table: a positive status starts one, following
// zero statuses continue it. Ordered by first frame, then column.
std::vector<solvix::track_segment> build_track_segments(const TrackTable& table);

SolveSetup make_solve_setup(const TrackTable& table, int width, int height, double frame_rate,
                            ShotType shot_type, double known_focal, SolveMethod method,
                            double pixel_aspect = 1.0);

}  // namespace vistrel::support
