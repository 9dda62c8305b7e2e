/*
 * Filters the points of a reconstruction by depth, by reprojection error or by the number of
 * cameras that see them. The removals over a whole reconstruction share one pattern: a zeroed flag
 * array parallel to the points is filled by the tests, then passed once to remove_flagged_points
 * with a reason code. The two reject functions test a single camera against flags the caller owns,
 * so several calls can share one array. Segments are looked up by track number, not by point
 * position. The median depth uses the same camera and point pairs and changes nothing.
 */
#include "solvix/reconstruction/nonkeyframe/point_rejection.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "solvix/math/log.h"

namespace solvix {

namespace {

// The result is signed: with R the identity, t[2] = 1 and X[2] = -3 it is -2, so a minimum depth
// of zero also rejects points behind the camera.
double depth_of(const double* R, const double* t, const double* X) {
  return R[6] * X[0] + R[7] * X[1] + R[8] * X[2] + t[2];
}

bool sees(const track_segment& s, std::size_t frame) {
  return s.observes(static_cast<std::int32_t>(frame));
}

void log_depth_rejection(std::size_t frame, std::uint64_t track, double depth) {
  log_printf("Rejected by depth: (%d, %d, %.3f)\n", static_cast<int>(frame),
             static_cast<int>(track), depth);
}

// The minimum and maximum removals differ only in the side they reject.
template <class Rejects>
std::size_t remove_points_by_depth(nview_reconstruction& rec, const track_segment* segments,
                                   Rejects rejects) {
  const std::size_t n = rec.points3d.size();
  std::vector<std::uint32_t> flags(n, 0);
  // Points are dropped after this walk and not during it, so index i keeps naming the same point,
  // track and flag for every camera.
  for (const auto& [frame, camera] : rec.cameras) {
    for (std::size_t i = 0; i < n; ++i) {
      if (flags[i] != 0 || !sees(segments[rec.points3d_tracks[i]], frame)) continue;
      const double d = depth_of(camera.rotation.data(), camera.translation.data(),
                                rec.points3d[i].data());
      if (!rejects(d)) continue;
      flags[i] = 1;
      log_depth_rejection(frame, rec.points3d_tracks[i], d);
    }
  }
  return rec.remove_flagged_points(flags.data(), removed_by_depth_threshold);
}

}  // namespace

std::size_t reject_by_depth(const point3_record* candidates, std::size_t count,
                            std::uint32_t* flags, const track_segment* segments,
                            std::size_t frame, const double* R, const double* t,
                            double minimum, double maximum) {
  // Counts the flags set by this call; those already set on entry are left out of the result.
  std::size_t flagged = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (flags[i] != 0 || !sees(segments[candidates[i].track], frame)) continue;
    const double X[3] = {candidates[i].x, candidates[i].y, candidates[i].z};
    const double d = depth_of(R, t, X);
    if (d >= minimum && d <= maximum) continue;  // also false for a NaN
    flags[i] = 1;
    ++flagged;
    log_depth_rejection(frame, candidates[i].track, d);
  }
  return flagged;
}

std::size_t remove_points_min_depth(nview_reconstruction& reconstruction,
                                    const track_segment* segments, double threshold) {
  // Written as a negated comparison because a comparison with NaN is false, which the negation
  // turns into a rejection; d < threshold would keep the point. A depth equal to the threshold
  // stays.
  return remove_points_by_depth(reconstruction, segments,
                                [threshold](double d) { return !(d >= threshold); });
}

std::size_t remove_points_max_depth(nview_reconstruction& reconstruction,
                                    const track_segment* segments, double threshold) {
  // The same negation as for the minimum: with a threshold of 50, a depth of 50 stays, while 50.1
  // and NaN go.
  return remove_points_by_depth(reconstruction, segments,
                                [threshold](double d) { return !(d <= threshold); });
}

// The caller must provide room for every pair, since nothing here limits the writes.
// median_point_depth counts the pairs beforehand with the same visibility test.
double* collect_point_depths(const nview_reconstruction& rec, const track_segment* segments,
                             double* out) {
  for (const auto& [frame, camera] : rec.cameras)
    for (std::size_t i = 0; i < rec.points3d.size(); ++i)
      if (sees(segments[rec.points3d_tracks[i]], frame))
        *out++ = depth_of(camera.rotation.data(), camera.translation.data(),
                          rec.points3d[i].data());
  return out;
}

