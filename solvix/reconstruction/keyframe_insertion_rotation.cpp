/*
 * Adds one camera to a rotation-only reconstruction by measuring its rotation against a camera
 * already held. Correspondences between the two frames feed a RANSAC estimate, whose inliers feed
 * a two-view bundle adjustment, and the refined relative rotation is chained onto the held
 * camera's. With the new camera in place, shared tracks that the reconstruction does not know yet
 * are tested by transferring their rays into the new frame, and end up either as new rays or in
 * the removed log. The track lists must be ascending throughout, since the set differences and the
 * final merge walk them in order.
 */
#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "solvix/math/camera_model.h"
#include "solvix/math/frame_stepping.h"
#include "solvix/math/log.h"
#include "solvix/math/rotation3_2point.h"
#include "solvix/math/two_frame_correspondences.h"
#include "solvix/optim/sba_rotation_drivers.h"
#include "solvix/reconstruction/rotation_keyframes.h"

namespace solvix {

// Returns the number of rays added, which may be 0 although the camera was inserted, -1 when the
// RANSAC estimate fails and -2 when the bundle adjustment fails. Both failures return before the
// new camera, the rays or the removed log are written.
int keyframe_insertion_rotation(nview_reconstruction& reconstruction, std::uint64_t frame,
                                const track_segment* segments, const track_segment* segments_end,
                                const observation_cell* grid, std::uint64_t grid_columns,
                                double focal, double cx, double cy, double aspect,
                                std::uint32_t intrinsic_mode, double threshold,
                                std::uint64_t max_trials, double confidence,
                                std::uint64_t max_iterations, std::uint32_t log_level,
                                std::mt19937& rng, const boost::function<void()>& progress) {
  if (intrinsic_mode > intrinsic_focal_per_frame)
    throw std::runtime_error("keyframe_insertion_rotation(): unknown intrinsic_mode");
  const std::size_t near = reconstruction.bracketing_camera_frames(frame).first;
  const nview_camera& camera_n = reconstruction.find_camera(near)->second;
  // Intrinsics and rotation are copied out here because they are still needed after the new camera
  // has been stored in the same container.
  const double fn = camera_n.focal, cxn = camera_n.cx, cyn = camera_n.cy,
               aspn = camera_n.aspect;
  const std::array<double, 9> Rn = camera_n.rotation;

  // Room for one correspondence per segment; only the first n entries are meaningful after the
  // gathering.
  const std::size_t capacity = static_cast<std::size_t>(segments_end - segments);
  std::vector<std::uint64_t> tracks(capacity);
  std::vector<std::pair<double, double>> pn(capacity), pk(capacity);
  const std::uint64_t* end = gather_two_frame_correspondences(
      static_cast<std::int32_t>(near), static_cast<std::int32_t>(frame), segments, segments_end,
      grid + near * grid_columns, grid + frame * grid_columns, tracks.data(), pn.data(),
      pk.data());
  const std::uint64_t n = static_cast<std::uint64_t>(end - tracks.data());

  // The pairs are read as one run of doubles x0, y0, x1, y1, and so on; the 0 and 1 beside the
  // pointer below select x or y.
  const auto* a = reinterpret_cast<const double*>(pn.data());
  const auto* b = reinterpret_cast<const double*>(pk.data());
  matrix3 r_rel{};
  double fk = fn;
  std::vector<std::uint32_t> inliers;
  // Without a focal per frame both views use the near camera's focal, and the rotation is the only
  // unknown.
  if (intrinsic_mode != intrinsic_focal_per_frame) {
    const rotation_estimation_input in{n,  {a, 0}, {a, 1}, {b, 0}, {b, 1}, fn,        cx, cy,
                                       aspect, fn,     cx,     cy,     aspect, threshold, max_trials,
                                       confidence};
    rotation3_est_2view_2point_ransac est(in, rng);
    if (est.result.status != ransac_status::success) {
      log_printf("keyframe_insertion_rotation(): rotation3_est_2view_2point_ransac failed\n");
      return -1;
    }
    r_rel = est.rotation;
    inliers.swap(est.result.inliers);
  } else {
    // Here the new view starts from the caller's focal and the estimator also returns a factor on
    // it: a focal of 1000 with a factor of 1.05 makes fk 1050.
    const rotation_estimation_input in{n,  {a, 0}, {a, 1}, {b, 0}, {b, 1}, fn,        cx, cy,
                                       aspect, focal,  cx,     cy,     aspect, threshold, max_trials,
                                       confidence};
    rotation3_fl1_est_2view_2point_ransac est(in, rng);
    if (est.result.status != ransac_status::success) {
      log_printf("keyframe_insertion_rotation(): rotation3_fl1_est_2view_2point_ransac failed\n");
      return -1;
    }
    r_rel = est.rotation;
    fk = focal * est.focal_factor;
    inliers.swap(est.result.inliers);
  }

  // Inliers are counted first because the problem takes its size at construction; j then packs
  // them without gaps while i runs over all correspondences.
  std::uint64_t m = 0;
  for (std::uint64_t i = 0; i < n; ++i) m += (inliers[i] == 1);
  optim::rotation_pair_problem pair(m);
  for (std::uint64_t i = 0, j = 0; i < n; ++i) {
    if (inliers[i] != 1) continue;
    // Pixel to ray at depth 1: with fn 1000 and cxn 960, x = 1460 gives u = 0.5. The ray is stored
    // as two angles, the starting direction of the point in the near camera's frame.
    const double u = (pn[i].first - cxn) / fn;
    const double v = (pn[i].second - cyn) / (fn * aspn);
    direction_to_angles(u, v, 1.0, pair.angles()[2 * j], pair.angles()[2 * j + 1]);
    pair.observations0()[2 * j] = pn[i].first;
    pair.observations0()[2 * j + 1] = pn[i].second;
    pair.observations1()[2 * j] = pk[i].first;
    pair.observations1()[2 * j + 1] = pk[i].second;
    ++j;
  }
  // The shot's one focal stays as camera n has it; only a focal per frame
  // is refined here.
  const camera_model_id id = intrinsic_mode == intrinsic_focal_per_frame ? camera_model_own_focal
                                                                         : camera_model_fixed;
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Both rotations are relative to the near camera, identity for itself and r_rel for the new one,
  // so the result read back from cameras[1] is relative as well.
  const optim::rotation_camera_block blocks[2] = {{{fn, cx, cy, aspect}, camera_model_fixed, identity, 0},
                                           {{fk, cx, cy, aspect}, id, r_rel.data(), 1}};
  const shared_intrinsics shared{{fn, cx, cy, aspect}, id};
  optim::rotation_bundle_adjuster adjuster;
  optim::solve_rotation_pair(adjuster, pair, shared, blocks, true, max_iterations, &log_level,
                             progress);
  if (adjuster.error_flag) {
    log_printf("keyframe_insertion_rotation(): bundle adjustment solver failed\n");
    return -2;
  }
  const std::array<double, 9> Rr = adjuster.cameras[1].rotation;
  fk = adjuster.cameras[1].intrinsics.focal;

  double block[12] = {};
  // Chains the rotations as Rr * Rn, row by row: Rn takes a world direction into the near camera
  // and Rr takes it on into the new one. The last three entries of block stay zero.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      block[3 * i + j] = Rr[3 * i] * Rn[j] + Rr[3 * i + 1] * Rn[3 + j] + Rr[3 * i + 2] * Rn[6 + j];
  reconstruction.cameras[frame] = nview_camera(0, {fk, cx, cy, aspect}, block);

  // Candidates: shared tracks neither held as rays nor removed before.
  std::vector<std::uint64_t> fresh, candidates;
  // Both differences need ascending inputs and give ascending output, so added and rejected come
  // out ascending by track. Tracks already held helped to fix the rotation above but are not added
  // a second time.
  std::set_difference(tracks.data(), tracks.data() + n, reconstruction.points2d_tracks.begin(),
                      reconstruction.points2d_tracks.end(), std::back_inserter(fresh));
  std::set_difference(fresh.begin(), fresh.end(), reconstruction.removed2d_tracks.begin(),
                      reconstruction.removed2d_tracks.end(), std::back_inserter(candidates));

  const double t2 = threshold * threshold;
  // The transpose of a rotation is its inverse, so Rt takes a ray from the near camera back into
  // the world frame, where the stored rays live.
  const double Rt[9] = {Rn[0], Rn[3], Rn[6], Rn[1], Rn[4], Rn[7], Rn[2], Rn[5], Rn[8]};
  std::vector<point2_record> added;
  std::vector<removal_record> rejected;
  for (const std::uint64_t t : candidates) {
    const auto c = static_cast<std::uint64_t>(segments[t].column);
    const observation_cell& cn = grid[near * grid_columns + c];
    const observation_cell& ck = grid[frame * grid_columns + c];
    const double ray[3] = {(static_cast<double>(cn.x) - cxn) / fn,
                           (static_cast<double>(cn.y) - cyn) / (fn * aspn), 1.0};
    double X[3];
    mat3_mul_vec3(Rr.data(), ray, X);
    // Projects the rotated ray with the refined focal. If X[2] is 0 the result is infinite or NaN,
    // the comparison below is false and the track is rejected.
    const double px = fk * X[0] / X[2] + cx, py = fk * aspect * X[1] / X[2] + cy;
    const double dx = px - static_cast<double>(ck.x), dy = py - static_cast<double>(ck.y);
    // Squared distances are compared, and strictly: with threshold 2, an offset of (1, 1.5) gives
    // 3.25 < 4 and passes, while (2, 0) gives 4 and is rejected.
    if (dx * dx + dy * dy < t2) {
      double d[3], e, az;
      // The ray kept comes from the near frame's observation alone; the directions refined in the
      // pair problem are not used.
      mat3_mul_vec3(Rt, ray, d);
      direction_to_angles(d[0], d[1], d[2], e, az);
      added.push_back({t, e, az});
    } else {
      rejected.push_back({t, removed_at_keyframe_insertion});
    }
  }

  reconstruction.add_removed_2d_points(rejected.data(), rejected.data() + rejected.size());
  // The merge writes into the reconstruction's own vectors, so their present content is copied out
  // first; otherwise it would be overwritten before being read.
  std::vector<point2_record> existing(reconstruction.points2d.size());
  for (std::size_t i = 0; i < existing.size(); ++i)
    existing[i] = {reconstruction.points2d_tracks[i], reconstruction.points2d[i].first,
                   reconstruction.points2d[i].second};
  // The sum is exact because the candidates exclude every track already held, so the two lists
  // share no key.
  const std::size_t total = existing.size() + added.size();
  reconstruction.points2d_tracks.resize(total);
  reconstruction.points2d.resize(total);
  merge_keyed_pairs(existing.data(), existing.data() + existing.size(), added.data(),
                    added.data() + added.size(), reconstruction.points2d_tracks.data(),
                    reconstruction.points2d.data());
  return static_cast<int>(added.size());
}

}  // namespace solvix
