/*
 * Builds a reconstruction incrementally over a frame range. Pairs of keyframes are scored, the
 * best one is initialised, and further keyframes are then added in turn before, after and between
 * that pair, each success followed by bundle adjustment and outlier handling. Once enough
 * projective cameras have been tried, self-calibration attempts to turn the result euclidean, and
 * is rolled back if the outcome is poor. The steps share one context of references and work
 * directly on the caller's reconstruction; solvers are reached through the stage table. Frames
 * without a camera are filled in last, and only for a euclidean result.
 */
#include "solvix/reconstruction/general/reconstruction_3d.h"

#include <stdexcept>

#include "solvix/math/camera_model.h"
#include "solvix/math/frame_stepping.h"
#include "solvix/math/log.h"
#include "solvix/reconstruction/general/reconstruction3d_stages.h"
#include "solvix/reconstruction/initial_pair_choice.h"
#include "solvix/reconstruction/keyframe_indices.h"

namespace solvix {

namespace {

// What every step of the keyframe driver reads.
struct solve_context {
  // The context holds references and raw pointers only, so it must not outlive the driver call
  // that builds it.
  const detail::reconstruction3d_stages& stages;
  const std::vector<std::uint64_t>& keyframes;
  nview_reconstruction& r;
  // The range is half open: `first` is a valid frame and `end` is one past the last.
  std::uint64_t first, end;
  const track_segment* segments;
  const track_segment* segments_end;
  const observation_cell* grid;
  std::uint64_t columns;
  // The focal length as the caller gave it. It stays fixed here while the cameras' own values
  // change, so it also serves as the yardstick for self-calibration.
  double focal, cx, cy, aspect;
  std::uint32_t intrinsic_mode;
  // Not const, because bundle adjustment receives a mutable pointer to it.
  reconstruction_parameters& params;
  std::mt19937& rng;
  const boost::function<void()>& progress;

