/*
 * Drives a rotation-only camera solve from tracked points to a gap-free run of cameras. The entry
 * point validates the range, lists the keyframes and hands over to the driver, which scores
 * keyframe pairs, starts from the best one and then grows the set of cameras through the shared
 * reconstruction object. Each stage reads what earlier ones left there, so the order matters: the
 * pair, the keyframes inside it, the keyframes outside it, the remaining frames, then trimming and
 * finalizing. Negative results cut this short and leave partial cameras behind, which the entry
 * point marks by unsetting the mode.
 */
#include "solvix/reconstruction/rotation_reconstruction.h"

#include <stdexcept>

#include "solvix/math/frame_stepping.h"
#include "solvix/math/log.h"
#include "solvix/reconstruction/initial_pair_choice.h"
#include "solvix/reconstruction/keyframe_indices.h"
#include "solvix/reconstruction/rotation_bundle_adjustment.h"
#include "solvix/reconstruction/rotation_keyframes.h"
#include "solvix/reconstruction/rotation_nonkeyframes.h"
#include "solvix/reconstruction/rotation_pair_initialization.h"

namespace solvix {

std::vector<std::uint64_t> rotation_keyframe_indices(std::uint64_t first_frame,
                                                     std::uint64_t end_frame,
                                                     std::uint64_t frequency) {
  std::vector<std::uint64_t> keyframes;
  build_keyframe_indices(first_frame, end_frame, static_cast<double>(frequency), keyframes);
  return keyframes;
}

int rotation_reconstruction(nview_reconstruction& reconstruction, std::uint64_t first_frame,
                            std::uint64_t end_frame, const track_segment* segments,
                            const track_segment* segments_end, const observation_cell* grid,
                            std::uint64_t grid_columns, std::int64_t, std::int64_t, double focal,
                            double cx, double cy, double aspect, std::uint32_t intrinsic_mode,
                            reconstruction_parameters& params, std::mt19937& rng,
                            const boost::function<void()>& progress) {
  // end_frame is exclusive: first 10 and end 11 is a single frame and returns 0 with the
  // reconstruction untouched. This comes before the frequency check, so so short a range never
  // throws.
  if (end_frame < first_frame + 2) return 0;
  if (params.keyframe_frequency == 0)
    throw std::runtime_error("rotation_reconstruction(): keyframe_frequency must be at least 1");
  const std::vector<std::uint64_t> keyframes =
      rotation_keyframe_indices(first_frame, end_frame, params.keyframe_frequency);
  initial_pair_map candidates;
  const int result = rotation_keyframe_reconstruction(
      keyframes, candidates, reconstruction, first_frame, end_frame, segments, segments_end,
      grid, grid_columns, focal, cx, cy, aspect, intrinsic_mode, params, rng, progress);
  // A partial solve (gaps, no 3D points) must not read as a solved one.
  if (result < 0) reconstruction.mode = mode_unset;
  // 0 also covers the case where no initial pair was found, so it does not prove that cameras were
  // added.
  return result;
}


// Two numberings are in play: pairs and the before, between and after lists hold positions in
// `keyframes`, while cameras and grid rows use frame numbers. keyframes[p] converts from the first
// to the second.
int rotation_keyframe_reconstruction(const std::vector<std::uint64_t>& keyframes,
                                     initial_pair_map& candidates,
                                     nview_reconstruction& reconstruction,
                                     std::uint64_t first_frame, std::uint64_t end_frame,
                                     const track_segment* segments,
                                     const track_segment* segments_end,
                                     const observation_cell* grid, std::uint64_t grid_columns,
                                     double focal, double cx, double cy, double aspect,
                                     std::uint32_t intrinsic_mode,
                                     const reconstruction_parameters& params, std::mt19937& rng,
                                     const boost::function<void()>& progress) {
  const std::uint64_t K = keyframes.size();
  const camera_intrinsics view{focal, cx, cy, aspect};

  log_printf("\nSearching for the best initial rotation pair\n");
  // Pairs are tried 1, 2 and 4 keyframes apart. With K = 5 that gives 4 + 3 + 1 = 8 pairs; a
  // distance of K or more gives none.
  for (const std::uint64_t d : {1u, 2u, 4u}) {
    for (std::uint64_t i = 0; i + d < K; ++i) {
      const keyframe_pair key{i, i + d};
      // A pair scored earlier is reused as it is. Skipping it also leaves rng where it was, so the
      // pairs after it see other random numbers than in a run with an empty map.
      if (candidates.contains(key)) continue;
      const pair_score score = rotation_pair_initialization(
          keyframes[i], keyframes[i + d], intrinsic_mode, view, view, segments, segments_end,
          grid, grid_columns, params.twoview_ransac_threshold, params.ransac_confidence,
          params.ransac_max_trials, params.twoview_outlier_threshold,
          params.twoview_sba_max_iterations, params.trial_log_status,
          params.initial_trial_min_points, rng, progress);
      const double count = static_cast<double>(score.inlier_count);
      log_printf("(%d, %d): %d, (%.3f, %.3f), (%.3f, %.3f)\n", static_cast<int>(keyframes[i]),
                 static_cast<int>(keyframes[i + d]), static_cast<int>(score.inlier_count),
                 score.rotation_error, score.displacement, score.rotation_error * count,
                 count * score.displacement);
      candidates.emplace(key, score);
      progress();
    }
  }

  std::vector<initial_pair_candidate> all;
  all.reserve(candidates.size());
  for (const auto& [pair, score] : candidates) all.push_back({pair, score});
  keyframe_pair chosen;
  pair_score score;
  // The choice covers all entries of the map, those passed in by the caller included. Nothing has
  // been written to the reconstruction yet, so returning 0 leaves it as it came.
  if (!choose_initial_pair(all, pair_ranking::displacement, params, keyframes, chosen, score))
    return 0;

  const std::uint64_t fa = keyframes[chosen.first], fb = keyframes[chosen.second];
  log_printf("\nFound best initial rotation pair: (%d, %d, %d, %f, %f)\n", static_cast<int>(fa),
             static_cast<int>(fb), static_cast<int>(score.inlier_count), score.displacement,
             static_cast<double>(score.inlier_count) * score.displacement);
  std::vector<std::uint64_t> before, between, after;
  // Lists run outward from the pair, nearest first, so that each new keyframe lies next to frames
  // already solved. With K = 7 and the pair (2, 4): before is {1, 0}, between {3}, after {5, 6}.
  // The countdown tests p before decrementing, which keeps the unsigned index from wrapping when
  // chosen.first is 0.
  for (std::uint64_t p = chosen.first; p-- > 0;) before.push_back(p);
  for (std::uint64_t p = chosen.first + 1; p < chosen.second; ++p) between.push_back(p);
  for (std::uint64_t p = chosen.second + 1; p < K; ++p) after.push_back(p);

  log_printf("\n[Rotation] Two-view initialization from image pair (%d, %d)\n",
             static_cast<int>(fa), static_cast<int>(fb));
  if (twoview_initialization_rotation(
          reconstruction, fa, fb, focal, cx, cy, aspect, focal, cx, cy, aspect, intrinsic_mode,
          segments, segments_end, grid, grid_columns, params.twoview_ransac_threshold_planar,
          params.ransac_confidence, params.ransac_max_trials, params.twoview_sba_max_iterations,
          params.lm_log_status, rng, progress) < 0)
    return -1;

  // Keyframes between the pair: every initial ray is alive at each of them.
  const std::size_t N = reconstruction.points2d.size();
  // Column and direction of each ray are worked out once and serve all the between keyframes,
  // since the rays are not adjusted until that loop is over. Only the observations are refilled
  // per frame.
  std::vector<std::size_t> columns(N);
  std::vector<double> directions(3 * N), observations(2 * N);
  for (std::size_t i = 0; i < N; ++i) {
    columns[i] = static_cast<std::size_t>(segments[reconstruction.points2d_tracks[i]].column);
    angles_to_direction(reconstruction.points2d[i].first, reconstruction.points2d[i].second,
                        directions.data() + 3 * i);
  }
  for (const std::uint64_t p : between) {
    const std::uint64_t frame = keyframes[p];
    for (std::size_t i = 0; i < N; ++i) {
      // The grid is row-major with one row per frame, indexed by the absolute frame number and not
      // relative to first_frame: with 500 columns, frame 12 and column 7 is cell 6007.
      const observation_cell& cell = grid[frame * grid_columns + columns[i]];
      observations[2 * i] = static_cast<double>(cell.x);
      observations[2 * i + 1] = static_cast<double>(cell.y);
    }
    log_printf("\n[Rotation] Reconstructing keyframe between the initial pair: %d\n",
               static_cast<int>(frame));
    double R[12] = {};
    // A failure here is only logged and does not end the solve. The keyframe stays without a
    // camera and is left to the non-keyframe pass, which fills the frames between two cameras.
    if (keyframe_reconstruction_rotation(reconstruction, fa, fb, frame, R, focal, cx, cy, aspect,
                                         intrinsic_mode, N, directions.data(),
                                         observations.data(), params.robust_sigma,
                                         params.keyframe_max_iterations, params.lm_log_status,
                                         progress) == 0) {
      reconstruction.cameras[frame] = nview_camera(0, {focal, cx, cy, aspect}, R);
    } else {
      log_printf("[Rotation] [Failed] reconstructing keyframe between the initial pair: %d\n",
                 static_cast<int>(frame));
    }
  }
  // One adjustment serves all the between keyframes together. A pair of neighbouring keyframes has
  // none between, and the step is skipped.
  if (!between.empty() &&
      multiview_bundle_adjustment_rotation(reconstruction, segments, grid, grid_columns,
                                           intrinsic_mode, params, progress) < 0)
    return -1;

  // Outward, one keyframe at a time, the sides taking turns.
  const bool adaptive = params.adaptive_keyframing != 0;
  const std::uint64_t step = params.keyframe_frequency;
  // Index 0 is the side of earlier frames and 1 that of later ones, here and in next_in_sequence,
  // sequences and side.
  bool done[2] = {false, false};  // before, after
  std::size_t next_in_sequence[2] = {0, 0};
  const std::vector<std::uint64_t>* sequences[2] = {&before, &after};
  int side = 0;
  // Counts the solved rays whose tracks cover frame f. The data pointer is fetched on each call,
  // so the count stays right if an insertion has resized the track list in the meantime.
  auto count_at = [&](std::uint64_t f) {
    const std::uint64_t* t = reconstruction.points2d_tracks.data();
    return count_tracks_at_frame(static_cast<std::int32_t>(f), t,
                                 t + reconstruction.points2d_tracks.size(), segments);
  };
  for (;;) {
    // Read afresh each round, because the last insertion may have moved the outermost cameras.
    const auto [lo, hi] = reconstruction.camera_frame_range();
    if (adaptive) {
      // Adaptive mode has no list to run out of; a side ends when its outermost camera sits on the
      // first or last frame of the range.
      if (lo == first_frame) done[0] = true;
      if (hi + 1 == end_frame) done[1] = true;
    }
    if (done[0] && done[1]) break;
    if (done[side]) side = 1 - side;

    std::uint64_t candidate = 0;
    if (!adaptive) {
      const std::vector<std::uint64_t>& seq = *sequences[side];
      // The loop restarts instead of going straight to the other side, so that the test for both
      // sides being done runs first.
      if (next_in_sequence[side] >= seq.size()) {
        done[side] = true;
        side = 1 - side;
        continue;
      }
      candidate = keyframes[seq[next_in_sequence[side]++]];
    } else {
      const std::uint64_t start = side == 0 ? prev_frame_clamped(lo, step, first_frame)
                                            : next_frame_clamped(hi, step, end_frame);
      const std::uint64_t bound = side == 0 ? first_frame : end_frame - 1;
      const std::size_t base = count_at(start);
      std::uint64_t current = start;
      // Skipping ahead is tried only when the regular position already sees enough solved rays;
      // otherwise the candidate stays at one step.
      if (base >= params.keyframe_conservative_size && start != bound) {
        for (;;) {
          const std::uint64_t next = side == 0 ? prev_frame_clamped(current, step, first_frame)
                                               : next_frame_clamped(current, step, end_frame);
          // The clamped step no longer moves at the end of the range; without this test the loop
          // would not end.
          if (next == current) break;
          const std::size_t n = count_at(next);
          // Counts are compared with the one at start, not with the previous step, so slow losses
          // add up. With base 200, ratio 0.8 and conservative size 50, a frame with 170 rays is
          // accepted and one with 150 stops the search, keeping the frame before it. A count equal
          // to base passes even for a ratio above 1.
          if (n != base && (static_cast<double>(n) <
                                static_cast<double>(base) * params.keyframe_skip_ratio ||
                            n < params.keyframe_conservative_size))
            break;
          current = next;
          if (next == bound) break;
        }
      }
      if (current != start)
        log_printf("Adaptive keyframing: %d => %d\n", static_cast<int>(start),
                   static_cast<int>(current));
      candidate = current;
    }

    int inserted = -1;
    for (;;) {
      log_printf("\n[Rotation] Reconstructing keyframe %d\n", static_cast<int>(candidate));
      inserted = keyframe_insertion_rotation(
          reconstruction, candidate, segments, segments_end, grid, grid_columns, focal, cx, cy,
          aspect, intrinsic_mode, params.keyframe_ransac_threshold, params.ransac_max_trials,
          params.ransac_confidence, params.keyframe_max_iterations, params.lm_log_status, rng,
          progress);
      // With a fixed keyframe list a candidate gets one attempt; only adaptive mode retries closer
      // in.
      if (inserted >= 0 || !adaptive) break;
      const std::uint64_t adjacent = side == 0 ? lo - 1 : hi + 1;
      if (candidate == adjacent) break;
      // Halves the distance to the outermost camera on this side. With hi = 40 and a failure at 60
      // the attempts go 50, 45, 42, 41, and a failure at 41, the adjacent frame, ends them. That
      // test is needed on the earlier side, where rounding down would repeat lo - 1 forever.
      const std::uint64_t moved = side == 0 ? (candidate + lo) / 2 : (candidate + hi) / 2;
      log_printf("Adaptive keyframing: %d => %d\n", static_cast<int>(candidate),
                 static_cast<int>(moved));
      candidate = moved;
    }
    if (inserted < 0) {
      // A failure closes this side for good: keyframes further out are not tried, while the other
      // side carries on.
      done[side] = true;
    } else {
      // Adjusting after each insertion means the next keyframe is resected against refined rays
      // and cameras. A failure returns before the non-keyframe pass, the trimming and the
      // finalizing.
      if (multiview_bundle_adjustment_rotation(reconstruction, segments, grid, grid_columns,
                                               intrinsic_mode, params, progress) < 0)
        return -2;
      progress();
    }
    side = 1 - side;
  }

  log_printf("\n[Rotation] Reconstructing non-keyframes ... \n");
  // Has to follow the last keyframe, since it works on the gaps between cameras that exist by now.
  nonkeyframe_reconstruction_rotation(reconstruction, segments, grid, grid_columns, cx, cy,
                                      aspect, intrinsic_mode, params, progress);
  // Frames that still have no camera split the result. With cameras at 0 to 30 and 35 to 50, only
  // 0 to 30 are kept.
  const auto [run_first, run_last] =
      consecutive_camera_run(reconstruction.cameras.begin(), reconstruction.cameras.end());
  // The run is half-open. Erasing the tail first leaves run_first, which lies ahead of it, usable
  // for the second erase.
  reconstruction.cameras.erase(run_last, reconstruction.cameras.end());
  reconstruction.cameras.erase(reconstruction.cameras.begin(), run_first);
  finalize_rotation_reconstruction(reconstruction);
  return 0;
}

}  // namespace solvix
