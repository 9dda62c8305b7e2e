// The one adaptive RANSAC loop (MSAC scoring) behind every minimal-sample
// estimator of the vision library, with its sampling helpers.
//
// A call draws minimal samples of k correspondences (exhaustively while the
// number of k-subsets fits the trial limit, at random otherwise), turns each
// sample into zero or more candidate models, scores every candidate over all
// n correspondences and keeps the cheapest. It stops once
//   trials * log(1 - w^k) < log(1 - confidence),  w = inliers / n
// of the kept candidate. The random generator is the caller's: the same
// generator state gives the same samples.
#pragma once

#include "solvix/math/matrix3.h"
#include "solvix/math/ransac_sampling.h"

#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <random>
#include <ranges>
#include <span>
#include <type_traits>
#include <vector>

namespace solvix {

// One coordinate of n points kept as interleaved (x, y) doubles: element i is
// data[first + 2 i]. first is 0 for the x column, 1 for the y column, so both
// views' points stay in their own arrays.
struct point_column {
  const double* data = nullptr;
  std::uint64_t first = 0;

  double operator[](std::uint64_t i) const { return data[first + 2 * i]; }
};

// The four columns x1, y1, x2, y2 of a two-view correspondence set.
struct correspondence_columns {
  point_column x1, y1, x2, y2;
};

// Columns over two interleaved point arrays of view 1 and view 2.
inline correspondence_columns make_correspondence_columns(const double* view1,
                                                          const double* view2) {
  return {{view1, 0}, {view1, 1}, {view2, 0}, {view2, 1}};
}

// One sample row: a correspondence in pixels.
struct point_correspondence {
  double x1, y1, x2, y2;
};

// Builds sample row `index` from the columns; the default row builder.
struct correspondence_row_builder {
  point_correspondence operator()(const correspondence_columns& c, std::uint64_t index) const {
    return {c.x1[index], c.y1[index], c.x2[index], c.y2[index]};
  }
};

// Outcome of a RANSAC run; the values are the ones its callers store.
enum class ransac_status : std::uint8_t { success = 0, failure = 1 };

template <class Model>
struct ransac_result {
  ransac_status status = ransac_status::failure;
  std::vector<std::uint32_t> inliers;    // flags of the kept model, 1 = inlier
  std::uint64_t trials = 0;              // samples drawn (limit + 1 on failure by the limit)
  Model model{};                         // meaningful only when a model was kept
  double cost = 0.0;                     // MSAC cost of the kept model

