#include <vector>

#include "solvix/math/merge_by_track.h"
#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/remove_by_key.h"

namespace solvix {

std::size_t nview_reconstruction::remove_flagged_points(const std::uint32_t* flags,
                                                        std::uint64_t reason) {
  const std::size_t n = points3d.size();
  std::vector<removal_record> removed;
  for (std::size_t i = 0; i < n; ++i)
    if (flags[i] == 1) removed.push_back({points3d_tracks[i], reason});
  add_removed_points(removed.data(), removed.data() + removed.size());
  const std::uint32_t key = 1;
  std::uint64_t* tracks_end =
      remove_by_key(points3d_tracks.data(), points3d_tracks.data() + n, flags, key);
  remove_by_key(points3d.data(), points3d.data() + n, flags, key);
  const auto kept = static_cast<std::size_t>(tracks_end - points3d_tracks.data());
  points3d_tracks.resize(kept);
  points3d.resize(kept);
  return n - kept;
}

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
