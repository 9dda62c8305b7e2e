// Whether a step treated the focal lengths as its intrinsic mode says, on a
// shot whose true focal changes from frame to frame: mode 0 keeps every
// focal it was given, mode 1 leaves one focal for all cameras, mode 2 lets
// each camera's focal follow the zoom. The truth must swing well beyond the
// tolerance, or a shared focal would pass for a followed zoom.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "solvix/math/camera_model.h"
#include "solvix/math/nview_reconstruction.h"

namespace vistrel::support {

// The true focal of a frame.
using focal_truth = std::function<double(std::size_t frame)>;

// Largest relative difference between the true focals of the cameras.
inline double focal_swing(const solvix::camera_map& cameras, const focal_truth& truth) {
  double lo = INFINITY, hi = 0.0;
  for (const auto& entry : cameras) {
    lo = std::min(lo, truth(entry.first));
    hi = std::max(hi, truth(entry.first));
  }
  return hi / lo - 1.0;
}

// `given` holds the focals handed to the step, `result` what it returned;
// frames of `result` missing from `given` are new cameras, which mode 0
// gives the focal `new_focal`. `relative` bounds |f / f_true - 1| in mode 2.
inline void expect_focals_as_mode(std::uint32_t mode, const solvix::camera_map& given,
                                  const solvix::camera_map& result, const focal_truth& truth,
                                  double relative, double new_focal = 0.0,
                                  const std::string& where = "") {
  ASSERT_FALSE(result.empty()) << where;
  ASSERT_GT(focal_swing(result, truth), 4.0 * relative)
      << where << ": the truth does not zoom enough to tell the modes apart";
  switch (mode) {
    case solvix::intrinsic_focal_known:
      for (const auto& [frame, camera] : result) {
        const auto it = given.find(frame);
        const double expected = it == given.end() ? new_focal : it->second.focal;
        EXPECT_EQ(camera.focal, expected) << where << ": mode 0 changed the focal of frame "
                                          << frame;
      }
      break;
    case solvix::intrinsic_shared_focal: {
      const double shared = result.begin()->second.focal;
      for (const auto& [frame, camera] : result)
        EXPECT_EQ(camera.focal, shared) << where << ": mode 1 left frame " << frame
                                        << " a focal of its own";
      break;
    }
    case solvix::intrinsic_focal_per_frame:
      for (const auto& [frame, camera] : result)
        EXPECT_NEAR(camera.focal / truth(frame), 1.0, relative)
            << where << ": mode 2 did not follow the zoom at frame " << frame;
      break;
    default:
      ADD_FAILURE() << "no intrinsic mode " << mode;
  }
}

}  // namespace vistrel::support
