/*
 * Sorts initial-pair candidates in place, best first, by a key worked out afresh in each
 * comparison.
 */
#include "solvix/twoview/initial_pair.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace solvix {

void sort_initial_pair_candidates(initial_pair_candidate* first, initial_pair_candidate* last,
                                  pair_ranking ranking) {
  auto product = [ranking](const initial_pair_candidate& c) {
    const double field = ranking == pair_ranking::displacement ? c.score.displacement
                                                               : c.score.planar_median_error;
    // 200 inliers with a field of 1.5 give 300 and rank ahead of 100 inliers with 2.5, which give
    // 250.
    const double p = static_cast<double>(c.score.inlier_count) * field;
    // A NaN product would break the strict weak order the sort needs.
    return std::isnan(p) ? -std::numeric_limits<double>::infinity() : p;
  };
  // A stable sort is needed to keep equal products in their input order.
  std::stable_sort(first, last, [&](const initial_pair_candidate& a,
                                    const initial_pair_candidate& b) {
    return product(a) > product(b);
  });
}

}  // namespace solvix
