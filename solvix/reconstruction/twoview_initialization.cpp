/*
 * Turns one pair of frames into the starting state of the solve: it gathers their correspondences,
 * runs a calibrated or projective reconstruction into local buffers, and fills the shared state
 * only once that has succeeded. Flags, points and tracks are parallel by correspondence, so entry
 * i of each describes the same track. The flag alone decides whether that track ends among the
 * points or in the removed log.
 */
#include "solvix/reconstruction/twoview_initialization.h"

#include <utility>
#include <vector>

#include "solvix/math/log.h"
#include "solvix/reconstruction/pair_correspondences.h"
#include "solvix/reconstruction/twoview_reconstruction.h"

namespace solvix {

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
                           const boost::function<void()>& progress) {
  camera_intrinsics ka{focal_a, cx_a, cy_a, aspect_a}, kb{focal_b, cx_b, cy_b, aspect_b};
  // Frames and intrinsics are swapped together so that each focal stays with its own frame: frames
  // 7 and 3 become 3 and 7, and the values given for frame 3 move into ka.
  if (frame_a > frame_b) {
    std::swap(frame_a, frame_b);
    std::swap(ka, kb);
  }
  const pair_correspondences c =
      gather_pair_correspondences(frame_a, frame_b, segments, segments_end, grid, grid_columns);
  const std::uint64_t n = c.size();
  std::vector<std::uint32_t> flags(n, 0);
  std::vector<double> points(3 * n, 0.0);
  // Twelve doubles per camera: the 3x3 block in entries 0 to 8 and the translation in 9 to 11.
  double block_a[12], block_b[12];
  // Both functions have the same signature, so one call below serves either mode.
  const auto reconstruct = projective != 0 ? twoview_reconstruction_projective
                                           : twoview_reconstruction_calibrated;
  const twoview_status status = reconstruct(block_a, block_a + 9, block_b, block_b + 9, flags.data(),
                               points.data(), n, c.xy_a(), c.xy_b(), ka.focal, ka.cx, ka.cy,
                               ka.aspect, kb.focal, kb.cx, kb.cy, kb.aspect, ransac_threshold,
                               ransac_confidence, ransac_max_trials, outlier_threshold,
                               max_iterations, max_cycles, log_level, rng, progress);
  if (status != twoview_status::ok) return status_code(status);

  reconstruction.mode = projective != 0 ? mode_projective : mode_euclidean;
  reconstruction.ref0_index = frame_a;
  reconstruction.ref1_index = frame_b;
  // Whole entries: an old entry's kind and intrinsics must not survive
  // under the new pose.
  reconstruction.cameras[frame_a] = nview_camera(0, ka, block_a);
  reconstruction.cameras[frame_b] = nview_camera(0, kb, block_b);

  // Counted first so that the vectors can be reserved exactly: 100 correspondences with 80 flags
  // equal to 1 give 80 points and 20 removed tracks. The test must stay the same as the one in the
  // filling loop.
  std::uint64_t inliers = 0;
  for (const std::uint32_t f : flags) inliers += f == 1;
  log_printf("%d inliers out of %d correspondences\n", static_cast<int>(inliers),
             static_cast<int>(n));
  // Points and their tracks are parallel lists, as are removed tracks and their reasons, so each
  // pair is cleared and refilled together; a leftover entry in one would shift it against the
  // other.
  reconstruction.points3d.clear();
  reconstruction.points3d_tracks.clear();
  reconstruction.removed3d_tracks.clear();
  reconstruction.removed3d_reasons.clear();
  reconstruction.points3d.reserve(inliers);
  reconstruction.points3d_tracks.reserve(inliers);
  reconstruction.removed3d_tracks.reserve(n - inliers);
  reconstruction.removed3d_reasons.reserve(n - inliers);
  for (std::uint64_t i = 0; i < n; ++i) {
    if (flags[i] == 1) {
      reconstruction.points3d.push_back({points[3 * i], points[3 * i + 1], points[3 * i + 2]});
      reconstruction.points3d_tracks.push_back(c.tracks[i]);
    } else {
      reconstruction.removed3d_tracks.push_back(c.tracks[i]);
      reconstruction.removed3d_reasons.push_back(removed_by_two_view_initialisation);
    }
  }
  return static_cast<int>(inliers);
}

}  // namespace solvix