double median_point_depth(const nview_reconstruction& rec, const track_segment* segments) {
  if (rec.points3d.empty()) return 0.0;
  std::size_t pairs = 0;
  for (const std::uint64_t track : rec.points3d_tracks) {
    const track_segment& s = segments[track];
    for (const auto& entry : rec.cameras) {
      // Cameras come in ascending frame order, so no later one can see a track that has ended.
      // Leaving early must not alter the count, because it sizes the buffer that
      // collect_point_depths fills.
      if (static_cast<std::int32_t>(entry.first) >= s.end_frame) break;
      pairs += sees(s, entry.first);
    }
  }
  // Points can exist that no camera sees; without this return, middle would be the end of an empty
  // vector and would be dereferenced.
  if (pairs == 0) return 0.0;
  std::vector<double> depths(pairs);
  collect_point_depths(rec, segments, depths.data());
  // NaN after every number, so the order is strict weak and NaN reads as +inf.
  auto less = [](double a, double b) { return std::isnan(b) ? !std::isnan(a) : a < b; };
  // For an even count this is the upper of the two middle values, with no averaging: depths 1, 2,
  // 5 and 9 give position 2, hence 5.
  const auto middle = depths.begin() + static_cast<std::ptrdiff_t>(pairs / 2);
  // Only the element at middle has to be in its sorted place, so a full sort is not needed.
  std::nth_element(depths.begin(), middle, depths.end(), less);
  return *middle;
}

std::size_t reject_by_reprojection(const std::uint64_t* tracks,
                                   const std::array<double, 3>* points, std::size_t count,
                                   std::uint32_t* flags, const track_segment* segments,
                                   const observation_cell* row, std::size_t frame,
                                   const camera_intrinsics& k, const double* R, const double* t,
                                   double threshold) {
  // Comparing squares saves a square root per point. A threshold of 2 gives 4: the residual (1, 1)
  // sums to 2 and stays, while (0, 2) sums to 4 and is flagged, because the test below is strict.
  const double t2 = threshold * threshold;
  std::size_t flagged = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const track_segment& s = segments[tracks[i]];
    if (flags[i] != 0 || !sees(s, frame)) continue;
    const double* X = points[i].data();
    double c[3];
    for (int r = 0; r < 3; ++r) c[r] = R[3 * r] * X[0] + R[3 * r + 1] * X[1] + R[3 * r + 2] * X[2] + t[r];
    // A zero c[2] makes the quotient infinite or NaN; the error is then not below a finite limit,
    // and the point is flagged.
    const double u = k.focal * c[0] / c[2] + k.cx;
    const double v = k.focal * k.aspect * c[1] / c[2] + k.cy;
    // row already points at this frame's cells, so the track's column alone selects the
    // observation.
    const observation_cell& cell = row[s.column];
    const double du = static_cast<double>(cell.x) - u, dv = static_cast<double>(cell.y) - v;
    if (du * du + dv * dv < t2) continue;  // a NaN error is rejected
    flags[i] = 1;
    ++flagged;
    log_printf("Rejected by reprojector error: (%d, %d), (%f, %f)\n", static_cast<int>(frame),
               static_cast<int>(tracks[i]), du, dv);
  }
  return flagged;
}

std::size_t remove_points_reprojection(nview_reconstruction& rec, const track_segment* segments,
                                       const observation_cell* grid,
                                       std::uint64_t grid_columns, double threshold) {
  const std::size_t n = rec.points3d.size();
  std::vector<std::uint32_t> flags(n, 0);
  // All cameras share flags, so one bad view is enough to remove a point. The grid row is found
  // from the absolute frame number, not from the camera's position among the cameras.
  for (const auto& [frame, camera] : rec.cameras)
    reject_by_reprojection(rec.points3d_tracks.data(), rec.points3d.data(), n, flags.data(),
                           segments, grid + frame * grid_columns, frame, camera.intrinsics(),
                           camera.rotation.data(), camera.translation.data(), threshold);
  return rec.remove_flagged_points(flags.data(), removed_by_nonkeyframe_reprojection_threshold);
}

std::size_t remove_singleton_points(nview_reconstruction& rec, const track_segment* segments) {
  std::vector<std::int64_t> frames;
  frames.reserve(rec.cameras.size());
  // The frames are collected in ascending order, which both binary searches below depend on.
  for (const auto& entry : rec.cameras) frames.push_back(static_cast<std::int32_t>(entry.first));
  std::vector<std::uint32_t> flags(rec.points3d.size(), 0);
  for (std::size_t i = 0; i < flags.size(); ++i) {
    const track_segment& s = segments[rec.points3d_tracks[i]];
    // lo and hi enclose the camera frames from first_frame up to but not including end_frame. With
    // cameras at 0, 10 and 20, a segment from 5 to 20 holds only frame 10 and is flagged; ending
    // at 21 it holds two and stays.
    const auto lo = std::lower_bound(frames.begin(), frames.end(), std::int64_t{s.first_frame});
    const auto hi = std::lower_bound(frames.begin(), frames.end(), std::int64_t{s.end_frame});
    if (hi - lo < 2) flags[i] = 1;
  }
  return rec.remove_flagged_points(flags.data(), removed_as_singleton);
}

}  // namespace solvix
