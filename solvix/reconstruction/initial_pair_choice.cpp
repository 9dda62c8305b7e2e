/*
 * Picks a starting pair in three passes over the same scored candidates, each tried only when the
 * one before finds nothing. The first two scan the list as it stands; the last sorts a copy and
 * compares its top two. The passes all read one statistic, fixed by the ranking argument, and a
 * negative value there is refused as a failed score.
 */
#include "solvix/reconstruction/initial_pair_choice.h"

#include "solvix/math/log.h"

namespace solvix {

double ranked_statistic(const pair_score& score, pair_ranking ranking) {
  return ranking == pair_ranking::displacement ? score.displacement : score.planar_median_error;
}

// chosen and score are written only just before a true return, so on false the caller keeps its
// old values.
bool choose_initial_pair(const std::vector<initial_pair_candidate>& all, pair_ranking ranking,
                         const reconstruction_parameters& params,
                         const std::vector<std::uint64_t>& keyframes, keyframe_pair& chosen,
                         pair_score& score) {
  auto statistic = [ranking](const initial_pair_candidate& c) {
    return ranked_statistic(c.score, ranking);
  };
  auto product = [&statistic](const initial_pair_candidate& c) {
    return static_cast<double>(c.score.inlier_count) * statistic(c);
  };

  const initial_pair_candidate* best = nullptr;
  for (const initial_pair_candidate& c : all) {
    if (!(statistic(c) > params.initial_optimistic_threshold)) continue;
    // With equal counts the wider span wins: 120 inliers over positions (1, 6) beat 120 over (1,
    // 4). A full tie keeps the candidate met first, so list order matters.
    if (best == nullptr || c.score.inlier_count > best->score.inlier_count ||
        (c.score.inlier_count == best->score.inlier_count &&
         c.pair.second - c.pair.first > best->pair.second - best->pair.first))
      best = &c;
  }
  if (best != nullptr && best->score.inlier_count > 0) {
    log_printf("Found the initial pair through search 1 (threshold: %f)\n",
               params.initial_optimistic_threshold);
    chosen = best->pair;
    score = best->score;
    return true;
  }

  double best_statistic = -1.0;
  best = nullptr;
  for (const initial_pair_candidate& c : all) {
    // Pair members are positions in keyframes, not frame numbers: (2, 6) has a span of 4 however
    // far apart its frames lie.
    if (c.pair.second - c.pair.first < params.initial_search2_framediff ||
        c.score.inlier_count < params.initial_search2_threshold)
      continue;
    if (statistic(c) > best_statistic) {
      best_statistic = statistic(c);
      best = &c;
    }
  }
  // Starting from -1.0 lets a value such as -0.5 become best, so the sign is tested again; 0.0 is
  // accepted.
  if (best != nullptr && best_statistic >= 0.0) {
    log_printf("Found the initial pair through search 2 (threshold: %d)\n",
               static_cast<int>(params.initial_search2_threshold));
    chosen = best->pair;
    score = best->score;
    return true;
  }

  if (all.empty()) {
    log_printf("Cannot find an initial pair\n");
    return false;
  }
  // pick points into this copy, so it must stay alive and unsorted until the score is copied out.
  std::vector<initial_pair_candidate> ranked = all;
  sort_initial_pair_candidates(ranked.data(), ranked.data() + ranked.size(), ranking);
  const initial_pair_candidate* pick = &ranked[0];
  if (ranked.size() >= 2) {
    const initial_pair_candidate& A = ranked[0];
    const initial_pair_candidate& B = ranked[1];
    // With a ratio of 0.9, A at (2, 5) with 200 * 3.0 = 600 yields to B at (1, 6) with 150 * 3.7 =
    // 555, since 555 >= 540 and B spans A.
    if (product(B) >= product(A) * params.initial_inclusion_test_ratio &&
        B.pair.first <= A.pair.first && B.pair.second >= A.pair.second) {
      log_printf("Inclusion detected (error within %.2f%%); Change from (%d, %d) to (%d, %d)\n",
                 1.0 - params.initial_inclusion_test_ratio,
                 static_cast<int>(keyframes[A.pair.first]),
                 static_cast<int>(keyframes[A.pair.second]),
                 static_cast<int>(keyframes[B.pair.first]),
                 static_cast<int>(keyframes[B.pair.second]));
      pick = &B;
    }
  }
  if (statistic(*pick) < 0.0) {
    log_printf("Cannot find an initial pair\n");
    return false;
  }
  log_printf("Found the initial pair through search 3\n");
  chosen = pick->pair;
  score = pick->score;
  return true;
}

}  // namespace solvix
