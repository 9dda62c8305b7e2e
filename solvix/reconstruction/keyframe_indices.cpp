/*
 * Lays out keyframes over the frames from first_frame up to but not including end_frame, and
 * tightens the spacing by halving when the caller needs a minimum count.
 */
#include "solvix/reconstruction/keyframe_indices.h"

#include <stdexcept>

namespace solvix {

void build_keyframe_indices(std::uint64_t first_frame, std::uint64_t end_frame, double step,
                            std::vector<std::uint64_t>& keyframes) {
  // Written as a negation so that a NaN step is refused too.
  if (!(step >= 1.0))
    throw std::invalid_argument("build_keyframe_indices(): step must be at least 1");
  // The fraction is cut at each step, not carried: from 0 a step of 2.5 gives 0, 2, 4, 6.
  for (std::uint64_t f = first_frame; f < end_frame;
       f = static_cast<std::uint64_t>(static_cast<double>(f) + step))
    if (keyframes.empty() || f > keyframes.back()) keyframes.push_back(f);
  if (keyframes.empty() || keyframes.back() != end_frame - 1) keyframes.push_back(end_frame - 1);
}

std::vector<std::uint64_t> keyframe_indices_at_least(std::uint64_t first_frame,
                                                     std::uint64_t end_frame, double frequency,
                                                     std::uint64_t least_count) {
  std::vector<std::uint64_t> keyframes;
  double step = frequency;
  build_keyframe_indices(first_frame, end_frame, step, keyframes);
  // For frames 0 to 9, frequency 4 gives 0, 4, 8, 9; with least_count 6 the step becomes 2 and
  // gives 0, 2, 4, 6, 8, 9.
  while (keyframes.size() < least_count && step > 1.0) {
    // The builder appends, so the coarser list has to go first.
    keyframes.clear();
    step *= 0.5;
    // A halved step below one frame still advances one frame at a time.
    build_keyframe_indices(first_frame, end_frame, step < 1.0 ? 1.0 : step, keyframes);
  }
  return keyframes;
}

}  // namespace solvix
