#include "solvix/twoview/initial_pair.h"

#include <algorithm>

namespace solvix {

void sort_initial_pair_candidates(initial_pair_candidate* first, initial_pair_candidate* last,
                                  pair_ranking ranking) {
  auto product = [ranking](const initial_pair_candidate& c) {
    const double field = ranking == pair_ranking::displacement ? c.score.displacement
                                                               : c.score.planar_median_error;
    return static_cast<double>(c.score.inlier_count) * field;
  };
  std::stable_sort(first, last, [&](const initial_pair_candidate& a,
                                    const initial_pair_candidate& b) {
    return product(a) > product(b);
  });
}

}  // namespace solvix
