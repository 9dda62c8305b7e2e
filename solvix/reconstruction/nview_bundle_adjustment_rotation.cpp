/*
 * Refines the cameras and ray directions of a rotation-only reconstruction together and writes the
 * result back. The data is copied into camera blocks and an observation problem, goes through the
 * solve, and returns in the same order, so cameras and points are matched purely by position. This
 * function writes to the reconstruction only once the error flag has been found clear. Points the
 * solver excluded are recorded and logged before both parallel point arrays are compacted.
 */
#include <vector>

#include "solvix/math/camera_model.h"
#include "solvix/math/log.h"
#include "solvix/optim/sba_2d_problem.h"
#include "solvix/optim/sba_rotation_drivers.h"
#include "solvix/reconstruction/rotation_bundle_adjustment.h"

namespace solvix {

int nview_bundle_adjustment_rotation(nview_reconstruction& reconstruction,
                                     const track_segment* segments, const observation_cell* grid,
                                     std::uint64_t grid_columns, std::uint32_t intrinsic_mode,
                                     std::uint64_t max_iterations, std::uint32_t log_level,
                                     const boost::function<void()>& progress) {
  // No cameras counts as success, and the return also protects the dereference of begin() below.
  if (reconstruction.cameras.empty()) return 0;
  const camera_model_id id =
      camera_model_of(intrinsic_mode, "nview_bundle_adjustment_rotation(): unknown intrinsic_mode");
  const nview_camera& first = reconstruction.cameras.begin()->second;
  const shared_intrinsics shared{first.intrinsics(), id};

  std::vector<std::size_t> frames;
  std::vector<optim::rotation_camera_block> blocks;
  frames.reserve(reconstruction.cameras.size());
  blocks.reserve(reconstruction.cameras.size());
  // One pass fills both vectors, so entry c of each belongs to the same camera; the write-back
  // depends on this order.
  for (const auto& [frame, camera] : reconstruction.cameras) {
    frames.push_back(frame);
    blocks.emplace_back(camera.intrinsics(), id, camera.rotation.data(),
                        frame == reconstruction.ref0_index ? 0 : 1);
  }

  optim::sba_2d_problem problem(frames.data(), frames.data() + frames.size());
  const std::uint64_t* tracks = reconstruction.points2d_tracks.data();
  problem.build_observations(tracks, tracks + reconstruction.points2d_tracks.size(), segments,
                             tracks, reconstruction.points2d.data(), grid, grid_columns);

  optim::rotation_bundle_adjuster adjuster;
  optim::solve_rotation_nview(adjuster, problem, shared, blocks.data(), true, max_iterations,
                              &log_level, progress);
  // Leaving before the write-back keeps the earlier camera values and ray directions in place
  // after a failed solve.
  if (adjuster.error_flag) return -1;

  std::size_t c = 0;
  for (auto& [frame, camera] : reconstruction.cameras) {
    // The map is walked in the order that filled blocks, so it must not gain or lose cameras in
    // between.
    const optim::rotation_camera_block& b = adjuster.cameras[c++];
    camera.focal = b.intrinsics.focal;
    camera.cx = b.intrinsics.cx;
    camera.cy = b.intrinsics.cy;
    camera.aspect = b.intrinsics.aspect;
    camera.rotation = b.rotation;
  }
  const std::vector<double> angles = optim::rotation_ray_angles(adjuster);
  // Taken before any removal, because the loops and both compactions below index by the original
  // positions.
  const std::size_t count = reconstruction.points2d.size();
  // Two angles per point: point 3 takes angles[6] and angles[7]. Excluded points are overwritten
  // too and dropped afterwards.
  for (std::size_t i = 0; i < count; ++i)
    reconstruction.points2d[i] = {angles[2 * i], angles[2 * i + 1]};

  const std::vector<std::uint64_t>& removed = adjuster.excluded;
  std::vector<removal_record> rejected;
  for (std::size_t i = 0; i < count; ++i) {
    // The value 1 is also the key given to both compactions; testing for anything else here would
    // let the removal records disagree with the arrays.
    if (removed[i] != 1) continue;
    rejected.push_back({reconstruction.points2d_tracks[i], removed_by_bundle_adjustment});
    log_printf("Rejected by SBA: %d\n", static_cast<int>(reconstruction.points2d_tracks[i]));
  }
  if (!rejected.empty()) {
    reconstruction.add_removed_2d_points(rejected.data(), rejected.data() + rejected.size());
    // Tracks and points are compacted with the same keys so that they stay parallel. Each call
    // only returns a new end, and the vectors keep their old size until the resizes: keys 0, 1, 0
    // leave two entries.
    auto* tracks_end = optim::remove_by_key(
        reconstruction.points2d_tracks.data(),
        reconstruction.points2d_tracks.data() + count, removed.data(), std::uint64_t{1});
    auto* points_end = optim::remove_pairs_by_key(reconstruction.points2d.data(),
                                                  reconstruction.points2d.data() + count,
                                                  removed.data(), 1);
    reconstruction.points2d_tracks.resize(
        static_cast<std::size_t>(tracks_end - reconstruction.points2d_tracks.data()));
    reconstruction.points2d.resize(
        static_cast<std::size_t>(points_end - reconstruction.points2d.data()));
  }
  return 0;
}

}  // namespace solvix
