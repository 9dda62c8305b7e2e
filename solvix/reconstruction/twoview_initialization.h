// The start of the general solve from its initial pair of frames: the pair's
// correspondences, a calibrated or projective two-view reconstruction, and
// the reconstruction state set from its result.
#pragma once

#include <cstdint>
#include <random>

#include <boost/function.hpp>

#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/track_segment.h"
#include "solvix/reconstruction/twoview_rotation.h"

namespace solvix {

// projective non-zero selects the projective reconstruction (mode 2), zero
// the calibrated one (mode 0). The earlier frame is view 1 whichever order
// the frames come in. On success the reconstruction holds the pair as its
// references, both cameras (kind 0, whole entries replaced), the inliers'
// points with their tracks and every other correspondence's track in the
// removed-point log (reason 0); returns the inlier count. A negative result
// is the reconstruction's code, the state left untouched.
int twoview_initialization(nview_reconstruction& reconstruction, std::uint64_t frame_a,
                           std::uint64_t frame_b, std::uint32_t projective, double focal_a,
                           double cx_a, double cy_a, double aspect_a, double focal_b,
                           double cx_b, double cy_b, double aspect_b,
                           const track_segment* segments, const track_segment* segments_end,
                           const observation_cell* grid, std::uint64_t grid_columns,
                           double ransac_threshold, double ransac_confidence,
                           std::uint64_t ransac_max_trials, double outlier_threshold,
                           std::uint64_t max_iterations, std::uint64_t max_cycles,
                           std::uint32_t log_level, std::mt19937& rng,
                           const boost::function<void()>& progress);

}  // namespace solvix
