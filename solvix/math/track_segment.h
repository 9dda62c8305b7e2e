// The track table every solve reads: one segment per track, ordered by first
// frame; a track index is a position in the table.
#pragma once

#include <cstddef>
#include <cstdint>

namespace solvix {

struct track_segment {
  std::int32_t column;       // observation-grid column holding the track
  std::int32_t index;        // sequence number given before short tracks are removed
  std::int32_t first_frame;  // first frame observed
  std::int32_t end_frame;    // one past the last frame observed

  bool observes(std::int32_t frame) const { return first_frame <= frame && frame < end_frame; }
};

// How many of the tracks [first, last) (indices into `segments`) observe frame f.
inline std::size_t count_tracks_at_frame(std::int32_t f, const std::uint64_t* first,
                                         const std::uint64_t* last,
                                         const track_segment* segments) {
  std::size_t count = 0;
  for (; first != last; ++first) count += segments[*first].observes(f);
  return count;
}

}  // namespace solvix
