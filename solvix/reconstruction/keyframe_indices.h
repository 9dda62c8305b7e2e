// Keyframe spacing of the solves: frames from the first one every `step`
// frames, with the last frame of the range always a keyframe.
#pragma once

#include <cstdint>
#include <vector>

namespace solvix {

// Appends first, then every frame reached by adding `step` (in doubles, the
// integer part kept) while below end_frame, skipping a frame not above the
// last one, and end_frame - 1 when it is not already last. Throws
// std::invalid_argument for a step below 1 (it would never advance).
void build_keyframe_indices(std::uint64_t first_frame, std::uint64_t end_frame, double step,
                            std::vector<std::uint64_t>& keyframes);

// Keyframes spaced by `frequency`, the spacing halved while fewer than
// `least_count` keyframes result and it is still above one frame.
std::vector<std::uint64_t> keyframe_indices_at_least(std::uint64_t first_frame,
                                                     std::uint64_t end_frame, double frequency,
                                                     std::uint64_t least_count);

}  // namespace solvix
