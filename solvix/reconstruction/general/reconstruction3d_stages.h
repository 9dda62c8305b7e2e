// The stages the general and automatic drivers call, replaceable by tests
// and benchmarks; the drivers run on the real ones.
#pragma once

#include "solvix/optim/nview_bundle_adjustment.h"
#include "solvix/reconstruction/general/automatic_reconstruction.h"
#include "solvix/reconstruction/general/euclidean_keyframes.h"
#include "solvix/reconstruction/general/outlier_removal.h"
#include "solvix/reconstruction/general/projective_keyframes.h"
#include "solvix/reconstruction/general/reconstruction_3d.h"
#include "solvix/reconstruction/initial_pair_evaluation.h"
#include "solvix/reconstruction/nonkeyframe/nonkeyframe_reconstruction.h"
#include "solvix/reconstruction/planar/planar_reconstruction.h"
#include "solvix/reconstruction/rotation_reconstruction.h"
#include "solvix/reconstruction/self_calibration/camera_decomposition.h"
#include "solvix/reconstruction/self_calibration/self_calibration_adq.h"
#include "solvix/reconstruction/self_calibration/self_calibration_nonlinear.h"
#include "solvix/reconstruction/twoview_initialization.h"
#include "solvix/twoview/reprojection_statistics.h"

namespace solvix::detail {

// A table of function pointers whose defaults are the real functions, so `{}` gives a production
// run and a test overwrites single entries. decltype ties each entry to its function's signature,
// so a changed parameter list shows up at compile time; it also requires that the function is not
// overloaded. Calls through a pointer get no default arguments, so callers pass each one. The
// initialisers need their namespace, since the bare name would find the member itself.
struct reconstruction3d_stages {
  decltype(&solvix::evaluate_initial_pair) evaluate_initial_pair = solvix::evaluate_initial_pair;
  decltype(&solvix::twoview_initialization) twoview_initialization = solvix::twoview_initialization;
  // The keyframe driver takes this entry when the focal length is known and the projective one
  // below otherwise; both report success with a positive result.
  decltype(&solvix::keyframe_reconstruction_calibrated) keyframe_reconstruction_calibrated =
      solvix::keyframe_reconstruction_calibrated;
  decltype(&solvix::keyframe_reconstruction_projective) keyframe_reconstruction_projective =
      solvix::keyframe_reconstruction_projective;
  // For both insertion entries a negative result means failure and zero or more means that the
  // frame now has a camera. A replacement must really add that camera, because the driver may look
  // it up afterwards.
  decltype(&solvix::keyframe_insertion_euclidean) keyframe_insertion_euclidean =
      solvix::keyframe_insertion_euclidean;
  decltype(&solvix::keyframe_insertion_projective) keyframe_insertion_projective =
      solvix::keyframe_insertion_projective;
  // A negative result ends the loop that called it, so a stub should return zero or more to let
  // the driver go on.
  decltype(&optim::nview_bundle_adjustment) nview_bundle_adjustment = optim::nview_bundle_adjustment;
  decltype(&solvix::remove_outliers_euclidean) remove_outliers_euclidean =
      solvix::remove_outliers_euclidean;
  // Returns how many points came back; the driver compares this with the point count to decide on
  // another adjustment, and zero ends the loop after self-calibration.
  decltype(&solvix::reclaim_3d_outliers) reclaim_3d_outliers = solvix::reclaim_3d_outliers;
  decltype(&solvix::reprojection_error_statistics) reprojection_error_statistics =
      solvix::reprojection_error_statistics;
  // Here and in the entry below, -1 is the only value the keyframe driver reads as failure.
  decltype(&solvix::self_calibration_nonlinear) self_calibration_nonlinear =
      solvix::self_calibration_nonlinear;
  decltype(&solvix::self_calibration_adq) self_calibration_adq = solvix::self_calibration_adq;
  decltype(&optim::nview_bundle_adjustment_euclidean) nview_bundle_adjustment_euclidean =
      optim::nview_bundle_adjustment_euclidean;
  decltype(&solvix::rq_decompose_camera) rq_decompose_camera = solvix::rq_decompose_camera;
  decltype(&solvix::enforce_cheirality) enforce_cheirality = solvix::enforce_cheirality;
  decltype(&solvix::nonkeyframe_reconstruction) nonkeyframe_reconstruction =
      solvix::nonkeyframe_reconstruction;
  // The automatic driver's three solves.
  decltype(&solvix::rotation_reconstruction) rotation_reconstruction =
      solvix::rotation_reconstruction;
  decltype(&solvix::planar_reconstruction) planar_reconstruction = solvix::planar_reconstruction;
  // The public function behind this default builds its own default table, so replacements made in
  // this table do not reach the stages it runs.
  decltype(&solvix::nview_keyframe_reconstruction) nview_keyframe_reconstruction =
      solvix::nview_keyframe_reconstruction;
};

// Picks the keyframes, then runs the keyframe driver with the same table, so replaced stages stay
// in force for the whole solve.
int reconstruction_3d_with(const reconstruction3d_stages& stages,
                           nview_reconstruction& reconstruction, std::uint64_t first_frame,
                           std::uint64_t end_frame, const track_segment* segments,
                           const track_segment* segments_end, const observation_cell* grid,
                           std::uint64_t grid_columns, std::int64_t image_width,
                           std::int64_t image_height, double focal, double cx, double cy,
                           double aspect, std::uint32_t intrinsic_mode,
                           reconstruction_parameters& params, std::mt19937& rng,
                           const boost::function<void()>& progress);

// pair_map is both input and output: pairs already in it are not scored again, and new scores are
// added. Its keys are positions in `keyframes`, so a map is only valid with the list it was filled
// for.
int nview_keyframe_reconstruction_with(
    const reconstruction3d_stages& stages, const std::vector<std::uint64_t>& keyframes,
    initial_pair_map& pair_map, nview_reconstruction& reconstruction, std::uint64_t first_frame,
    std::uint64_t end_frame, const track_segment* segments, const track_segment* segments_end,
    const observation_cell* grid, std::uint64_t grid_columns, std::int64_t image_width,
    std::int64_t image_height, double focal, double cx, double cy, double aspect,
    std::uint32_t intrinsic_mode, reconstruction_parameters& params, std::mt19937& rng,
    const boost::function<void()>& progress);

// Takes the same arguments as reconstruction_3d_with, so a caller can switch between the two
// without preparing its inputs differently.
int automatic_reconstruction_with(const reconstruction3d_stages& stages,
                                  nview_reconstruction& reconstruction, std::uint64_t first_frame,
                                  std::uint64_t end_frame, const track_segment* segments,
                                  const track_segment* segments_end,
                                  const observation_cell* grid, std::uint64_t grid_columns,
                                  std::int64_t image_width, std::int64_t image_height,
                                  double focal, double cx, double cy, double aspect,
                                  std::uint32_t intrinsic_mode, reconstruction_parameters& params,
                                  std::mt19937& rng, const boost::function<void()>& progress);

}  // namespace solvix::detail
