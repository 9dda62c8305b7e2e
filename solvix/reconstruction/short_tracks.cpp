/*
 * Drops short tracks in place, which invalidates iterators and pointers into the vector.
 */
#include "solvix/reconstruction/short_tracks.h"

namespace solvix {

std::size_t remove_short_tracks(std::vector<track_segment>& segments,
                                std::int32_t min_duration) {
  std::erase_if(segments, [min_duration](const track_segment& s) {
    // Unsigned subtraction avoids undefined signed overflow; frames 10 to 14 give 4, kept at a
    // minimum of 4.
    const auto duration = static_cast<std::int32_t>(static_cast<std::uint32_t>(s.end_frame) -
                                                    static_cast<std::uint32_t>(s.first_frame));
    return duration < min_duration;
  });
  segments.shrink_to_fit();
  return segments.size();
}

}  // namespace solvix
