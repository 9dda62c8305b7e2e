/*
 * Turns per-point exclusion flags into a removal: flagged tracks are collected and logged, handed
 * to the reconstruction as one batch, and then both point vectors are compacted. Collecting has to
 * come first, because compaction shifts the indices the flags refer to.
 */
#include "solvix/optim/nview_rejection.h"

#include "solvix/math/log.h"
#include "solvix/optim/sba_2d_problem.h"

namespace solvix::optim {

std::size_t reject_excluded_points(nview_reconstruction& rec,
                                   const std::vector<std::uint64_t>& excluded) {
  std::vector<removal_record> removed;
  for (std::size_t p = 0; p < excluded.size(); ++p) {
    // Exactly 1 excludes, matching the key used for compaction below; p indexes both vectors, so
    // excluded must not be longer than the track list.
    if (excluded[p] != 1) continue;
    removed.push_back({rec.points3d_tracks[p], removed_by_bundle_adjustment});
    log_printf("Rejected by SBA: %d\n", static_cast<int>(rec.points3d_tracks[p]));
  }
  if (removed.empty()) return 0;
  rec.add_removed_points(removed.data(), removed.data() + removed.size());
  const std::uint64_t key = 1;
  auto* tracks_end = remove_by_key(rec.points3d_tracks.data(),
                                   rec.points3d_tracks.data() + rec.points3d_tracks.size(),
                                   excluded.data(), key);
  // Filtering by the same flags keeps points3d[i] paired with points3d_tracks[i].
  auto* points_end = remove_by_key(rec.points3d.data(), rec.points3d.data() + rec.points3d.size(),
                                   excluded.data(), key);
  rec.points3d_tracks.resize(static_cast<std::size_t>(tracks_end - rec.points3d_tracks.data()));
  rec.points3d.resize(static_cast<std::size_t>(points_end - rec.points3d.data()));
  return removed.size();
}

}  // namespace solvix::optim
