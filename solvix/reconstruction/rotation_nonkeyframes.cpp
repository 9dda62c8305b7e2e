/*
 * Gives the frames between reconstructed cameras a camera of their own, then closes the solve by
 * deriving its 3D data from the rays. Each in-between frame starts from a rotation blended from
 * its two bracketing cameras and is refined against the existing rays, which stay as they are. The
 * results go straight into the reconstruction's camera map. The closing step copies the ray data,
 * so it has to follow the last change to rays or removals.
 */
#include "solvix/reconstruction/rotation_nonkeyframes.h"

#include <stdexcept>
#include <vector>

#include "solvix/math/camera_model.h"
#include "solvix/math/log.h"
#include "solvix/reconstruction/nonkeyframe_gaps.h"
#include "solvix/reconstruction/rotation_bundle_adjustment.h"
#include "solvix/reconstruction/rotation_interpolation.h"
#include "solvix/reconstruction/rotation_resection.h"

namespace solvix {

namespace {

// The optimiser's stops for too few observations: the start stands.
bool too_few_observations(optim::lm_stop info) {
  return info == optim::lm_stop::more_unknowns_than_residuals ||
         info == optim::lm_stop::empty_problem;
}

}  // namespace

// Resects frame k and stores its camera, returning 0, or -1 with the camera map unchanged. Frames
// a and b must differ and both have cameras. The caller supplies one row of five doubles per index
// in records, with the ray direction already in the first three.
int nonkeyframe_insertion_rotation(nview_reconstruction& reconstruction, std::size_t a,
                                   std::size_t b, std::size_t k, double cx, double cy,
                                   double aspect, std::uint32_t intrinsic_mode,
                                   const std::size_t* indices_first,
                                   const std::size_t* indices_last, double* records,
                                   const track_segment* segments, const observation_cell* grid,
                                   std::uint64_t grid_columns, double robust_sigma,
                                   std::uint64_t max_iterations, std::uint32_t log_level,
                                   const boost::function<void()>& progress) {
  if (intrinsic_mode > intrinsic_focal_per_frame)
    throw std::runtime_error("nonkeyframe_insertion_rotation(): unknown intrinsic_mode");
  // Position of k between the two cameras: a = 10, b = 20, k = 13 gives t = 0.3.
  const double t = static_cast<double>(static_cast<std::uint64_t>(k - a)) /
                   static_cast<double>(static_cast<std::uint64_t>(b - a));
  const auto ca = reconstruction.find_camera(a);
  const auto cb = reconstruction.find_camera(b);
  if (ca == reconstruction.cameras.end() || cb == reconstruction.cameras.end())
    throw std::runtime_error("nonkeyframe_insertion_rotation()");
  double R0[9];
  interpolate_rotation(ca->second.rotation.data(), cb->second.rotation.data(), t, R0);

  const std::size_t n = static_cast<std::size_t>(indices_last - indices_first);
  // This has to run before the resection, which reads the pixels of frame k from columns 3 and 4
  // of the same rows through the views below.
  fill_record_pixels(records, n, indices_first, reconstruction.points2d_tracks, segments, grid,
                     grid_columns, k);
  const strided_view x{records, 5, 0}, y{records, 5, 1}, z{records, 5, 2}, u{records, 5, 3},
      v{records, 5, 4};
  // The resection is handed the squared scale, so a robust_sigma of 2 is passed as 4.
  const double huber = robust_sigma * robust_sigma;
  double R[9];
  // Outside the per-frame mode this focal is kept as it is and only the rotation is solved for.
  double focal = ca->second.focal;
  if (intrinsic_mode != intrinsic_focal_per_frame) {
    const auto r = resect_rotation(n, x, y, z, u, v, R0, {focal, cx, cy, aspect}, huber,
                                   max_iterations, progress, log_level);
    // Too few observations is tolerated, and the frame still gets a camera from r.R; any other
    // failure leaves before anything is stored.
    if (r.error_flag && !too_few_observations(r.optimizer.info)) return -1;
    std::copy(r.R, r.R + 9, R);
  } else {
    const double fa = ca->second.focal, fb = cb->second.focal;
    // Linear start value: focals 1000 and 1200 at t = 0.25 give 1050.
    const double f0 = fa + (fb - fa) * t;
    const auto r = resect_rotation_focal(n, x, y, z, u, v, R0, f0, cx, cy, aspect, huber,
                                         max_iterations, progress, log_level);
    if (r.error_flag && !too_few_observations(r.optimizer.info)) return -1;
    std::copy(r.R, r.R + 9, R);
    // After a tolerated failure the interpolated focal is stored instead of the solver's
    // intrinsics.
    focal = r.error_flag ? f0 : r.intrinsics.focal;
  }
  double block[12] = {};
  std::copy(R, R + 9, block);
  // An existing camera at k is overwritten. The last three entries of block were never filled and
  // stay zero.
  reconstruction.cameras[k] = nview_camera(1, {focal, cx, cy, aspect}, block);
  return 0;
}

void nonkeyframe_reconstruction_rotation(nview_reconstruction& reconstruction,
                                         const track_segment* segments,
                                         const observation_cell* grid,
                                         std::uint64_t grid_columns, double cx, double cy,
                                         double aspect, std::uint32_t intrinsic_mode,
                                         const reconstruction_parameters& params,
                                         const boost::function<void()>& progress) {
  // Rays are stored as (elevation, azimuth) pairs, while the resection works on unit direction
  // vectors.
  const auto direction_of = [&](std::size_t i, double* d) {
    angles_to_direction(reconstruction.points2d[i].first, reconstruction.points2d[i].second, d);
  };
  const auto insert = [&](std::size_t a, std::size_t b, std::size_t k,
                          const std::vector<std::size_t>& indices, std::vector<double>& records) {
    return nonkeyframe_insertion_rotation(
        reconstruction, a, b, k, cx, cy, aspect, intrinsic_mode, indices.data(),
        indices.data() + indices.size(), records.data(), segments, grid, grid_columns,
        params.robust_sigma, params.nonkeyframe_max_iterations, params.lm_log_status, progress);
  };
  for_each_nonkeyframe(reconstruction, reconstruction.points2d_tracks, segments, 1,
                       "[Rotation] Reconstructing non-keyframe %d\n",
                       "Failed to reconstruction non-keyframe %d\n", direction_of, insert,
                       progress);
}

// Finds the longest stretch of cameras whose frame numbers rise by one, as a half-open range; an
// empty input gives an empty range. Frames 3, 4, 7, 8, 9, 12 return the iterators to 7 and 12. It
// depends on the map being ordered by frame number.
std::pair<camera_map::iterator, camera_map::iterator> consecutive_camera_run(
    camera_map::iterator first, camera_map::iterator last) {
  if (first == last) return {first, first};
  auto best_first = first, best_last = first;
  std::size_t best = 0;
  auto run_first = first;
  std::size_t run = 0;
  std::size_t previous = first->first;
  for (auto it = first; it != last; ++it) {
    if (it != first && it->first != previous + 1) {
      run_first = it;
      run = 0;
    }
    ++run;
    previous = it->first;
    // The strict comparison keeps the earliest of equally long runs: 1, 2, 5, 6 yields 1, 2.
    if (run > best) {
      best = run;
      best_first = run_first;
      best_last = std::next(it);
    }
  }
  return {best_first, best_last};
}

// Writes the 3D side of the reconstruction from the 2D side, replacing whatever points, tracks and
// removals it held. Translations are zeroed because all cameras of this model share one centre.
void finalize_rotation_reconstruction(nview_reconstruction& reconstruction) {
  for (auto& entry : reconstruction.cameras) entry.second.translation = {0.0, 0.0, 0.0};
  reconstruction.removed3d_tracks = reconstruction.removed2d_tracks;
  reconstruction.removed3d_reasons = reconstruction.removed2d_reasons;
  const std::size_t n = reconstruction.points2d.size();
  reconstruction.points3d.resize(n);
  reconstruction.points3d_tracks = reconstruction.points2d_tracks;
  for (std::size_t i = 0; i < n; ++i) {
    double d[3];
    angles_to_direction(reconstruction.points2d[i].first, reconstruction.points2d[i].second, d);
    // Each point lies at distance one from the common centre, so angles (0, 0) become (1, 0, 0).
    // Index i matches the copied track list.
    reconstruction.points3d[i] = {d[0], d[1], d[2]};
  }
}

}  // namespace solvix
