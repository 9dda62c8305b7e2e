/*
 * Collects the tracks that two frames share, with their pixels in each, by sizing three buffers
 * for the worst case, letting the gatherer fill them and trimming them to the count it wrote.
 */
#include "solvix/reconstruction/pair_correspondences.h"

#include "solvix/math/two_frame_correspondences.h"

namespace solvix {

pair_correspondences gather_pair_correspondences(std::uint64_t frame_a, std::uint64_t frame_b,
                                                 const track_segment* segments,
                                                 const track_segment* segments_end,
                                                 const observation_cell* grid,
                                                 std::uint64_t grid_columns) {
  const std::size_t capacity = static_cast<std::size_t>(segments_end - segments);
  pair_correspondences c;
  c.tracks.resize(capacity);
  c.points_a.resize(capacity);
  c.points_b.resize(capacity);
  // A frame's row starts at frame * grid_columns: with 100 columns, frame 3 starts at cell 300.
  const std::uint64_t* end = gather_two_frame_correspondences(
      static_cast<std::int32_t>(frame_a), static_cast<std::int32_t>(frame_b), segments,
      segments_end, grid + frame_a * grid_columns, grid + frame_b * grid_columns,
      c.tracks.data(), c.points_a.data(), c.points_b.data());
  const std::size_t n = static_cast<std::size_t>(end - c.tracks.data());
  // Equal lengths keep entry i of the three vectors on one track.
  c.tracks.resize(n);
  c.points_a.resize(n);
  c.points_b.resize(n);
  return c;
}

}  // namespace solvix