  // Releases the flags, leaving them empty.
  void free_inlier_flags() { std::vector<std::uint32_t>().swap(inliers); }
};

// Models are records of doubles. A model that is a range of doubles is checked
// entry by entry; any other model type provides an ADL `ransac_model_is_finite`.
template <class Model>
bool model_is_finite(const Model& model) {
  if constexpr (std::ranges::range<const Model> &&
                std::convertible_to<std::ranges::range_value_t<const Model>, double>) {
    for (const double v : model)
      if (!std::isfinite(v)) return false;
    return true;
  } else {
    return ransac_model_is_finite(model);
  }
}

// A minimal solver turns k sample rows into up to out.size() candidates,
// written to the front of out; returns their number. It may keep scratch and
// is therefore used through a private copy.
template <class S, class Row>
concept ransac_solver = requires(S s, std::span<const Row> sample,
                                 std::span<typename S::model_type> out) {
  typename S::model_type;
  { s.solve(sample, out) } -> std::convertible_to<std::size_t>;
};

// A scorer walks all n correspondences in index order, writes one flag per
// correspondence and returns the summed MSAC cost (see msac_cost).
template <class Sc, class Model, class Data>
concept ransac_scorer = requires(const Sc& sc, const Model& m, std::uint64_t n, const Data& d,
                                 std::span<std::uint32_t> flags) {
  { sc.score(m, n, d, flags) } -> std::convertible_to<double>;
};

// MSAC contribution of one squared error against the squared threshold; the
// flag says whether the correspondence is an inlier. A non-finite error is an
// outlier, so a broken model can never look perfect.
inline double msac_cost(double squared_error, double squared_threshold, std::uint32_t& flag) {
  if (squared_error <= squared_threshold) {  // false for NaN
    flag = 1;
    return squared_error;
  }
  flag = 0;
  return squared_threshold;
}

// The same for a correspondence measured in both views: an inlier only when
// both errors are within the threshold; it then adds their sum.
inline double msac_cost(double squared_error1, double squared_error2, double squared_threshold,
                        std::uint32_t& flag) {
  if (squared_error1 <= squared_threshold && squared_error2 <= squared_threshold) {
    flag = 1;
    return squared_error1 + squared_error2;
  }
  flag = 0;
  return squared_threshold;
}

namespace ransac_detail {

// Number of k-subsets of n, or limit + 1 when it is larger than limit (the
// caller only needs to know that it is).
std::uint64_t subset_count_up_to(std::uint64_t n, std::uint64_t k, std::uint64_t limit,
                                 bool& above_limit);

// w^k by repeated squaring over the bits of k.
inline double integer_power(double w, std::uint64_t k) {
  double result = 1.0;
  while (k != 0) {
    if (k & 1u) result *= w;
    w *= w;
    k >>= 1;
  }
  return result;
}

}  // namespace ransac_detail

// The loop. n correspondences in `data`; samples of k rows built by `rows`;
// `solver` (copied) gives at most max_models candidates per sample; `scorer`
// scores one candidate. Exceptions from the solver or scorer leave the loop.
//
// A candidate is kept when at least k correspondences are its inliers, its
// entries and cost are finite, and its cost is no higher than the kept one
// (ties go to the later candidate).
template <class Solver, class Scorer, class Data = correspondence_columns,
          class RowBuilder = correspondence_row_builder>
  requires ransac_solver<Solver, std::invoke_result_t<const RowBuilder&, const Data&, std::uint64_t>> &&
           ransac_scorer<Scorer, typename Solver::model_type, Data>
ransac_result<typename Solver::model_type> ransac_estimate(
    std::uint64_t n, const Data& data, std::uint64_t k, std::uint64_t max_models, Solver solver,
    const Scorer& scorer, std::uint64_t max_trials, double confidence, std::mt19937& rng,
    const RowBuilder& rows = RowBuilder{}) {
  using model_type = typename Solver::model_type;
  using row_type = std::invoke_result_t<const RowBuilder&, const Data&, std::uint64_t>;

  ransac_result<model_type> result;
  if (n < k) return result;

  std::vector<std::uint32_t> flags(n, 0);
  std::vector<std::uint64_t> indices(k);
  std::vector<row_type> sample(k);
  std::vector<model_type> candidates(max_models);
  result.inliers.assign(n, 0);

  bool random_mode = false;
  const std::uint64_t subsets = ransac_detail::subset_count_up_to(n, k, max_trials, random_mode);
  const std::uint64_t trial_limit = random_mode ? max_trials : subsets;

  const double log_failure = std::log(1.0 - confidence);
  double log_miss = 0.0;  // log(1 - w^k) of the kept model; 0 until one is kept
  bool first_model = true;
  result.trials = 1;
  if (trial_limit == 0) return result;

  const auto dn = static_cast<double>(n);
  for (;;) {
    if (random_mode) {
      random_sample(0, n, indices.data(), k, rng);
    } else if (result.trials == 1) {
      for (std::uint64_t j = 0; j < k; ++j) indices[j] = j;
    } else {
      next_combination(k, indices.data(), n);
    }
    for (std::uint64_t j = 0; j < k; ++j) sample[j] = rows(data, indices[j]);

    std::size_t produced = solver.solve(std::span<const row_type>(sample), std::span<model_type>(candidates));
    if (produced > candidates.size()) produced = candidates.size();

    for (std::size_t c = 0; c < produced; ++c) {
      const model_type& candidate = candidates[c];
      const double cost = scorer.score(candidate, n, data, std::span<std::uint32_t>(flags));
      std::uint64_t count = 0;
      for (const std::uint32_t f : flags) count += (f == 1u);
      if (count < k || !std::isfinite(cost)) continue;
      if (!first_model && !(cost <= result.cost)) continue;
      if (!model_is_finite(candidate)) continue;

      result.inliers = flags;
      result.model = candidate;
      result.cost = cost;
      first_model = false;
      const double w = static_cast<double>(count) / dn;
      log_miss = std::log(1.0 - ransac_detail::integer_power(w, k));
    }

    if (log_failure > static_cast<double>(result.trials) * log_miss) {
      result.status = ransac_status::success;
      return result;
    }
    if (++result.trials > trial_limit) return result;
  }
}

}  // namespace solvix
