// The walk both non-keyframe passes make (the rotation-only one over ray
// directions, the euclidean one over 3D points): gap by gap between
// consecutive cameras, the points whose track spans the whole gap, then a
// camera for every step-th frame inside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/function.hpp>

#include "solvix/math/log.h"
#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/track_segment.h"
#include "solvix/math/tracking_feature.h"

namespace solvix {

// Fills the pixel part (entries 3 and 4) of the n 5-double records of the
// points `indices` (positions in `point_tracks`) from their cells in `frame`.
inline void fill_record_pixels(double* records, std::size_t n, const std::size_t* indices,
                               const std::vector<std::uint64_t>& point_tracks,
                               const track_segment* segments,
                               const tracking::tracking_feature<float>* grid,
                               std::uint64_t grid_columns, std::size_t frame) {
  for (std::size_t i = 0; i < n; ++i) {
    const track_segment& s = segments[point_tracks[indices[i]]];
    const auto& cell = grid[frame * grid_columns + static_cast<std::size_t>(s.column)];
    records[5 * i + 3] = static_cast<double>(cell.x);
    records[5 * i + 4] = static_cast<double>(cell.y);
  }
}

// For each gap (k0, k1) of the cameras as they are on entry: gathers the
// points whose track observes both k0 and k1, each as its index and a
// record whose first three entries point_of(i, xyz) writes, then for f =
// k0 + step, k0 + 2 step, ... below k1 logs `reconstructing` with f, calls
// insert(k0, k1, f, indices, records) and logs `failed` with f when it
// returns a negative value, and calls progress.
template <class PointOf, class Insert>
void for_each_nonkeyframe(const nview_reconstruction& reconstruction,
                          const std::vector<std::uint64_t>& point_tracks,
                          const track_segment* segments, std::uint64_t step,
                          const char* reconstructing, const char* failed, PointOf point_of,
                          Insert insert, const boost::function<void()>& progress) {
  std::vector<std::size_t> frames;
  frames.reserve(reconstruction.cameras.size());
  for (const auto& entry : reconstruction.cameras) frames.push_back(entry.first);
  if (frames.size() < 2) return;
  std::vector<std::size_t> indices;
  std::vector<double> records;
  for (std::size_t g = 0; g + 1 < frames.size(); ++g) {
    const std::size_t k0 = frames[g], k1 = frames[g + 1];
    indices.clear();
    records.clear();
    for (std::size_t i = 0; i < point_tracks.size(); ++i) {
      const track_segment& s = segments[point_tracks[i]];
      if (s.first_frame <= static_cast<std::int32_t>(k0) &&
          static_cast<std::int32_t>(k1) < s.end_frame) {
        indices.push_back(i);
        double xyz[3];
        point_of(i, xyz);
        records.insert(records.end(), {xyz[0], xyz[1], xyz[2], 0.0, 0.0});
      }
    }
    for (std::size_t f = k0 + step; f < k1; f += step) {
      log_printf(reconstructing, static_cast<int>(f));
      if (insert(k0, k1, f, indices, records) < 0) log_printf(failed, static_cast<int>(f));
      progress();
    }
  }
}

}  // namespace solvix
