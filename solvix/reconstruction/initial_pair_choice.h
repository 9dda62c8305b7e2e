// The choice of an initial pair among scored keyframe pairs, shared by the
// tripod and the general solves; they rank by different statistics.
#pragma once

#include <cstdint>
#include <vector>

#include "solvix/math/reconstruction_parameters.h"
#include "solvix/twoview/initial_pair.h"

namespace solvix {

// Search 1: the largest inlier count among pairs whose ranking statistic
// exceeds initial_optimistic_threshold (wider spans, then earlier pairs, on
// ties); search 2: the largest statistic among pairs at least
// initial_search2_framediff apart with initial_search2_threshold inliers;
// search 3: the largest count times statistic, or the runner-up when it is
// within initial_inclusion_test_ratio and encloses the winner. Logs which
// search found it, or "Cannot find an initial pair\n" and returns false.
// `keyframes` maps positions to frames for the log.
bool choose_initial_pair(const std::vector<initial_pair_candidate>& candidates,
                         pair_ranking ranking, const reconstruction_parameters& params,
                         const std::vector<std::uint64_t>& keyframes, keyframe_pair& chosen,
                         pair_score& score);

// The statistic a ranking reads.
double ranked_statistic(const pair_score& score, pair_ranking ranking);

}  // namespace solvix
