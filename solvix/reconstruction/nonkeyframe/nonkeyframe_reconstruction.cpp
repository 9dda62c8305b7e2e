/*
 * Fills the frames between keyframes with cameras and then grows the point set from them. When
 * cameras are few, a coarse round inserts some at a stride, cleans the points, adds new ones and
 * bundle-adjusts, so that the dense round starts from closer neighbours. The dense round tries the
 * remaining gaps, trims the cameras to one consecutive run and repeats the point and adjustment
 * steps. The reconstruction is changed in place throughout, and the median depth from each
 * cleaning also sets the far limit for that round's new points.
 */
#include "solvix/reconstruction/nonkeyframe/nonkeyframe_reconstruction.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "solvix/math/camera_model.h"
#include "solvix/math/log.h"
#include "solvix/math/remove_by_key.h"
#include "solvix/optim/nview_bundle_adjustment.h"
#include "solvix/reconstruction/nonkeyframe/camera_resection.h"
#include "solvix/reconstruction/nonkeyframe/nonkeyframe_points.h"
#include "solvix/reconstruction/nonkeyframe/point_rejection.h"
#include "solvix/reconstruction/nonkeyframe_gaps.h"
#include "solvix/reconstruction/rotation_interpolation.h"
#include "solvix/reconstruction/rotation_nonkeyframes.h"

