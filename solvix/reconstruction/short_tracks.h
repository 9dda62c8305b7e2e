// The track filter applied before every solve.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "solvix/math/track_segment.h"

namespace solvix {

// Keeps, in their order and with their `index`, the segments spanning at
// least `min_duration` frames (end_frame - first_frame, in wrapping 32-bit
// arithmetic), shrinks the vector to them and returns their count.
std::size_t remove_short_tracks(std::vector<track_segment>& segments, std::int32_t min_duration);

}  // namespace solvix
