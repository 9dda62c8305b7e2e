// Member definitions of sparse_bundle_adjuster5: the residuals and the
// Jacobian blocks of every observation (analytic, or forward differences
// over the same parameterisation), and the engine's report and progress
// callbacks.
#pragma once

#include <algorithm>
#include <cmath>

#include "solvix/math/camera_model.h"
#include "solvix/optim/sparse_bundle_adjuster5.h"
#include "solvix/optim/sparse_lm_reports.h"

namespace solvix::optim {

namespace sba_detail {

// Step for a forward difference, relative to the size of the value and positive for either sign:
// 200 and -200 both give 0.002. A zero value would give a zero step and a division by zero, so it
// gets 1e-5.
inline double finite_difference_step(double v) {
  const double h = std::fabs(v) * 1e-5;
  return h == 0.0 ? 1e-5 : h;
}

}  // namespace sba_detail

template <class Model>
void sparse_bundle_adjuster5<Model>::monitor_progress() {
  monitor_progress_twice(progress);
}

// Writes the two weighted residuals of observation o to r. The camera and the point values are
// arguments, so difference_jacobian can pass moved copies without touching the stored state.
template <class Model>
void sparse_bundle_adjuster5<Model>::point_residual(std::size_t p, const camera& c,
                                                    const double* X, std::size_t o,
                                                    double* r) const {
  if constexpr (direction_unknowns != 0) {
    if (is_direction(p)) {
      Model::direction_residual(c, X, &observed_[2 * o], weight_[o], r);
      return;
    }
  }
  if constexpr (traits::has_points) Model::residual(c, X, &observed_[2 * o], weight_[o], r);
}

// Fills f in the order of visit_, two values per observation. Excluded points are skipped without
// a gap, so an observation's place in f differs in general from its storage index o. As a side
// effect the cameras and intrinsics are set to x, even if the engine later rejects that x.
template <class Model>
void sparse_bundle_adjuster5<Model>::compute_cost(const double* x, double* f) {
  unpack_cameras(x);
  for (const std::size_t p : visit_) {
    // excluded has entries for free points only, so the range test must come first.
    if (p < free_count() && excluded[p]) continue;
    const double* X = point_values(x, p);
    if constexpr (traits::has_rays) {
      if (is_direction(p)) {
        const typename traits::ray ray = Model::ray_of(X);
        for (std::size_t o = point_observations_[p]; o < point_observations_[p + 1]; ++o, f += 2)
          Model::ray_residual(cameras[observation_camera_[o]], ray, &observed_[2 * o], weight_[o], f);
        continue;
      }
    }
    for (std::size_t o = point_observations_[p]; o < point_observations_[p + 1]; ++o) {
      point_residual(p, cameras[observation_camera_[o]], X, o, f);
      f += 2;
    }
  }
}

template <class Model>
void sparse_bundle_adjuster5<Model>::report_initial_residual(const double* f) {
  report_initial_residual_line(log_level, f, residual_count());
}

template <class Model>
void sparse_bundle_adjuster5<Model>::report_iteration_residual(std::uint64_t iteration,
                                                               double sum_of_squares) {
  report_iteration_residual_line(log_level, iteration, sum_of_squares);
}

template <class Model>
void sparse_bundle_adjuster5<Model>::report_final_residual(const double* f) {
  report_final_residual_line(log_level, f, residual_count());
}

// Fills the Jacobian rows at the cameras' current state, which compute_sparse_jacobian sets to x
// beforehand. Rows are addressed by storage index o, unlike the packed residuals, so the rows of
// an excluded point stay in place with old values and must not be read.
template <class Model>
void sparse_bundle_adjuster5<Model>::analytic_jacobian(const double* x) {
  const std::size_t s = shared_count_;
  for (const std::size_t p : visit_) {
    const bool fixed = p >= free_count();
    if (!fixed && excluded[p]) continue;
    const double* X = point_values(x, p);
    // A direction's ray serves all its observations.
    [[maybe_unused]] typename traits::ray ray{};
    if constexpr (traits::has_rays) {
      if (is_direction(p)) ray = Model::ray_of(X);
    }
    for (std::size_t o = point_observations_[p]; o < point_observations_[p + 1]; ++o) {
      const camera& c = cameras[observation_camera_[o]];
      double* js = shared_rows_.data() + 2 * s * o;
      double* jc = camera_rows_.data() + camera_rows_offset_[o];
      // point_rows_ has room for the observations of free points only, hence the null pointer for
      // a fixed one.
      double* jp = fixed ? nullptr : point_rows_.data() + 6 * o;
      if constexpr (direction_unknowns != 0) {
        if (is_direction(p)) {
          double rows[2 * direction_unknowns];
          if constexpr (traits::has_rays) {
            Model::ray_jacobian(c, traits::for_jacobians(intrinsics), ray, &observed_[2 * o],
                                weight_[o], js, s, jc, fixed ? nullptr : rows);
          } else {
            Model::direction_jacobian(c, traits::for_jacobians(intrinsics), X, &observed_[2 * o],
                                      weight_[o], js, s, jc, fixed ? nullptr : rows);
          }
          if (jp) {
            // Widens the model's rows to the three columns that every free point has in
            // point_rows_. With two unknowns, (a, b, c, d) becomes (a, b, 0, c, d, 0).
            for (std::size_t r = 0; r < 2; ++r)
              for (std::size_t j = 0; j < 3; ++j)
                jp[3 * r + j] = j < direction_unknowns ? rows[direction_unknowns * r + j] : 0.0;
          }
          continue;
        }
      }
      if constexpr (traits::has_points)
        Model::observation_jacobian(c, traits::for_jacobians(intrinsics), X, &observed_[2 * o],
                                    weight_[o], js, s, jc, jp);
    }
  }
}

// Forward differences against f, which must hold the residuals at this same x. The loop repeats
// the visiting order and the skips of compute_cost, since f is advanced by two per observation and
// would otherwise be paired with the wrong one.
template <class Model>
void sparse_bundle_adjuster5<Model>::difference_jacobian(const double* x, const double* f) {
  using sba_detail::finite_difference_step;
  const std::size_t s = shared_count_;
  double r[2];
  for (const std::size_t p : visit_) {
    const bool fixed = p >= free_count();
    if (!fixed && excluded[p]) continue;
    const double* X = point_values(x, p);
    for (std::size_t o = point_observations_[p]; o < point_observations_[p + 1]; ++o, f += 2) {
      const std::size_t c = observation_camera_[o];
      double* js = shared_rows_.data() + 2 * s * o;
      for (std::size_t j = 0; j < s; ++j) {
        const double h = finite_difference_step(x[j]);
        std::copy(x, x + s, difference_block_.begin());
        difference_block_[j] += h;
        // The shared values are moved in a copy, and the camera is unpacked again so that the
        // moved intrinsics reach it. The camera's own block stays at x.
        shared_state k = intrinsics;
        traits::unpack_shared(k, difference_block_.data());
        camera moved = cameras[c];
        Model::unpack_camera(moved, traits::for_cameras(k), x + block_offset_[c]);
        point_residual(p, moved, X, o, r);
        js[j] = (r[0] - f[0]) / h;
        js[s + j] = (r[1] - f[1]) / h;
      }
      const std::size_t nc = block_length_[c];
      const double* xc = x + block_offset_[c];
      double* jc = camera_rows_.data() + camera_rows_offset_[o];
      std::fill(difference_step_.begin(), difference_step_.end(), 0.0);
      for (std::size_t j = 0; j < nc; ++j) {
        const double h = finite_difference_step(xc[j]);
        difference_step_[j] = h;
        // The step goes through update_camera instead of being added to the block, so the
        // derivative is taken along the same update that update_unknown applies to an engine step.
        Model::update_camera(cameras[c], xc, difference_step_.data(), difference_block_.data());
        // Back to zero, so that the next column moves one unknown alone.
        difference_step_[j] = 0.0;
        camera moved = cameras[c];
        Model::unpack_camera(moved, traits::for_cameras(intrinsics), difference_block_.data());
        point_residual(p, moved, X, o, r);
        jc[j] = (r[0] - f[0]) / h;
        jc[nc + j] = (r[1] - f[1]) / h;
      }
      // The loop header still advances f, so leaving early for a fixed point keeps the residuals
      // aligned.
      if (fixed) continue;
      double* jp = point_rows_.data() + 6 * o;
      const std::size_t dim = point_unknowns(p);
      for (std::size_t j = 0; j < 3; ++j) {
        // A point with two unknowns gets a zero third column, as in the analytic rows.
        if (j >= dim) {
          jp[j] = jp[3 + j] = 0.0;
          continue;
        }
        const double h = finite_difference_step(X[j]);
        double moved[3] = {X[0], X[1], dim > 2 ? X[2] : 0.0};
        if (is_direction(p)) {
          // Along the model's own step, which may wrap an angle.
          double step[3] = {0.0, 0.0, 0.0};
          step[j] = h;
          traits::update_direction(X, step, moved);
        } else {
          moved[j] += h;
        }
        point_residual(p, cameras[c], moved, o, r);
        jp[j] = (r[0] - f[0]) / h;
        jp[3 + j] = (r[1] - f[1]) / h;
      }
    }
  }
}

// The cameras are unpacked first because the last compute_cost may have been at a different x.
// Only the difference variant reads f.
template <class Model>
void sparse_bundle_adjuster5<Model>::compute_sparse_jacobian(const double* x, const double* f) {
  unpack_cameras(x);
  if (analytic)
    analytic_jacobian(x);
  else
    difference_jacobian(x, f);
  ++jacobian_count_;
  if constexpr (traits::scale_free_cameras) record_null_basis(x);
  accumulate_normal_equations();
}

// Stores each non-empty camera block scaled to unit length, as one row of the null basis per
// camera. A block (3, 4) with the rest zero gives (0.6, 0.8) and zeros.
template <class Model>
void sparse_bundle_adjuster5<Model>::record_null_basis(const double* x) {
  const std::size_t length = null_basis_.length;
  for (std::size_t k = 0; k < null_offsets_.size(); ++k) {
    const double* block = x + null_offsets_[k];
    double* v = null_values_.data() + k * length;
    double norm = 0.0;
    for (std::size_t i = 0; i < length; ++i) norm += block[i] * block[i];
    norm = std::sqrt(norm);
    // An all-zero block gives a zero vector, not a division by zero.
    for (std::size_t i = 0; i < length; ++i) v[i] = norm > 0.0 ? block[i] / norm : 0.0;
  }
}

}  // namespace solvix::optim
