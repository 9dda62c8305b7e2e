/*
 * Drops flagged points from a reconstruction while logging what was dropped, and moves 3D points
 * in and out of a record form for merging. The two removal methods pass their pair of parallel
 * vectors to one template, which logs first and compacts second; they differ only in the vectors
 * and the log they hand over. The gathering and merging functions pack track and coordinates into
 * one record and unpack merged records into parallel arrays again.
 */
#include <vector>

#include "solvix/math/merge_by_track.h"
#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/remove_by_key.h"

namespace solvix {

namespace {

// Logs the flagged points' tracks with `reason` through `log`, then drops
// them from both parallel vectors.
template <class Point, class Log>
std::size_t remove_flagged(std::vector<std::uint64_t>& tracks, std::vector<Point>& points,
                           const std::uint32_t* flags, std::uint64_t reason, Log log) {
  // The length comes from points alone, so tracks and flags must hold at least n entries.
  const std::size_t n = points.size();
  std::vector<removal_record> removed;
  // Must run before the compaction, which overwrites the track ids the records need. A point is
  // logged only for a flag of exactly 1, the same value used as the key below.
  for (std::size_t i = 0; i < n; ++i)
    if (flags[i] == 1) removed.push_back({tracks[i], reason});
  log(removed.data(), removed.data() + removed.size());
  const std::uint32_t key = 1;
  // Both calls get the same n and flags, so tracks and points stay paired and one new length
  // serves both. Flags {0, 1, 0} leave kept = 2 and return 1.
  std::uint64_t* tracks_end = remove_by_key(tracks.data(), tracks.data() + n, flags, key);
  remove_by_key(points.data(), points.data() + n, flags, key);
  const auto kept = static_cast<std::size_t>(tracks_end - tracks.data());
  tracks.resize(kept);
  points.resize(kept);
  return n - kept;
}

}  // namespace

std::size_t nview_reconstruction::remove_flagged_points(const std::uint32_t* flags,
                                                        std::uint64_t reason) {
  return remove_flagged(points3d_tracks, points3d, flags, reason,
                        [this](const removal_record* first, const removal_record* last) {
                          add_removed_points(first, last);
                        });
}

std::size_t nview_reconstruction::remove_flagged_2d_points(const std::uint32_t* flags,
                                                           std::uint64_t reason) {
  return remove_flagged(points2d_tracks, points2d, flags, reason,
                        [this](const removal_record* first, const removal_record* last) {
                          add_removed_2d_points(first, last);
                        });
}

// Writes the records in stored order, without sorting; out needs room for points3d.size() of them.
void nview_reconstruction::gather_points(point3_record* out) const {
  for (std::size_t i = 0; i < points3d.size(); ++i)
    out[i] = {points3d_tracks[i], points3d[i][0], points3d[i][1], points3d[i][2]};
}

std::pair<std::uint64_t*, std::array<double, 3>*> merge_points_by_track(
    const point3_record* first1, const point3_record* last1, const point3_record* first2,
    const point3_record* last2, std::uint64_t* tracks, std::array<double, 3>* points) {
  return merge_by_track(first1, last1, first2, last2, tracks, points, [](const point3_record& r) {
    return std::array<double, 3>{r.x, r.y, r.z};
  });
}

}  // namespace solvix
