// Initial-pair candidates of the solve drivers: a pair of keyframe positions
// with the score of its evaluation, kept in an ordered map so that no pair is
// evaluated twice.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace solvix {

// Positions in the driver's keyframe vector (not frames), first < second;
// ordered lexicographically.
struct keyframe_pair {
  std::uint64_t first = 0;
  std::uint64_t second = 0;

  friend auto operator<=>(const keyframe_pair&, const keyframe_pair&) = default;
};

// Statistics are pixels and never negative; a negative value is a code of
// the evaluation that wrote it.
struct pair_score {
  std::uint64_t inlier_count = 0;
  double planar_error = 0.0;
  double rotation_error = 0.0;
  double planar_median_error = 0.0;
  double displacement = 0.0;
};

struct initial_pair_candidate {
  keyframe_pair pair;
  pair_score score;
};

using initial_pair_map = std::map<keyframe_pair, pair_score>;

// Which statistic ranks candidates: the count times this field.
enum class pair_ranking { planar_median_error, displacement };

// Largest product (inlier_count times the field) first; equal products keep
// their order; a NaN product sorts last.
void sort_initial_pair_candidates(initial_pair_candidate* first, initial_pair_candidate* last,
                                  pair_ranking ranking);

}  // namespace solvix