namespace solvix {

namespace {

// The four removals after an insertion round; returns the median depth.
double clean_points(nview_reconstruction& rec, const track_segment* segments,
                    const observation_cell* grid, std::uint64_t grid_columns,
                    const reconstruction_parameters& params) {
  const std::size_t near = remove_points_min_depth(rec, segments, params.outlier_depth_min);
  log_printf("Removed %d points through min depth-thresholding (threshold=%f)\n",
             static_cast<int>(near), params.outlier_depth_min);
  // Taken after the near points are gone, so they do not pull the median down, and before the far
  // removal, whose limit it sets: a median of 4 with a ratio of 10 removes beyond 40.
  const double median = median_point_depth(rec, segments);
  log_printf("Median depth: %.3f; Max depth threshold: %.3f (ratio: %.1f)\n", median,
             median * params.outlier_depth_max_ratio, params.outlier_depth_max_ratio);
  const std::size_t far =
      remove_points_max_depth(rec, segments, median * params.outlier_depth_max_ratio);
  log_printf("Removed %d points through adaptive max depth-thresholding\n",
             static_cast<int>(far));
  const std::size_t bad = remove_points_reprojection(rec, segments, grid, grid_columns,
                                                     params.nview_outlier_threshold);
  log_printf("Removed %d points through reprojection-thresholding (threshold=%f)\n",
             static_cast<int>(bad), params.nview_outlier_threshold);
  // This is the median from before the far and reprojection removals; callers reuse it so that new
  // points meet the same depth limit.
  return median;
}

// The middle of the sorted centre distances of neighbouring cameras, each
// divided by their frame difference when `per_frame`.
double median_camera_spacing(const nview_reconstruction& rec, bool per_frame) {
  // m cameras give m - 1 spacings, so the caller must ensure at least two cameras; otherwise the
  // final index would read an empty vector.
  std::vector<double> spacing;
  for (auto it = rec.cameras.begin(); it != rec.cameras.end(); ++it) {
    const auto next = std::next(it);
    if (next == rec.cameras.end()) break;
    double d = camera_center_distance(it->second.rotation.data(), it->second.translation.data(),
                                      next->second.rotation.data(),
                                      next->second.translation.data());
    // Frame keys ascend and differ, so the divisor is at least 1. Cameras at frames 10 and 14 that
    // lie 2 apart count as 0.5 per frame.
    if (per_frame) d /= static_cast<double>(next->first - it->first);
    spacing.push_back(d);
  }
  std::sort(spacing.begin(), spacing.end());
  // For an even count this is the upper of the two middle values: {1, 2, 3, 8} gives 3.
  return spacing[spacing.size() / 2];
}

// Drops the candidates that some camera sees too near or too far; returns
// how many it dropped.
std::size_t reject_candidates_by_depth(const nview_reconstruction& rec,
                                       const track_segment* segments,
                                       std::vector<point3_record>& candidates, double median,
                                       const reconstruction_parameters& params) {
  // One flag per candidate, passed to every camera's test. Removal waits until all cameras are
  // done, because flags and candidates are matched by position and compacting earlier would
  // misalign them.
  std::vector<std::uint32_t> flags(candidates.size(), 0);
  std::size_t rejected = 0;
  for (const auto& [frame, camera] : rec.cameras)
    rejected += reject_by_depth(candidates.data(), candidates.size(), flags.data(), segments,
                                frame, camera.rotation.data(), camera.translation.data(),
                                params.outlier_depth_min, median * params.outlier_depth_max_ratio);
  // Entries whose flag equals this key are dropped; the vector is then cut to the returned end.
  const std::uint32_t key = 1;
  point3_record* end =
      remove_by_key(candidates.data(), candidates.data() + candidates.size(), flags.data(), key);
  candidates.resize(static_cast<std::size_t>(end - candidates.data()));
  return rejected;
}

// Adds the candidates to the reconstruction's points by a merge on track number. The total is a
// plain sum because candidates come from tracks that had no point, so no track occurs on both
// sides.
void merge_candidates(nview_reconstruction& rec, const std::vector<point3_record>& candidates) {
  std::vector<point3_record> existing(rec.points3d.size());
  // The points are copied out first because the merge writes into the very arrays they come from.
  // Those two arrays are parallel and must be resized together.
  rec.gather_points(existing.data());
  const std::size_t total = existing.size() + candidates.size();
  rec.points3d_tracks.resize(total);
  rec.points3d.resize(total);
  merge_points_by_track(existing.data(), existing.data() + existing.size(), candidates.data(),
                        candidates.data() + candidates.size(), rec.points3d_tracks.data(),
                        rec.points3d.data());
}

void adjust(nview_reconstruction& rec, const track_segment* segments,
            const observation_cell* grid, std::uint64_t grid_columns, double cx, double cy,
            double aspect, std::uint32_t intrinsic_mode, std::uint64_t max_iterations,
            const reconstruction_parameters& params, const boost::function<void()>& progress) {
  log_printf("\nEuclidean bundle adjustment (%d points, %d views): ",
             static_cast<int>(rec.points3d.size()), static_cast<int>(rec.cameras.size()));
  double focal_sum = 0.0;
  for (const auto& [frame, camera] : rec.cameras) {
    log_printf("%d, ", static_cast<int>(frame));
    focal_sum += camera.focal;
  }
  log_printf("\n");
  // The adjustment takes a single set of intrinsics, so the cameras' focals are averaged: 1000 and
  // 1010 give 1005. Callers make sure there are at least two cameras, which keeps the divisor from
  // being zero.
  const double mean_focal = focal_sum / static_cast<double>(rec.cameras.size());
  optim::nview_bundle_adjustment_euclidean(
      rec, segments, grid, grid_columns, {mean_focal, cx, cy, aspect},
      camera_model_of(intrinsic_mode, "nonkeyframe_reconstruction(): unknown intrinsic_mode"),
      params.robust_sigma,
      max_iterations, params.lm_log_status, progress);
}

}  // namespace

int nonkeyframe_insertion_euclidean(nview_reconstruction& rec, std::size_t k0, std::size_t k1,
                                    std::size_t f, double cx, double cy, double aspect,
                                    std::uint32_t intrinsic_mode,
                                    const std::size_t* indices_first,
                                    const std::size_t* indices_last, double* records,
                                    const track_segment* segments, const observation_cell* grid,
                                    std::uint64_t grid_columns, double robust_sigma,
                                    std::uint64_t max_iterations, std::uint32_t log_level,
                                    const boost::function<void()>& progress) {
  // The fraction of the way from k0 to k1: f = 12 between 10 and 20 gives 0.2. The arguments are
  // unsigned, so f must not be below k0 and k1 must be greater than k0.
  const double s = static_cast<double>(f - k0) / static_cast<double>(k1 - k0);
  const auto c0 = rec.find_camera(k0);
  const auto c1 = rec.find_camera(k1);
  if (c0 == rec.cameras.end() || c1 == rec.cameras.end())
    throw std::runtime_error("nonkeyframe_insertion_euclidean()");
  const nview_camera& a = c0->second;
  const nview_camera& b = c1->second;
  double R[9], t[3];
  interpolate_rotation(a.rotation.data(), b.rotation.data(), s, R);
  // The translation vector itself is interpolated, not the camera centre. The result is only a
  // start value for the resection.
  for (int i = 0; i < 3; ++i) t[i] = a.translation[i] + s * (b.translation[i] - a.translation[i]);

  const std::size_t n = static_cast<std::size_t>(indices_last - indices_first);
  // X, Y and Z must already be in the records on entry; this call supplies the pixels, and only
  // then are the records ready for the resection.
  fill_record_pixels(records, n, indices_first, rec.points3d_tracks, segments, grid, grid_columns,
                     f);
  // The resection expects the squared sigma: a robust_sigma of 2 pixels is passed as 4.
  const double huber = robust_sigma * robust_sigma;
  // Only the per-frame mode refines a focal, starting between the two neighbours: 1000 and 1100 at
  // s = 0.2 start at 1020. The other modes hold the focal of the k0 camera fixed.
  const camera_resection_problem r =
      intrinsic_mode == intrinsic_focal_per_frame
          ? camera_resection_focal(n, records, a.focal + s * (b.focal - a.focal), cx, cy, aspect,
                                   R, t, huber, max_iterations, log_level, progress)
          : camera_resection(n, records, {a.focal, cx, cy, aspect}, R, t, huber, max_iterations,
                             log_level, progress);
  // Returning here leaves the reconstruction untouched, so a failed frame simply stays without a
  // camera.
  if (r.failed) return -1;
  double block[12];
  std::copy(r.R, r.R + 9, block);
  std::copy(r.t, r.t + 3, block + 9);
  // The camera block is nine rotation entries row by row, then the translation. The focal is the
  // refined one in per-frame mode and otherwise the one passed in. Assigning through the key would
  // replace a camera already at f.
  rec.cameras[f] = nview_camera(1, {r.intrinsics.focal, cx, cy, aspect}, block);
  return 0;
}

void nonkeyframe_insertion_pass(nview_reconstruction& rec, const track_segment* segments,
                                const observation_cell* grid, std::uint64_t grid_columns,
                                double cx, double cy, double aspect,
                                std::uint32_t intrinsic_mode, std::uint64_t step,
                                const reconstruction_parameters& params,
                                const boost::function<void()>& progress) {
  // Indices refer to positions in points3d, which runs parallel to points3d_tracks, not to track
  // numbers.
  const auto position_of = [&](std::size_t i, double* X) {
    for (int k = 0; k < 3; ++k) X[k] = rec.points3d[i][k];
  };
  // Binds the fixed arguments, leaving the walk over the gaps to supply the bracketing frames, the
  // frame to fill, its point indices and the record buffer. The buffer needs five doubles per
  // index.
  const auto insert = [&](std::size_t k0, std::size_t k1, std::size_t f,
                          const std::vector<std::size_t>& indices, std::vector<double>& records) {
    return nonkeyframe_insertion_euclidean(
        rec, k0, k1, f, cx, cy, aspect, intrinsic_mode, indices.data(),
        indices.data() + indices.size(), records.data(), segments, grid, grid_columns,
        params.robust_sigma, params.nonkeyframe_max_iterations, params.lm_log_status, progress);
  };
  for_each_nonkeyframe(rec, rec.points3d_tracks, segments, step,
                       "Reconstructing non-keyframe %d\n", "Failed to reconstruct non-keyframe %d\n",
                       position_of, insert, progress);
}

void nonkeyframe_reconstruction(nview_reconstruction& rec, std::uint64_t first_frame,
                                std::uint64_t end_frame, const track_segment* segments,
                                const track_segment* segments_end, const observation_cell* grid,
                                std::uint64_t grid_columns, double /*focal*/, double cx,
                                double cy, double aspect, std::uint32_t intrinsic_mode,
                                const reconstruction_parameters& params,
                                const boost::function<void()>& progress) {
  const std::uint64_t n = rec.cameras.size();
  std::vector<point3_record> candidates;
  if (n < params.opt_keyframe_size) {
    // Frames without a camera divided by the cameras still wanted: 100 frames, 10 cameras and a
    // target of 40 give 90 / 30 = 3. The condition above keeps the divisor positive; the frame
    // range must hold at least n frames, or the unsigned numerator wraps.
    std::uint64_t step = (end_frame - first_frame - n) / (params.opt_keyframe_size - n);
    // The division gives 0 when fewer frames are free than cameras wanted, as with 20 frames, 10
    // cameras and a target of 40 (10 / 30). The insertion pass needs a step of at least 1.
    if (step == 0) step = 1;
    log_printf("\nReconstructing opt-keyframes (step=%d) ... \n", static_cast<int>(step));
    nonkeyframe_insertion_pass(rec, segments, grid, grid_columns, cx, cy, aspect, intrinsic_mode,
                               step, params, progress);
    const double median = clean_points(rec, segments, grid, grid_columns, params);
    // Without two cameras there is no spacing to measure nor anything to adjust.
    if (rec.cameras.size() >= 2) {
      // Half the distance typically covered in keyframe_frequency frames: 0.02 per frame and a
      // frequency of 10 give 0.1. Spacing is taken per frame here because gaps between cameras
      // still vary in length.
      const double baseline =
          median_camera_spacing(rec, true) * static_cast<double>(params.keyframe_frequency) * 0.5;
      compute_nonkeyframe_point(rec, segments, segments_end, grid, grid_columns, candidates,
                                baseline, params.reclaim_3d_outlier_max_iterations,
                                params.nview_outlier_threshold, params.reclaim_log_status,
                                progress);
      log_printf("Added %d opt-keyframe points\n", static_cast<int>(candidates.size()));
      // Saved before the rejection, which shrinks the vector, so that the log can show both
      // numbers.
      const std::size_t found = candidates.size();
      const std::size_t rejected =
          reject_candidates_by_depth(rec, segments, candidates, median, params);
      log_printf("Removed %d out of %d opt-keyframe points\n", static_cast<int>(rejected),
                 static_cast<int>(found));
      merge_candidates(rec, candidates);
      // Runs even if no candidate survived, since the newly inserted cameras need adjusting too.
      adjust(rec, segments, grid, grid_columns, cx, cy, aspect, intrinsic_mode,
             params.opt_keyframe_sba_max_iterations, params, progress);
    }
  }

  log_printf("\nReconstructing non-keyframes ... \n");
  // With step 1 every frame still lying between two cameras is tried, including those where the
  // coarse round failed.
  nonkeyframe_insertion_pass(rec, segments, grid, grid_columns, cx, cy, aspect, intrinsic_mode, 1,
                             params, progress);
  const double median = clean_points(rec, segments, grid, grid_columns, params);
  const auto run = consecutive_camera_run(rec.cameras.begin(), rec.cameras.end());
  // Keeps only the cameras in [run.first, run.second). With cameras at 0, 1, 2, 5, 6 the run is 0
  // to 2, and 5 and 6 are dropped.
  rec.cameras.erase(run.second, rec.cameras.end());
  rec.cameras.erase(rec.cameras.begin(), run.first);
  // Must follow the trimming, since dropping cameras can leave points with too few views.
  const std::size_t singletons = remove_singleton_points(rec, segments);
  log_printf("Removed %d singleton points\n", static_cast<int>(singletons));
  // A spacing needs two cameras. A final iteration count of 0 skips the whole last round, new
  // points as well as adjustment.
  if (rec.cameras.size() < 2 || params.final_sba_max_iterations == 0) return;

  // The remaining cameras are one frame apart, so the plain distance is already a distance per
  // frame and needs no division.
  const double baseline =
      median_camera_spacing(rec, false) * static_cast<double>(params.keyframe_frequency) * 0.5;
  compute_nonkeyframe_point(rec, segments, segments_end, grid, grid_columns, candidates, baseline,
                            params.reclaim_3d_outlier_max_iterations,
                            params.nview_outlier_threshold, params.reclaim_log_status, progress);
  log_printf("To add %d nonkeyframe points\n", static_cast<int>(candidates.size()));
  const std::size_t found = candidates.size();
  // The median was measured before the cameras were trimmed and is not recomputed for the shorter
  // run.
  const std::size_t rejected = reject_candidates_by_depth(rec, segments, candidates, median, params);
  log_printf("Removed %d out of %d to-be-added nonkeyframe points\n", static_cast<int>(rejected),
             static_cast<int>(found));
  merge_candidates(rec, candidates);
  // The vector now holds only the survivors, so this is the number actually merged.
  log_printf("Added %d nonkeyframe points\n", static_cast<int>(candidates.size()));
  adjust(rec, segments, grid, grid_columns, cx, cy, aspect, intrinsic_mode,
         params.final_sba_max_iterations, params, progress);
}

}  // namespace solvix
