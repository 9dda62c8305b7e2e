/*
 * Collects the matches between a frame's pixels and the points already reconstructed, then grows
 * the reconstruction by one camera and the points it shares with a reference camera. A track's
 * number is both its index in the segment array and the key that orders the point list and the
 * removal log, so one forward walk can compare all three. Pixels are found in the grid by frame
 * for the row and by the segment's column. The insertion takes the camera as given, so its pose
 * has to be settled beforehand.
 */
#include "solvix/reconstruction/general/keyframe_points.h"

#include <algorithm>

#include "solvix/math/log.h"
#include "solvix/twoview/fundamental_from_cameras.h"

namespace solvix {

visible_points gather_visible_points(const nview_reconstruction& r, std::uint64_t frame,
                                     const track_segment* segments, const observation_cell* grid,
                                     std::uint64_t grid_columns) {
  visible_points v;
  const auto f = static_cast<std::int32_t>(frame);
  const observation_cell* row = grid + frame * grid_columns;
  // Each point adds three coordinates and two pixel values in the same pass, which keeps the two
  // arrays aligned by match index.
  for (std::size_t i = 0; i < r.points3d.size(); ++i) {
    const track_segment& s = segments[r.points3d_tracks[i]];
    if (!s.observes(f)) continue;
    v.points.insert(v.points.end(), r.points3d[i].begin(), r.points3d[i].end());
    v.observations.push_back(static_cast<double>(row[s.column].x));
    v.observations.push_back(static_cast<double>(row[s.column].y));
  }
  return v;
}

void log_ransac_outcome(std::uint64_t trials, std::uint64_t outliers, std::uint64_t n) {
  log_printf("%d RANSAC trials: %d out of %d outliers detected.\n", static_cast<int>(trials),
             static_cast<int>(outliers), static_cast<int>(n));
}

std::uint64_t insert_keyframe_and_triangulate(
    nview_reconstruction& r, std::uint64_t frame, std::uint64_t reference,
    const nview_camera& camera, const track_segment* segments, const track_segment* segments_end,
    const observation_cell* grid, std::uint64_t grid_columns,
    triangulate_solver_optimal& triangulator, f_matrix_epipole_solver& epipoles) {
  // Stored first because both cameras are read back from the map below; a camera already held at
  // this frame is overwritten.
  r.cameras[frame] = camera;

  const auto low = static_cast<std::int32_t>(std::min(reference, frame));
  const auto high = static_cast<std::int32_t>(std::max(reference, frame));
  std::vector<std::uint64_t> candidates;
  const std::uint64_t* point = r.points3d_tracks.data();
  const std::uint64_t* point_end = point + r.points3d_tracks.size();
  const std::uint64_t* logged = r.removed3d_tracks.data();
  const std::uint64_t* logged_end = logged + r.removed3d_tracks.size();
  // The early stop relies on segments sorted by first_frame. The end frame is exclusive: with
  // reference 10 and frame 14, a segment over [8, 15) qualifies and one over [8, 14) does not.
  for (const track_segment* s = segments; s != segments_end && s->first_frame <= low; ++s) {
    if (!(high < s->end_frame)) continue;
    // Both cursors only move forward, so the point list and the log must be in ascending track
    // order. With points 2 and 5 and log entry 3, tracks 2 to 5 leave only 4 as a candidate.
    const auto track = static_cast<std::uint64_t>(s - segments);
    while (point != point_end && *point < track) ++point;
    while (logged != logged_end && *logged < track) ++logged;
    if ((point != point_end && *point == track) || (logged != logged_end && *logged == track))
      continue;
    candidates.push_back(track);
  }

  const nview_camera& ref = r.cameras.at(reference);
  const nview_camera& now = r.cameras.at(frame);
  // A zero F (coincident centres) or failed epipoles cannot triangulate.
  double F[9] = {};
  fundamental_from_cameras(ref.rotation.data(), ref.translation.data(), now.rotation.data(),
                           now.translation.data(), F);
  bool usable = std::any_of(F, F + 9, [](double v) { return v != 0.0; });
  if (usable) {
    // The solver belongs to the caller and may carry an error from earlier use. The epipoles
    // depend only on the two cameras, so one solve serves all candidates.
    epipoles.error = 0;
    epipoles.solve(F, 2);
    usable = epipoles.error == 0;
  }

  std::vector<point3_record> added;
  std::vector<removal_record> failed;
  const observation_cell* ref_row = grid + reference * grid_columns;
  const observation_cell* new_row = grid + frame * grid_columns;
  for (const std::uint64_t track : candidates) {
    const track_segment& s = segments[track];
    if (usable) {
      const observation_cell& a = ref_row[s.column];
      const observation_cell& b = new_row[s.column];
      // F and the poses contain no intrinsics, so the pixels must lose theirs too: with cx 320 and
      // focal 800, x = 720 becomes 0.5.
      const double x1 = (static_cast<double>(a.x) - ref.cx) / ref.focal;
      const double y1 = (static_cast<double>(a.y) - ref.cy) / (ref.focal * ref.aspect);
      const double x2 = (static_cast<double>(b.x) - now.cx) / now.focal;
      const double y2 = (static_cast<double>(b.y) - now.cy) / (now.focal * now.aspect);
      triangulator.solve(ref.rotation.data(), ref.translation.data(), now.rotation.data(),
                         now.translation.data(), F, epipoles.right_epipole, epipoles.left_epipole,
                         x1, y1, x2, y2);
      if (!triangulator.error) {
        added.push_back({track, triangulator.point[0], triangulator.point[1], triangulator.point[2]});
        continue;
      }
    }
    failed.push_back({track, removed_at_keyframe_insertion});
  }

  r.add_removed_points(failed.data(), failed.data() + failed.size());
  // The old points are copied out before the resize because the merge writes into the
  // reconstruction's own arrays. Merging by track instead of appending keeps the order that the
  // candidate walk depends on.
  std::vector<point3_record> existing(r.points3d.size());
  r.gather_points(existing.data());
  r.points3d.resize(existing.size() + added.size());
  r.points3d_tracks.resize(existing.size() + added.size());
  merge_points_by_track(existing.data(), existing.data() + existing.size(), added.data(),
                        added.data() + added.size(), r.points3d_tracks.data(), r.points3d.data());
  return added.size();
}

}  // namespace solvix