  int bundle_adjustment() const {
    return stages.nview_bundle_adjustment(&r, segments, grid, columns, cx, cy, aspect,
                                          intrinsic_mode, &params, progress);
  }
  std::uint64_t reclaim() const {
    return stages.reclaim_3d_outliers(r, segments, grid, columns, params.nview_outlier_threshold,
                                      params.reclaim_3d_outlier_max_iterations,
                                      params.reclaim_log_status, progress);
  }
  reprojection_statistics statistics() const {
    reprojection_statistics s;
    stages.reprojection_error_statistics(s, r, segments, grid, columns);
    return s;
  }
  // Counts only tracks that already have a 3D point, which are the ones a new camera at this frame
  // can be estimated from.
  std::size_t tracks_at(std::uint64_t frame) const {
    return count_tracks_at_frame(static_cast<std::int32_t>(frame), r.points3d_tracks.data(),
                                 r.points3d_tracks.data() + r.points3d_tracks.size(), segments);
  }
};

// i and j are positions in the keyframe list, not frame numbers; the frames are looked up for the
// call and the log.
void score_pair(const solve_context& c, initial_pair_map& pair_map, std::uint64_t i,
                std::uint64_t j) {
  const keyframe_pair key{i, j};
  // The search visits some pairs twice and the caller may pass a filled map, so known pairs are
  // skipped before the costly evaluation.
  if (pair_map.contains(key)) return;
  const reconstruction_parameters& p = c.params;
  const camera_intrinsics view{c.focal, c.cx, c.cy, c.aspect};
  const pair_score s = c.stages.evaluate_initial_pair(
      c.keyframes[i], c.keyframes[j], c.intrinsic_mode, view, view, c.segments, c.segments_end,
      c.grid, c.columns, false, p.twoview_ransac_threshold, p.ransac_confidence,
      p.ransac_max_trials, p.twoview_outlier_threshold, p.twoview_sba_max_iterations,
      p.twoview_sba_loop_max_iterations, p.trial_log_status, p.initial_trial_min_points, c.rng,
      c.progress);
  const double n = static_cast<double>(s.inlier_count);
  log_printf("(%d, %d): %d, (%.3f, %.3f, %.3f), (%.3f, %.3f, %.3f)\n",
             static_cast<int>(c.keyframes[i]), static_cast<int>(c.keyframes[j]),
             static_cast<int>(s.inlier_count), s.planar_error, s.rotation_error,
             s.planar_median_error, s.planar_error * n, s.rotation_error * n,
             s.planar_median_error * n);
  pair_map.emplace(key, s);
  c.progress();
}

// Bundle adjustment, outlier removal and reclaim; the result of the second
// adjustment that many reclaimed points call for (0 when none runs).
int refinement_pass(const solve_context& c) {
  const reconstruction_parameters& p = c.params;
  // The status of this first adjustment is not passed on; the caller sees only that of the second
  // one.
  c.bundle_adjustment();
  log_printf("\nRemoving outliers (threshold: %f)\n", p.nview_outlier_threshold);
  c.stages.remove_outliers_euclidean(c.r, c.segments, c.grid, c.columns, p.nview_outlier_threshold);
  // Taken after the removal and before the reclaim, so the ratio refers to the points that
  // survived. With 1000 survivors and a ratio of 0.25, 250 reclaimed points trigger another
  // adjustment.
  const auto points = static_cast<double>(c.r.points3d.size());
  const std::uint64_t reclaimed = c.reclaim();
  if (static_cast<double>(reclaimed) >= points * p.reoptimize_after_reclaim_ratio) {
    log_printf("Restart bundle adjustment because too many new point are recovered (%d)\n",
               static_cast<int>(reclaimed));
    return c.bundle_adjustment();
  }
  return 0;
}

// Estimates cameras for keyframes inside the initial pair from the pair's own points. It must run
// before other keyframes add points, because each point's track is read at these frames without a
// check that it is observed there.
void keyframes_between_the_pair(const solve_context& c, std::vector<std::uint64_t>& between) {
  const reconstruction_parameters& p = c.params;
  nview_reconstruction& r = c.r;
  const std::size_t n = r.points3d.size();
  // The points are flattened once, since no step of the loop changes them; the observations are
  // overwritten for each keyframe.
  std::vector<double> points(3 * n), observations(2 * n);
  for (std::size_t i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) points[3 * i + k] = r.points3d[i][k];
  const camera_intrinsics k{c.focal, c.cx, c.cy, c.aspect};
  for (const std::uint64_t position : between) {
    const std::uint64_t g = c.keyframes[position];
    // The grid is stored frame by frame, so a frame's row starts at g * columns and a track's cell
    // is found by its column.
    const observation_cell* row = c.grid + g * c.columns;
    for (std::size_t i = 0; i < n; ++i) {
      const observation_cell& cell = row[c.segments[r.points3d_tracks[i]].column];
      observations[2 * i] = static_cast<double>(cell.x);
      observations[2 * i + 1] = static_cast<double>(cell.y);
    }
    // Nine doubles of block and three of vector; after a failure the contents are not read.
    double block[12];
    int result;
    const bool calibrated = c.intrinsic_mode == intrinsic_focal_known;
    if (calibrated) {
      log_printf("\nCalibrated reconstructing keyframe between the initial pair: %d\n",
                 static_cast<int>(g));
      result = c.stages.keyframe_reconstruction_calibrated(
          n, points.data(), observations.data(), c.focal, c.cx, c.cy, c.aspect, block, block + 9,
          p.keyframe_ransac_threshold, p.ransac_max_trials, p.ransac_confidence,
          p.keyframe_max_iterations, p.lm_log_status, c.rng, c.progress);
    } else {
      log_printf("\nProjective reconstructing keyframe between the initial pair: %d\n",
                 static_cast<int>(g));
      result = c.stages.keyframe_reconstruction_projective(
          n, points.data(), observations.data(), c.focal, c.cx, c.cy, c.aspect, block, block + 9,
          p.keyframe_ransac_threshold, p.ransac_max_trials, p.ransac_confidence, p.robust_sigma,
          p.keyframe_max_iterations, p.lm_log_status, c.rng, c.progress);
    }
    // A failed keyframe is logged and left without a camera, and the others are still tried.
    if (result > 0) {
      r.cameras[g] = nview_camera(0, k, block);
    } else if (calibrated) {
      log_printf("[Failed] Calibrated reconstructing keyframe between the initial pair: %d\n",
                 static_cast<int>(g));
    } else {
      log_printf("[Failed] Projective reconstructing keyframe between the initial pair: %d\n",
                 static_cast<int>(g));
    }
  }
  // One pass covers all the new cameras together. It runs even if each of them failed, but not for
  // an empty list.
  if (!between.empty()) refinement_pass(c);
  // Emptying the list keeps the main loop from inserting these keyframes again.
  between.clear();
}

// Adaptive keyframing: from the first candidate c, moves on by the
// keyframe spacing while the count of visible points stays.
std::uint64_t adaptive_frame(const solve_context& c, bool backward, std::uint64_t lo,
                             std::uint64_t hi) {
  const reconstruction_parameters& p = c.params;
  const std::uint64_t step = p.keyframe_frequency;
  // The last frame that may be reached, inclusive in both directions, hence end - 1.
  const std::uint64_t bound = backward ? c.first : c.end - 1;
  auto next = [&](std::uint64_t f) {
    return backward ? prev_frame_clamped(f, step, c.first) : next_frame_clamped(f, step, c.end);
  };
  // Steps outward from the current camera range. Going forward with hi = 40 and a spacing of 10,
  // the first candidate is frame 50.
  const std::uint64_t candidate = next(backward ? lo : hi);
  const std::size_t N = c.tracks_at(candidate);
  std::uint64_t reached = candidate;
  // With too few visible points at the candidate there is no margin for a longer step, so it is
  // returned as it is.
  if (N >= p.keyframe_conservative_size && candidate != bound) {
    for (;;) {
      // A clamped step that no longer moves would repeat forever without this test.
      const std::uint64_t d = next(reached);
      if (d == reached) break;
      const std::size_t M = c.tracks_at(d);
      // Compared with the count at the first candidate, not the previous step, so slow losses add
      // up. With N = 200, a ratio of 0.8 and a minimum of 100, a frame with 170 points is accepted
      // and one with 150 ends the search. An equal count passes whatever the ratio.
      if (!(M == N || (static_cast<double>(M) >= static_cast<double>(N) * p.keyframe_skip_ratio &&
                       M >= p.keyframe_conservative_size)))
        break;
      reached = d;
      if (reached == bound) break;
    }
  }
  if (reached != candidate)
    log_printf("Adaptive keyframing: %d => %d\n", static_cast<int>(candidate),
               static_cast<int>(reached));
  return reached;
}

// One insertion at frame g; the attempt count grows for a projective one.
int insert_keyframe(const solve_context& c, std::uint64_t g, std::uint64_t& attempts) {
  const reconstruction_parameters& p = c.params;
  nview_reconstruction& r = c.r;
  // A known focal length always takes the euclidean route; a shared one does so once the
  // reconstruction has become euclidean.
  if (c.intrinsic_mode == intrinsic_focal_known ||
      (r.mode == mode_euclidean && c.intrinsic_mode == intrinsic_shared_focal)) {
    log_printf("\nEuclidean reconstructing keyframe %d\n", static_cast<int>(g));
    // The focal length comes from the first camera, which may have been refined since the start,
    // so at least one camera must exist.
    return c.stages.keyframe_insertion_euclidean(
        r, g, c.segments, c.segments_end, c.grid, c.columns, r.cameras.begin()->second.focal,
        c.cx, c.cy, c.aspect, p.keyframe_ransac_threshold, p.ransac_max_trials,
        p.ransac_confidence, p.keyframe_max_iterations, p.lm_log_status, c.rng, c.progress);
  }
  log_printf("\nProjective reconstructing keyframe %d\n", static_cast<int>(g));
  const int result = c.stages.keyframe_insertion_projective(
      r, g, c.segments, c.segments_end, c.grid, c.columns, c.focal, c.cx, c.cy, c.aspect,
      p.keyframe_ransac_threshold, p.ransac_max_trials, p.ransac_confidence, p.robust_sigma,
      p.keyframe_max_iterations, p.lm_log_status, c.rng, c.progress);
  // Counts failed attempts too, including each retry at a closer frame, so self-calibration may
  // come due before that many cameras exist.
  ++attempts;
  if (result >= 0 && r.mode == mode_euclidean) {
    // After an accepted self-calibration the new camera is made euclidean.
    nview_camera& camera = r.find_camera(g)->second;
    double K[6], R[9], t[3], lambda;
    c.stages.rq_decompose_camera(camera.rotation.data(), camera.translation.data(), K, R, t,
                                 lambda);
    // The camera is kept in coordinates already divided by its intrinsics, so K is a correction to
    // the focal length, not a new value. K[0] = 1.02 and K[3] = 1.06 average to 1.04, and a focal
    // length of 1000 becomes 1040.
    camera.focal *= (K[0] + K[3]) * 0.5;
    std::copy(R, R + 9, camera.rotation.begin());
    std::copy(t, t + 3, camera.translation.begin());
  }
  return result;
}

// Adjustment after an upgrade, reclaims and adjustments until stable.
void post_calibration_adjustment(const solve_context& c) {
  const reconstruction_parameters& p = c.params;
  nview_reconstruction& r = c.r;
  double sum = 0.0;
  for (const auto& [frame, camera] : r.cameras) sum += camera.focal;
  // The adjustment starts from one focal length for all cameras; 900, 1000 and 1100 give 1000.
  const double mean_focal = sum / static_cast<double>(r.cameras.size());
  c.stages.nview_bundle_adjustment_euclidean(
      r, c.segments, c.grid, c.columns, {mean_focal, c.cx, c.cy, c.aspect},
      camera_model_of(c.intrinsic_mode, "reconstruction_3d(): unknown intrinsic_mode"),
      p.robust_sigma,
      p.nview_euclidean_sba_self_calib_max_iterations, p.lm_log_status, c.progress);
  std::uint64_t passes = 0, stable = 0;
  for (;;) {
    // Each round reclaims points and adjusts again, until nothing comes back, the adjustment
    // fails, the count settles or the limit is reached.
    const std::uint64_t reclaimed = c.reclaim();
    if (reclaimed == 0) break;
    // Read after the reclaim and before the adjustment, so it already contains any points the
    // reclaim added.
    const std::size_t before = r.points3d.size();
    if (c.bundle_adjustment() < 0) break;
    // True when the adjustment dropped as many points as were reclaimed. If 20 reclaimed points
    // raise 500 to 520 and the adjustment leaves 500, then 500 + 20 = 520. Two such rounds in a
    // row end the loop, as the same number keeps coming and going.
    if (r.points3d.size() + reclaimed == before) {
      if (++stable == 2) break;
    } else {
      stable = 0;
    }
    if (++passes >= p.self_calib_post_sba_max_iterations) {
      log_printf("Maximum number of SBA iterations hit (post self-calibration)\n");
      break;
    }
    c.progress();
  }
}

// Accepts the upgraded reconstruction or restores the backup; true when
// accepted.
bool accept_self_calibration(const solve_context& c, const reprojection_statistics& before,
                             const nview_reconstruction& backup) {
  const reconstruction_parameters& p = c.params;
  const reprojection_statistics after = c.statistics();
  // The first camera stands for all of them in the comparison with the caller's focal length.
  const double focal = c.r.cameras.begin()->second.focal;
  const double ratio = focal / c.focal;
  const double count_limit = static_cast<double>(before.count) * p.self_calib_reprojection_count_ratio;
  // All three tests must hold, and the limits themselves fail. With 1000 reprojections before and
  // a count ratio of 0.9, 900 is rejected and 901 accepted.
  if (ratio > 0.1 && ratio < 10.0 && static_cast<double>(after.count) > count_limit &&
      after.mean < before.mean * p.self_calib_reprojection_error_ratio) {
    log_printf("\nSelf-calibration accepted\n");
    // The sign of the depths is settled only once the result is kept; a rejected one is thrown
    // away below.
    c.stages.enforce_cheirality(c.r, c.segments);
    return true;
  }
  // The branches repeat the tests in the same order, so the log names the first one that failed.
  if (ratio >= 10.0 || ratio <= 0.1) {
    log_printf(
        "Self-calibration rejected because focal length deviates too much from initial value "
        "(Before: %f;  After: %f; Ratio: %f; Threshold: (%f, %f))\n",
        c.focal, focal, ratio, 0.1, 10.0);
  } else if (!(static_cast<double>(after.count) > count_limit)) {
    log_printf(
        "Self-calibration rejected because reprojection count (Before: %d;  After: %d; Ratio: "
        "%f; Threshold: %f)\n",
        static_cast<int>(before.count), static_cast<int>(after.count),
        static_cast<double>(after.count) / static_cast<double>(before.count),
        p.self_calib_reprojection_count_ratio);
  } else {
    log_printf(
        "Self-calibration rejected because reprojection error (Before: %f;  After: %f; Ratio: "
        "%f; Threshold: %f)\n",
        before.mean, after.mean, after.mean / before.mean, p.self_calib_reprojection_error_ratio);
  }
  // A copy, not a move, because the same backup may be needed again after the second method.
  c.r = backup;
  return false;
}

void self_calibration(const solve_context& c) {
  const reconstruction_parameters& p = c.params;
  log_printf("\nSelf-calibration\n");
  // The statistics and the backup are taken before either method changes the reconstruction, so
  // both methods are judged against the same starting point.
  const reprojection_statistics before = c.statistics();
  const nview_reconstruction backup(c.r);
  bool try_quadric = true;
  if (c.stages.self_calibration_nonlinear(c.r, p.self_calib_nonlinear_max_iterations,
                                          p.lm_log_status, c.progress) == -1) {
    log_printf("Self-calibration nonlinear failed\n");
  } else {
    log_printf("Self-calibration nonlinear succeeded\n");
    post_calibration_adjustment(c);
    // The quadric method runs if the nonlinear one failed or if its result was rejected, in which
    // case the backup is already back in place.
    try_quadric = !accept_self_calibration(c, before, backup);
  }
  if (!try_quadric) return;
  if (c.stages.self_calibration_adq(c.r, p.self_calib_adq_max_iterations) == -1) {
    log_printf("Self-calibration based on absolute dual quadric failed\n");
    return;
  }
  log_printf("Self-calibration based on absolute dual quadric succeeded\n");
  post_calibration_adjustment(c);
  // The result needs no handling: a rejection has restored the backup together with its mode, so
  // the driver tries again after a later keyframe.
  accept_self_calibration(c, before, backup);
}

// The order matters: the driver casts its turn counter 0, 1, 2 to these values and uses the same
// number as index into its exhausted flags.
enum class direction { backward, forward, between };

}  // namespace

// Takes a vote over all observations of reconstructed points and mirrors the whole reconstruction
// if most of them lie behind their cameras.
void enforce_cheirality(nview_reconstruction& r, const track_segment* segments) {
  std::uint64_t seen = 0, behind = 0;
  for (const auto& [frame, camera] : r.cameras) {
    const double* R = camera.rotation.data();
    const double t = camera.translation[2];
    for (std::size_t i = 0; i < r.points3d.size(); ++i) {
      // A point counts only in the cameras that observe its track; in others its depth says
      // nothing.
      if (!segments[r.points3d_tracks[i]].observes(static_cast<std::int32_t>(frame))) continue;
      ++seen;
      const auto& X = r.points3d[i];
      if (R[6] * X[0] + R[7] * X[1] + R[8] * X[2] + t < 0.0) ++behind;
    }
  }
  // Needs a strict majority: 6 of 10 behind flips, 5 of 10 does not. With no observations the test
  // is 0 < 0 and nothing changes.
  if (!(seen < 2 * behind)) return;
  log_printf("enforce_cheirality(): Negative reconstruction detected and fixed.\n");
  // Negating both t and X turns R X + t into -(R X + t). Each depth changes sign while the
  // projected pixel, a ratio, stays the same, so the rotations must be left alone.
  for (auto& [frame, camera] : r.cameras)
    for (double& v : camera.translation) v = -v;
  for (auto& X : r.points3d)
    for (double& v : X) v = -v;
}

namespace detail {

int nview_keyframe_reconstruction_with(
    const reconstruction3d_stages& stages, const std::vector<std::uint64_t>& keyframes,
    initial_pair_map& pair_map, nview_reconstruction& r, std::uint64_t first_frame,
    std::uint64_t end_frame, const track_segment* segments, const track_segment* segments_end,
    const observation_cell* grid, std::uint64_t grid_columns, std::int64_t, std::int64_t,
    double focal, double cx, double cy, double aspect, std::uint32_t intrinsic_mode,
    reconstruction_parameters& params, std::mt19937& rng, const boost::function<void()>& progress) {
  // A spacing of zero would leave adaptive stepping on the same frame, so it is refused before any
  // work starts.
  if (params.keyframe_frequency == 0)
    throw std::runtime_error(
        "nview_keyframe_reconstruction(): keyframe_frequency must be at least 1");
  // Initialised by position, so the order here must match the member order of solve_context.
  const solve_context c{stages,   keyframes, r,     first_frame, end_frame, segments, segments_end,
                        grid,     grid_columns, focal, cx,       cy,        aspect,   intrinsic_mode,
                        params,   rng,       progress};
  const reconstruction_parameters& p = params;
  const std::uint64_t n = keyframes.size();

  log_printf("\nSearching for the best initial pair\n");
  // Scores pairs two keyframes apart along the whole list; writing i + 2 < n avoids the unsigned
  // wrap that n - 2 would have for short lists.
  for (std::uint64_t i = 0; i + 2 < n; ++i) score_pair(c, pair_map, i, i + 2);
  // Limits the exhaustive search, whose cost grows with the square of m. With thresholds of 20 and
  // 40, 30 keyframes give m = 15 and 105 pairs. Only the first m keyframes are paired in full.
  const std::uint64_t m = n < p.initial_pair_full_threshold   ? n
                          : n < p.initial_pair_half_threshold ? n / 2
                                                              : n / 3;
  for (std::uint64_t i = 0; i < m; ++i)
    for (std::uint64_t j = i + 1; j < m; ++j) score_pair(c, pair_map, i, j);

  std::vector<initial_pair_candidate> candidates;
  candidates.reserve(pair_map.size());
  for (const auto& [pair, score] : pair_map) candidates.push_back({pair, score});
  keyframe_pair chosen;
  pair_score score;
  // Without an acceptable pair the function returns before the reconstruction has been touched.
  if (!choose_initial_pair(candidates, pair_ranking::planar_median_error, p, keyframes, chosen,
                           score))
    return 0;
  const std::uint64_t fa = keyframes[chosen.first], fb = keyframes[chosen.second];
  log_printf("\nFound best initial pair: (%d, %d, %d, %f, %f)\n", static_cast<int>(fa),
             static_cast<int>(fb), static_cast<int>(score.inlier_count),
             score.planar_median_error,
             static_cast<double>(score.inlier_count) * score.planar_median_error);

  std::vector<std::uint64_t> before, after, between;
  // The lists hold keyframe positions, ordered outward from the pair. For the pair (3, 5) among 8
  // keyframes, before is 2, 1, 0, after is 6, 7 and between is 4.
  for (std::uint64_t k = chosen.first; k-- > 0;) before.push_back(k);
  for (std::uint64_t k = chosen.second + 1; k < n; ++k) after.push_back(k);
  for (std::uint64_t k = chosen.first + 1; k < chosen.second; ++k) between.push_back(k);

  log_printf("\nProjective two-view initialization from image pair (%d, %d)\n",
             static_cast<int>(fa), static_cast<int>(fb));
  // The flag is 1 when the focal length is not known, and both views are given the same
  // intrinsics.
  if (stages.twoview_initialization(r, fa, fb, intrinsic_mode != intrinsic_focal_known ? 1u : 0u, focal, cx, cy,
                                    aspect, focal, cx, cy, aspect, segments, segments_end, grid,
                                    grid_columns, p.twoview_ransac_threshold, p.ransac_confidence,
                                    p.ransac_max_trials, p.twoview_outlier_threshold,
                                    p.twoview_sba_max_iterations,
                                    p.twoview_sba_loop_max_iterations, p.lm_log_status, rng,
                                    progress) < 0)
    return 0;

  // If the keyframes outside the pair plus its two cameras suffice for self-calibration, the inner
  // ones are solved at once from the pair's points. With 3 before, 2 after and a requirement of 8,
  // the sum is 7, so the inner ones stay in the list and count as attempts in the loop.
  if (before.size() + after.size() + 2 >= p.self_calib_cameras) keyframes_between_the_pair(c, between);

  const bool adaptive = p.adaptive_keyframing != 0;
  bool exhausted[3] = {false, false, false};
  std::size_t next_before = 0, next_after = 0, next_between = 0;
  // Starts at two for the cameras of the initial pair.
  std::uint64_t attempts = 2;
  // Takes the directions in turn, at most one new keyframe each, until all three are exhausted.
  for (int turn = 0; !(exhausted[0] && exhausted[1] && exhausted[2]); turn = (turn + 1) % 3) {
    const auto d = static_cast<direction>(turn);
    if (exhausted[turn]) continue;
    // Read afresh on each turn, since the previous insertion may have widened the range.
    const auto [lo, hi] = r.camera_frame_range();
    // Adaptive keyframing ignores the two outer lists, so these directions end when the range
    // reaches the first or last frame.
    if (adaptive && d == direction::backward && lo == first_frame) exhausted[turn] = true;
    if (adaptive && d == direction::forward && hi + 1 == end_frame) exhausted[turn] = true;
    if (exhausted[turn]) continue;

    std::uint64_t g = 0;
    if (d == direction::between) {
      if (next_between == between.size()) {
        exhausted[turn] = true;
        continue;
      }
      // The index moves on before the attempt, so a frame is taken from the list only once,
      // whatever the outcome.
      g = keyframes[between[next_between++]];
    } else if (!adaptive) {
      std::vector<std::uint64_t>& side = d == direction::backward ? before : after;
      std::size_t& next = d == direction::backward ? next_before : next_after;
      if (next == side.size()) {
        exhausted[turn] = true;
        continue;
      }
      g = keyframes[side[next++]];
    } else {
      g = adaptive_frame(c, d == direction::backward, lo, hi);
    }

    int result;
    // Leaves with a camera inserted or with this direction exhausted; only adaptive outward steps
    // are retried.
    for (;;) {
      result = insert_keyframe(c, g, attempts);
      if (result >= 0) break;
      if (d == direction::between) {
        exhausted[turn] = true;
        break;
      }
      const std::uint64_t edge = d == direction::backward ? lo : hi;
      const bool next_to_range = d == direction::backward ? g + 1 == lo : g == hi + 1;
      // A fixed keyframe has no alternative, and a frame right beside the range leaves nothing
      // closer to try.
      if (!adaptive || next_to_range) {
        exhausted[turn] = true;
        break;
      }
      // Halves the distance to the camera range, where more of the points should still be visible.
      // With hi = 40 and a failure at 60, the retries are 50, 45, 42 and 41, after which the
      // direction is given up.
      const std::uint64_t retry = (g + edge) / 2;
      log_printf("Adaptive keyframing: %d => %d\n", static_cast<int>(g), static_cast<int>(retry));
      g = retry;
    }
    if (result < 0) continue;

    // A failed second adjustment stops further growth, but the statistics and the final step below
    // still run on what has been built.
    if (refinement_pass(c) < 0) break;
    // Runs after every successful insertion from this count on, until an upgrade is accepted and
    // the mode is euclidean.
    if (attempts >= p.self_calib_cameras && r.mode != mode_euclidean) self_calibration(c);
    progress();
  }

  const reprojection_statistics s = c.statistics();
  log_printf("\nReprojection error in pixels (size: %d, average: %f, max: %f)\n",
             static_cast<int>(s.count), s.mean, s.maximum);
  // Only a euclidean reconstruction is extended to the remaining frames; a projective one is
  // returned with its keyframes alone.
  if (r.mode == mode_euclidean)
    stages.nonkeyframe_reconstruction(r, first_frame, end_frame, segments, segments_end, grid,
                                      grid_columns, focal, cx, cy, aspect, intrinsic_mode, params,
                                      progress);
  // Each normal return of this function is 0, also when no pair was found, so a caller has to
  // judge success by the reconstruction itself.
  return 0;
}

int reconstruction_3d_with(const reconstruction3d_stages& stages, nview_reconstruction& r,
                           std::uint64_t first_frame, std::uint64_t end_frame,
                           const track_segment* segments, const track_segment* segments_end,
                           const observation_cell* grid, std::uint64_t grid_columns,
                           std::int64_t image_width, std::int64_t image_height, double focal,
                           double cx, double cy, double aspect, std::uint32_t intrinsic_mode,
                           reconstruction_parameters& params, std::mt19937& rng,
                           const boost::function<void()>& progress) {
  // The order of the tests matters: the unsigned difference would wrap to a huge number if the end
  // lay before the start.
  if (end_frame < first_frame || end_frame - first_frame < 2) return 0;
  if (end_frame - first_frame < params.self_calib_cameras) {
    log_printf("Too few frames to reconstruct\n");
    return 0;
  }
  // Checked here as well because the spacing is used to choose keyframes before the driver makes
  // its own check.
  if (params.keyframe_frequency == 0)
    throw std::runtime_error("reconstruction_3d(): keyframe_frequency must be at least 1");
  // Asks for at least as many keyframes as self-calibration needs, even if the spacing alone would
  // give fewer.
  const std::vector<std::uint64_t> keyframes =
      keyframe_indices_at_least(first_frame, end_frame,
                                static_cast<double>(params.keyframe_frequency),
                                params.self_calib_cameras);
  // A new map for each call, so no scores carry over from an earlier keyframe list.
  initial_pair_map pair_map;
  return nview_keyframe_reconstruction_with(stages, keyframes, pair_map, r, first_frame, end_frame,
                                            segments, segments_end, grid, grid_columns,
                                            image_width, image_height, focal, cx, cy, aspect,
                                            intrinsic_mode, params, rng, progress);
}

}  // namespace detail

int reconstruction_3d(nview_reconstruction& r, std::uint64_t first_frame, std::uint64_t end_frame,
                      const track_segment* segments, const track_segment* segments_end,
                      const observation_cell* grid, std::uint64_t grid_columns,
                      std::int64_t image_width, std::int64_t image_height, double focal,
                      double cx, double cy, double aspect, std::uint32_t intrinsic_mode,
                      reconstruction_parameters& params, std::mt19937& rng,
                      const boost::function<void()>& progress) {
  // The empty braces build a stage table with its default entries, the real functions.
  return detail::reconstruction_3d_with({}, r, first_frame, end_frame, segments, segments_end,
                                        grid, grid_columns, image_width, image_height, focal, cx,
                                        cy, aspect, intrinsic_mode, params, rng, progress);
}

int nview_keyframe_reconstruction(const std::vector<std::uint64_t>& keyframes,
                                  initial_pair_map& pair_map, nview_reconstruction& r,
                                  std::uint64_t first_frame, std::uint64_t end_frame,
                                  const track_segment* segments,
                                  const track_segment* segments_end,
                                  const observation_cell* grid, std::uint64_t grid_columns,
                                  std::int64_t image_width, std::int64_t image_height,
                                  double focal, double cx, double cy, double aspect,
                                  std::uint32_t intrinsic_mode, reconstruction_parameters& params,
                                  std::mt19937& rng, const boost::function<void()>& progress) {
  // Passes on the caller's pair map, so scores gathered earlier for the same keyframe list are
  // reused and new ones stay available afterwards.
  return detail::nview_keyframe_reconstruction_with(
      {}, keyframes, pair_map, r, first_frame, end_frame, segments, segments_end, grid,
      grid_columns, image_width, image_height, focal, cx, cy, aspect, intrinsic_mode, params, rng,
      progress);
}

}  // namespace solvix
