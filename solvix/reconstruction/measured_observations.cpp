/*
 * Cuts a track table down to runs of usable observations and later translates the solve's track
 * indices back. The first step scans the grid cells under each segment, keeps one run per segment
 * and records which caller segment it came from. That record, caller_track, is what the second
 * step needs once the solve has filled a reconstruction with positions in the cut table. Both
 * steps reorder parallel vectors through one shared permutation so that entries stay paired.
 */
#include "solvix/reconstruction/measured_observations.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace solvix {
namespace {

enum class cell_kind { measured, not_finite, off_image };

cell_kind classify(const observation_cell& cell, const image_bounds& image) {
  // Finiteness is tested first, so a NaN or infinite cell is counted under that cause and never
  // reaches the bounds test.
  if (!std::isfinite(cell.x) || !std::isfinite(cell.y)) return cell_kind::not_finite;
  return image.holds(cell.x, cell.y) ? cell_kind::measured : cell_kind::off_image;
}

// The positions of `tracks` in ascending order of their mapped value, stable.
std::vector<std::size_t> ascending_order(const std::vector<std::uint64_t>& tracks) {
  // Sorts positions instead of the values, so that one order can be applied to several parallel
  // vectors.
  std::vector<std::size_t> order(tracks.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return tracks[a] < tracks[b]; });
  return order;
}

// Entry i of the result is values[order[i]]; order must be a permutation of the positions in
// values.
template <class T>
void permute(std::vector<T>& values, const std::vector<std::size_t>& order) {
  std::vector<T> sorted;
  sorted.reserve(values.size());
  for (const std::size_t i : order) sorted.push_back(values[i]);
  values.swap(sorted);
}

// Maps the tracks, then sorts them and their parallel values together.
template <class T>
void restore_pairs(std::vector<std::uint64_t>& tracks, std::vector<T>& values,
                   const std::vector<std::size_t>& caller_track) {
  // With caller_track {2, 0, 1}, tracks {0, 2} become {2, 1}; sorting gives {1, 2}, and the two
  // values swap places with them.
  for (std::uint64_t& t : tracks) t = caller_track[t];
  const std::vector<std::size_t> order = ascending_order(tracks);
  permute(tracks, order);
  permute(values, order);
}

}  // namespace

bool image_bounds::holds(double x, double y) const {
  if (width <= 0 || height <= 0) return true;
  const double w = static_cast<double>(width), h = static_cast<double>(height);
  // For a width of 1920, x may run from -480 to 2400, both ends included.
  return x >= -0.25 * w && x <= 1.25 * w && y >= -0.25 * h && y <= 1.25 * h;
}

std::optional<measured_track_table> drop_unmeasured_observations(const track_segment* first,
                                                                 const track_segment* last,
                                                                 const observation_cell* grid,
                                                                 std::uint64_t grid_columns,
                                                                 const image_bounds& image,
                                                                 std::uint64_t min_duration) {
  const auto kind = [&](const track_segment& s, std::int64_t frame) {
    return classify(grid[static_cast<std::uint64_t>(frame) * grid_columns + static_cast<std::uint64_t>(s.column)],
                    image);
  };
  // A table without a bad cell is recognised before anything is built, and the scan stops at the
  // first bad cell it finds.
  const bool all_measured = std::all_of(first, last, [&](const track_segment& s) {
    for (std::int64_t f = s.first_frame; f < s.end_frame; ++f)
      if (kind(s, f) != cell_kind::measured) return false;
    return true;
  });
  if (all_measured) return std::nullopt;

  measured_track_table table;
  for (const track_segment* s = first; s != last; ++s) {
    std::int64_t best_first = 0, best_end = 0, run_first = s->first_frame;
    // Runs one past the last frame so that a run reaching the segment's end is closed too; no cell
    // is read at end_frame. For frames 0 to 9 with a bad cell at 3, the runs are [0, 3) and [4,
    // 10), and the second is kept.
    for (std::int64_t f = s->first_frame; f <= s->end_frame; ++f) {
      if (f < s->end_frame) {
        const cell_kind k = kind(*s, f);
        if (k == cell_kind::measured) continue;
        ++(k == cell_kind::not_finite ? table.not_finite : table.off_image);
      }
      // The strict comparison keeps the earlier of two equally long runs.
      if (f - run_first > best_end - best_first) {
        best_first = run_first;
        best_end = f;
      }
      run_first = f + 1;
    }
    // The first test drops a segment with no usable cell even when min_duration is 0.
    if (best_end - best_first <= 0 || static_cast<std::uint64_t>(best_end - best_first) < min_duration) continue;
    track_segment piece = *s;
    piece.first_frame = static_cast<std::int32_t>(best_first);
    piece.end_frame = static_cast<std::int32_t>(best_end);
    table.segments.push_back(piece);
    table.caller_track.push_back(static_cast<std::size_t>(s - first));
  }
  // A run that starts later than its segment may pass others: order again,
  // keeping the caller's order among equal first frames.
  std::vector<std::size_t> order(table.segments.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return table.segments[a].first_frame < table.segments[b].first_frame;
  });
  // Both vectors take the same order, so caller_track[i] still names the origin of segments[i].
  permute(table.segments, order);
  permute(table.caller_track, order);
  return table;
}

// Applies to a reconstruction solved on the cut table, and once only: a second call would map
// indices that are already the caller's. Each of the four track lists is sorted on its own,
// together with its points or reasons.
void restore_caller_tracks(nview_reconstruction& reconstruction, const std::vector<std::size_t>& caller_track) {
  restore_pairs(reconstruction.points2d_tracks, reconstruction.points2d, caller_track);
  restore_pairs(reconstruction.removed2d_tracks, reconstruction.removed2d_reasons, caller_track);
  restore_pairs(reconstruction.points3d_tracks, reconstruction.points3d, caller_track);
  restore_pairs(reconstruction.removed3d_tracks, reconstruction.removed3d_reasons, caller_track);
}

}  // namespace solvix
