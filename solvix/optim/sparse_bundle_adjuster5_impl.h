// Member definitions of sparse_bundle_adjuster5; included only by the files
// that instantiate it for a camera model.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "solvix/math/block_kernels.h"
#include "solvix/math/camera_model.h"
#include "solvix/math/log.h"
#include "solvix/optim/sparse_bundle_adjuster5.h"
#include "solvix/optim/sparse_lm_optimizer.h"
#include "solvix/optim/sparse_lm_reports.h"

namespace solvix::optim {

namespace sba_detail {

inline double finite_difference_step(double v) {
  const double h = std::fabs(v) * 1e-5;
  return h == 0.0 ? 1e-5 : h;
}

// Determinant of a symmetric 3x3 block read from its upper triangle, and
// whether every entry of its inverse is finite and at most 1e10 in size.
inline bool point_block_invertible(const double* v) {
  const double a = v[0], b = v[1], c = v[2], d = v[4], e = v[5], g = v[8];
  const double det = (d * g - e * e) * a - (g * b - e * c) * b + (e * b - d * c) * c;
  if (det == 0.0 || !std::isfinite(det)) return false;
  const double adjugate[9] = {d * g - e * e, c * e - b * g, b * e - c * d,
                              c * e - b * g, a * g - c * c, b * c - a * e,
                              b * e - c * d, b * c - a * e, a * d - b * b};
  for (const double entry : adjugate) {
    const double q = entry / det;
    if (!(std::fabs(q) <= 1e10)) return false;
  }
  return true;
}

// The same for the leading 2x2 of a block (a direction point).
inline bool direction_block_invertible(const double* v) {
  const double a = v[0], b = v[1], d = v[4];
  const double det = a * d - b * b;
  if (det == 0.0 || !std::isfinite(det)) return false;
  const double adjugate[4] = {d, -b, -b, a};
  for (const double entry : adjugate) {
    const double q = entry / det;
    if (!(std::fabs(q) <= 1e10)) return false;
  }
  return true;
}

// The inverse of the leading 2x2 of v + diag(d), as a 3x3 whose third row
// and column are zero.
inline bool invert_damped_direction(const double* v, const double* d, double* out) {
  const double a = v[0] + d[0], b = v[1], c = v[4] + d[1];
  const double det = a * c - b * b;
  out[0] = c / det;
  out[1] = out[3] = -b / det;
  out[4] = a / det;
  out[2] = out[5] = out[6] = out[7] = out[8] = 0.0;
  return std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[4]);
}

// All nine entries of the inverse of the symmetric block v + diag(d).
inline bool invert_damped(const double* v, const double* d, double* out) {
  const double a11 = v[0] + d[0], a12 = v[1], a13 = v[2];
  const double a22 = v[4] + d[1], a23 = v[5], a33 = v[8] + d[2];
  const double c11 = a22 * a33 - a23 * a23;
  const double c12 = a23 * a13 - a12 * a33;
  const double c13 = a23 * a12 - a22 * a13;
  const double det = a11 * c11 + a12 * c12 + a13 * c13;
  out[0] = c11 / det;
  out[1] = out[3] = c12 / det;
  out[2] = out[6] = c13 / det;
  out[4] = (a33 * a11 - a13 * a13) / det;
  out[5] = out[7] = (a12 * a13 - a23 * a11) / det;
  out[8] = (a22 * a11 - a12 * a12) / det;
  for (int i = 0; i < 9; ++i)
    if (!std::isfinite(out[i])) return false;
  return true;
}

// The Schur assembly subtracts the terms of up to batch_points points at
// once, over the union of their camera spans, so S is read and written once
// per batch rather than once per point. A point joins a batch while the
// padded work stays within batch_waste of the points' own.
inline constexpr std::size_t batch_points = 8;
inline constexpr double batch_waste = 1.5;
inline void mul3(const double* m, const double* v, double* out) {
  out[0] = m[0] * v[0] + m[1] * v[1] + m[2] * v[2];
  out[1] = m[3] * v[0] + m[4] * v[1] + m[5] * v[2];
  out[2] = m[6] * v[0] + m[7] * v[1] + m[8] * v[2];
}

}  // namespace sba_detail

template <class Model>
void sparse_bundle_adjuster5<Model>::setup(const sba_point_group& free_points,
                                           const sba_point_group& fixed_points,
                                           const sba_point_group& free_directions,
                                           const sba_point_group& fixed_directions,
                                           const shared_intrinsics& shared,
                                           const camera* camera_records,
                                           std::size_t camera_count) {
  if (direction_unknowns == 0 && (free_directions.count != 0 || fixed_directions.count != 0))
    throw std::invalid_argument("sparse_bundle_adjuster5::setup(): direction points are not supported");
  intrinsics = shared;
  cameras.assign(camera_records, camera_records + camera_count);
  shared_count_ = camera_model_parameter_count(shared.camera_model);
  const std::size_t s = shared_count_;

  block_length_.assign(camera_count, 0);
  block_offset_.assign(camera_count + 1, s);
  diagonal_offset_.assign(camera_count + 1, 0);
  for (std::size_t c = 0; c < camera_count; ++c) {
    block_length_[c] = Model::block_size(cameras[c]);
    block_offset_[c + 1] = block_offset_[c] + block_length_[c];
    diagonal_offset_[c + 1] = diagonal_offset_[c] + block_length_[c] * block_length_[c];
  }
  reduced_order_ = block_offset_[camera_count];
  const std::size_t ns = reduced_order_;

  free_points_ = free_points.count;
  free_directions_ = free_directions.count;
  fixed_points_ = fixed_points.count;
  fixed_directions_ = fixed_directions.count;
  const std::size_t nfree = free_count();
  const std::size_t total_points = nfree + fixed_points_ + fixed_directions_;
  // Storage order of the groups, and the kind order they are visited in.
  const sba_point_group* stored[4] = {&free_points, &free_directions, &fixed_points,
                                      &fixed_directions};
  auto observations_of = [](const sba_point_group& g) {
    return g.count ? g.offsets[g.count] : std::size_t{0};
  };
  const std::size_t free_obs = observations_of(free_points) + observations_of(free_directions);
  const std::size_t total_obs =
      free_obs + observations_of(fixed_points) + observations_of(fixed_directions);

  visit_.clear();
  visit_.reserve(total_points);
  for (std::size_t p = 0; p < free_points_; ++p) visit_.push_back(p);
  for (std::size_t p = 0; p < fixed_points_; ++p) visit_.push_back(nfree + p);
  for (std::size_t p = 0; p < free_directions_; ++p) visit_.push_back(free_points_ + p);
  for (std::size_t p = 0; p < fixed_directions_; ++p)
    visit_.push_back(nfree + fixed_points_ + p);

  point_observations_.assign(total_points + 1, 0);
  observation_camera_.assign(total_obs, 0);
  observed_.assign(2 * total_obs, 0.0);
  weight_.assign(total_obs, 1.0);
  parameters.assign(ns + 3 * free_points_ + direction_unknowns * free_directions_, 0.0);
  fixed_coordinates_.assign(3 * fixed_points_ + 2 * fixed_directions_, 0.0);
  fixed_offset_.assign(fixed_points_ + fixed_directions_, 0);
  for (std::size_t p = 0; p < fixed_offset_.size(); ++p)
    fixed_offset_[p] = p < fixed_points_ ? 3 * p : 3 * fixed_points_ + 2 * (p - fixed_points_);
  compact_offset_.assign(nfree, 0);
  excluded.assign(nfree, 0);
  bad.assign(nfree, 0);

  if (s) pack_intrinsics(shared.intrinsics, shared.camera_model, parameters.data());
  for (std::size_t c = 0; c < camera_count; ++c)
    Model::pack_camera(cameras[c], parameters.data() + block_offset_[c]);

  std::size_t k = 0, first = 0;
  for (int g = 0; g < 4; ++g) {
    const sba_point_group& group = *stored[g];
    for (std::size_t p = 0; p < group.count; ++p) {
      const std::size_t at = first + p;
      // Stored values: 3 per 3D point, 2 per direction point; a model with
      // more unknowns per direction starts the rest at 0.
      const std::size_t values = is_direction(at) ? 2 : 3;
      double* out = at < nfree ? parameters.data() + parameter_offset(at)
                               : fixed_coordinates_.data() + fixed_offset_[at - nfree];
      for (std::size_t i = 0; i < values; ++i) out[i] = group.coordinates[values * p + i];
      for (std::size_t o = group.offsets[p]; o < group.offsets[p + 1]; ++o, ++k) {
        if (group.cameras[o] >= camera_count)
          throw std::invalid_argument("sparse_bundle_adjuster5::setup(): camera index out of range");
        observation_camera_[k] = group.cameras[o];
        observed_[2 * k] = group.observations[2 * o];
        observed_[2 * k + 1] = group.observations[2 * o + 1];
        weight_[k] = group.weights ? group.weights[o] : 1.0;
      }
      point_observations_[at + 1] = k;
    }
    first += group.count;
  }

  camera_rows_offset_.assign(total_obs + 1, 0);
  coupling_offset_.assign(free_obs + 1, 0);
  for (std::size_t o = 0; o < total_obs; ++o) {
    const std::size_t nc = block_length_[observation_camera_[o]];
    camera_rows_offset_[o + 1] = camera_rows_offset_[o] + 2 * nc;
    if (o < free_obs) coupling_offset_[o + 1] = coupling_offset_[o] + 3 * nc;
  }
  // The camera columns of S from a free point's first camera to its last,
  // and the order the assembly batches the points in.
  span_begin_.assign(nfree, 0);
  span_end_.assign(nfree, 0);
  assembly_order_.resize(nfree);
  for (std::size_t p = 0; p < nfree; ++p) {
    std::size_t lo = camera_count, hi = 0;
    for (std::size_t o = point_observations_[p]; o < point_observations_[p + 1]; ++o) {
      lo = std::min(lo, observation_camera_[o]);
      hi = std::max(hi, observation_camera_[o]);
    }
    if (lo <= hi) {
      span_begin_[p] = block_offset_[lo];
      span_end_[p] = block_offset_[hi + 1];
    }
    assembly_order_[p] = p;
  }
  std::stable_sort(assembly_order_.begin(), assembly_order_.end(),
                   [&](std::size_t a, std::size_t b) {
                     return span_begin_[a] != span_begin_[b] ? span_begin_[a] < span_begin_[b]
                                                             : span_end_[a] < span_end_[b];
                   });

  shared_rows_.assign(2 * s * total_obs, 0.0);
  camera_rows_.assign(camera_rows_offset_[total_obs], 0.0);
  point_rows_.assign(6 * free_obs, 0.0);
  h_shared_.assign(s * s, 0.0);
  w_shared_camera_.assign(s * (ns - s), 0.0);
  h_camera_.assign(diagonal_offset_[camera_count], 0.0);
  w_shared_point_.assign(3 * s * nfree, 0.0);
  w_camera_point_.assign(coupling_offset_[free_obs], 0.0);
  v_point_.assign(9 * nfree, 0.0);

  solver_work_.allocate(static_cast<int>(ns));
  for (damped_system& d : damped_) {
    d.point_inverses.assign(9 * nfree, 0.0);
    d.system.allocate(static_cast<int>(ns));
    d.jacobian = 0;
  }
  const std::size_t camera_side = ns - s;
  const std::size_t panels = (camera_side + product_panel_width - 1) / product_panel_width;
  batch_coupling_.assign(panels * product_panel_width * 3 * sba_detail::batch_points, 0.0);
  batch_product_.assign(camera_side * 3 * sba_detail::batch_points, 0.0);
  reduced_rhs_.assign(ns, 0.0);
  quadratic_.assign(parameters.size(), 0.0);
  std::size_t widest_block = 0;
  for (std::size_t len : block_length_) widest_block = std::max(widest_block, len);
  difference_block_.assign(std::max(widest_block, s), 0.0);
  difference_step_.assign(std::max(widest_block, s), 0.0);
  x_.assign(parameters.size(), 0.0);
  fvec_.assign(2 * total_obs, 0.0);

  for (auto& counts : counts_) counts.assign(camera_count, 0);
  recount_observations();
}

template <class Model>
void sparse_bundle_adjuster5<Model>::recount_observations() {
  for (auto& counts : counts_) std::fill(counts.begin(), counts.end(), 0);
  const std::size_t nfree = free_count();
  for (std::size_t p = 0; p < point_observations_.size() - 1; ++p) {
    if (p < nfree && excluded[p]) continue;
    const int kind = p < nfree ? (is_direction(p) ? 2 : 0) : (is_direction(p) ? 3 : 1);
    for (std::size_t o = point_observations_[p]; o < point_observations_[p + 1]; ++o)
      ++counts_[kind][observation_camera_[o]];
  }
  for (int kind = 0; kind < 4; ++kind) {
    totals_[kind] = 0;
    for (std::uint64_t v : counts_[kind]) totals_[kind] += v;
  }
  // The engine's unknowns stay compact over the active points.
  active_points_ = 0;
  active_directions_ = 0;
  std::size_t at = reduced_order_;
  for (std::size_t p = 0; p < nfree; ++p) {
    compact_offset_[p] = at;
    if (excluded[p]) continue;
    at += point_unknowns(p);
    ++(is_direction(p) ? active_directions_ : active_points_);
  }
}

template <class Model>
void sparse_bundle_adjuster5<Model>::exclude(std::size_t p) {
  if (excluded[p]) return;
  excluded[p] = 1;
  recount_observations();
}

template <class Model>
void sparse_bundle_adjuster5<Model>::pack_active(double* x) const {
  std::copy(parameters.begin(), parameters.begin() + reduced_order_, x);
  for (std::size_t p = 0; p < free_count(); ++p) {
    if (excluded[p]) continue;
    const double* in = parameters.data() + parameter_offset(p);
    std::copy(in, in + point_unknowns(p), x + compact_offset_[p]);
  }
}

template <class Model>
void sparse_bundle_adjuster5<Model>::unpack_active(const double* x) {
  std::copy(x, x + reduced_order_, parameters.begin());
  for (std::size_t p = 0; p < free_count(); ++p) {
    if (excluded[p]) continue;
    const double* in = x + compact_offset_[p];
    std::copy(in, in + point_unknowns(p), parameters.begin() + parameter_offset(p));
  }
}

template <class Model>
void sparse_bundle_adjuster5<Model>::unpack_cameras(const double* x) {
  unpack_intrinsics(x, intrinsics.camera_model, intrinsics.intrinsics);
  for (std::size_t c = 0; c < cameras.size(); ++c)
    Model::unpack_camera(cameras[c], intrinsics.intrinsics, x + block_offset_[c]);
}

template <class Model>
void sparse_bundle_adjuster5<Model>::monitor_progress() {
  monitor_progress_twice(progress);
}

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
  Model::residual(c, X, &observed_[2 * o], weight_[o], r);
}

template <class Model>
void sparse_bundle_adjuster5<Model>::compute_cost(const double* x, double* f) {
  unpack_cameras(x);
  for (const std::size_t p : visit_) {
    if (p < free_count() && excluded[p]) continue;
    const double* X = point_values(x, p);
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

template <class Model>
void sparse_bundle_adjuster5<Model>::analytic_jacobian(const double* x) {
  const std::size_t s = shared_count_;
  for (const std::size_t p : visit_) {
    const bool fixed = p >= free_count();
    if (!fixed && excluded[p]) continue;
    const double* X = point_values(x, p);
    for (std::size_t o = point_observations_[p]; o < point_observations_[p + 1]; ++o) {
      const camera& c = cameras[observation_camera_[o]];
      double* js = shared_rows_.data() + 2 * s * o;
      double* jc = camera_rows_.data() + camera_rows_offset_[o];
      double* jp = fixed ? nullptr : point_rows_.data() + 6 * o;
      if constexpr (direction_unknowns != 0) {
        if (is_direction(p)) {
          double rows[2 * direction_unknowns];
          Model::direction_jacobian(c, intrinsics.camera_model, X, &observed_[2 * o], weight_[o],
                                    js, s, jc, fixed ? nullptr : rows);
          if (jp) {
            for (std::size_t r = 0; r < 2; ++r)
              for (std::size_t j = 0; j < 3; ++j)
                jp[3 * r + j] = j < direction_unknowns ? rows[direction_unknowns * r + j] : 0.0;
          }
          continue;
        }
      }
      Model::observation_jacobian(c, intrinsics.camera_model, X, &observed_[2 * o], weight_[o],
                                  js, s, jc, jp);
    }
  }
}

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
        camera_intrinsics k = intrinsics.intrinsics;
        unpack_intrinsics(difference_block_.data(), intrinsics.camera_model, k);
        camera moved = cameras[c];
        Model::unpack_camera(moved, k, x + block_offset_[c]);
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
        Model::update_camera(cameras[c], xc, difference_step_.data(), difference_block_.data());
        difference_step_[j] = 0.0;
        camera moved = cameras[c];
        Model::unpack_camera(moved, intrinsics.intrinsics, difference_block_.data());
        point_residual(p, moved, X, o, r);
        jc[j] = (r[0] - f[0]) / h;
        jc[nc + j] = (r[1] - f[1]) / h;
      }
      if (fixed) continue;
      double* jp = point_rows_.data() + 6 * o;
      const std::size_t dim = point_unknowns(p);
      for (std::size_t j = 0; j < 3; ++j) {
        if (j >= dim) {
          jp[j] = jp[3 + j] = 0.0;
          continue;
        }
        const double h = finite_difference_step(X[j]);
        double moved[3] = {X[0], X[1], dim > 2 ? X[2] : 0.0};
        moved[j] += h;
        point_residual(p, cameras[c], moved, o, r);
        jp[j] = (r[0] - f[0]) / h;
        jp[3 + j] = (r[1] - f[1]) / h;
      }
    }
  }
}

template <class Model>
void sparse_bundle_adjuster5<Model>::compute_sparse_jacobian(const double* x, const double* f) {
  unpack_cameras(x);
  if (analytic)
    analytic_jacobian(x);
  else
    difference_jacobian(x, f);
  ++jacobian_count_;
  accumulate_normal_equations();
}

template <class Model>
void sparse_bundle_adjuster5<Model>::accumulate_normal_equations() {
  using math::block_view;
  using math::const_block_view;
  const std::size_t s = shared_count_;
  std::fill(h_shared_.begin(), h_shared_.end(), 0.0);
  std::fill(w_shared_camera_.begin(), w_shared_camera_.end(), 0.0);
  std::fill(h_camera_.begin(), h_camera_.end(), 0.0);
  std::fill(w_shared_point_.begin(), w_shared_point_.end(), 0.0);
  std::fill(w_camera_point_.begin(), w_camera_point_.end(), 0.0);
  std::fill(v_point_.begin(), v_point_.end(), 0.0);

  for (std::size_t p = 0; p + 1 < point_observations_.size(); ++p) {
    const bool fixed = p >= free_count();
    if (!fixed && excluded[p]) continue;
    for (std::size_t o = point_observations_[p]; o < point_observations_[p + 1]; ++o) {
      const std::size_t c = observation_camera_[o];
      const std::size_t nc = block_length_[c];
      const double* js = shared_rows_.data() + 2 * s * o;
      const double* jc = camera_rows_.data() + camera_rows_offset_[o];
      if (s) {
        const_block_view rows(js, s);
        block_accumulate_jtj_upper(2, s, rows, block_view{h_shared_.data(), s});
        for (int r = 0; r < 2; ++r) {
          block_view wsc{w_shared_camera_.data() + s * (block_offset_[c] - s), nc};
          block_add_outer_product(js + r * s, s, jc + r * nc, nc, wsc);
        }
      }
      if (nc) {
        const_block_view rows(jc, nc);
        block_accumulate_jtj_upper(2, nc, rows, block_view{h_camera_.data() + diagonal_offset_[c], nc});
      }
      if (fixed) continue;
      const double* jp = point_rows_.data() + 6 * o;
      const_block_view prow(jp, 3);
      block_accumulate_jtj_upper(2, 3, prow, block_view{v_point_.data() + 9 * p, 3});
      for (int r = 0; r < 2; ++r) {
        if (s) {
          block_view wsp{w_shared_point_.data() + 3 * s * p, 3};
          block_add_outer_product(js + r * s, s, jp + 3 * r, 3, wsp);
        }
        if (nc) {
          block_view wcp{w_camera_point_.data() + coupling_offset_[o], 3};
          block_add_outer_product(jc + r * nc, nc, jp + 3 * r, 3, wcp);
        }
      }
    }
  }
  check_point_blocks();
}

template <class Model>
void sparse_bundle_adjuster5<Model>::check_point_blocks() {
  std::fill(bad.begin(), bad.end(), 0);
  bool any = false;
  for (std::size_t p = 0; p < free_count(); ++p) {
    if (excluded[p]) continue;
    // A 3D point seen fewer than twice, or a direction never seen, is
    // singular whatever rounding says.
    const std::size_t seen = point_observations_[p + 1] - point_observations_[p];
    const double* v = v_point_.data() + 9 * p;
    const bool singular = is_direction(p) ? seen < 1 || !sba_detail::direction_block_invertible(v)
                                          : seen < 2 || !sba_detail::point_block_invertible(v);
    if (singular) {
      bad[p] = 1;
      any = true;
    }
  }
  if (any) error_flag = true;
}

template <class Model>
void sparse_bundle_adjuster5<Model>::j_norm(double* out) const {
  const std::size_t s = shared_count_;
  for (std::size_t i = 0; i < s; ++i) *out++ = std::sqrt(h_shared_[i * s + i]);
  for (std::size_t c = 0; c < cameras.size(); ++c) {
    const std::size_t nc = block_length_[c];
    const double* h = h_camera_.data() + diagonal_offset_[c];
    for (std::size_t i = 0; i < nc; ++i) *out++ = std::sqrt(h[i * nc + i]);
  }
  for (std::size_t p = 0; p < free_count(); ++p) {
    if (excluded[p]) continue;
    const double* v = v_point_.data() + 9 * p;
    for (std::size_t i = 0; i < point_unknowns(p); ++i) *out++ = std::sqrt(v[4 * i]);
  }
}

template <class Model>
void sparse_bundle_adjuster5<Model>::jtf(const double* f, double* g) const {
  const std::size_t s = shared_count_;
  std::fill(g, g + unknown_count(), 0.0);
  for (const std::size_t p : visit_) {
    const bool fixed = p >= free_count();
    if (!fixed && excluded[p]) continue;
    double* gp = fixed ? nullptr : g + compact_offset_[p];
    const std::size_t dim = fixed ? 0 : point_unknowns(p);
    for (std::size_t o = point_observations_[p]; o < point_observations_[p + 1]; ++o, f += 2) {
      const std::size_t c = observation_camera_[o];
      const std::size_t nc = block_length_[c];
      const double* js = shared_rows_.data() + 2 * s * o;
      const double* jc = camera_rows_.data() + camera_rows_offset_[o];
      for (std::size_t j = 0; j < s; ++j) g[j] += js[j] * f[0] + js[s + j] * f[1];
      double* gc = g + block_offset_[c];
      for (std::size_t j = 0; j < nc; ++j) gc[j] += jc[j] * f[0] + jc[nc + j] * f[1];
      if (gp) {
        const double* jp = point_rows_.data() + 6 * o;
        for (std::size_t j = 0; j < dim; ++j) gp[j] += jp[j] * f[0] + jp[3 + j] * f[1];
      }
    }
  }
}

template <class Model>
double sparse_bundle_adjuster5<Model>::jtj_quadratic(const double* p) const {
  using math::const_block_view;
  const std::size_t s = shared_count_;
  double sum = 0.0;
  if (s) {
    const_block_view hs(h_shared_.data(), s);
    sum += upper_symmetric_quadratic_form(hs, p, s);
  }
  double cross = 0.0;
  for (std::size_t c = 0; c < cameras.size(); ++c) {
    const std::size_t nc = block_length_[c];
    if (nc == 0) continue;
    const double* pc = p + block_offset_[c];
    const_block_view hc(h_camera_.data() + diagonal_offset_[c], nc);
    sum += upper_symmetric_quadratic_form(hc, pc, nc);
    const double* wsc = w_shared_camera_.data() + s * (block_offset_[c] - s);
    for (std::size_t i = 0; i < s; ++i)
      for (std::size_t j = 0; j < nc; ++j) cross += p[i] * wsc[i * nc + j] * pc[j];
  }
  for (std::size_t pt = 0; pt < free_count(); ++pt) {
    if (excluded[pt]) continue;
    // Padded to the stored width; a direction's third entry is zero.
    double pp[3] = {0.0, 0.0, 0.0};
    std::copy(p + compact_offset_[pt], p + compact_offset_[pt] + point_unknowns(pt), pp);
    const_block_view v(v_point_.data() + 9 * pt, 3);
    sum += upper_symmetric_quadratic_form(v, pp, 3);
    const double* wsp = w_shared_point_.data() + 3 * s * pt;
    for (std::size_t i = 0; i < s; ++i)
      cross += p[i] * (wsp[3 * i] * pp[0] + wsp[3 * i + 1] * pp[1] + wsp[3 * i + 2] * pp[2]);
    for (std::size_t o = point_observations_[pt]; o < point_observations_[pt + 1]; ++o) {
      const std::size_t c = observation_camera_[o];
      const std::size_t nc = block_length_[c];
      const double* pc = p + block_offset_[c];
      const double* w = w_camera_point_.data() + coupling_offset_[o];
      for (std::size_t i = 0; i < nc; ++i)
        cross += pc[i] * (w[3 * i] * pp[0] + w[3 * i + 1] * pp[1] + w[3 * i + 2] * pp[2]);
    }
  }
  return sum + 2.0 * cross;
}

template <class Model>
void sparse_bundle_adjuster5<Model>::update_pinv_jtj_diag(const double* d) {
  const std::size_t n = unknown_count();
  bool zero = true;
  for (std::size_t i = 0; i < n && zero; ++i) zero = d[i] == 0.0;
  damped_system& sys = damped_[zero ? 0 : 1];
  current_ = &sys;
  // Within one Jacobian every Gauss-Newton system is the same.
  if (zero && sys.jacobian == jacobian_count_) return;
  sys.jacobian = 0;
  if (!assemble_reduced_system(d) || !factor_reduced_system()) {
    error_flag = true;
    return;
  }
  sys.jacobian = jacobian_count_;
}

template <class Model>
bool sparse_bundle_adjuster5<Model>::factor_reduced_system() {
  return current_->system.factor(solver_work_);
}

template <class Model>
bool sparse_bundle_adjuster5<Model>::assemble_reduced_system(const double* d) {
  const std::size_t s = shared_count_;
  const std::size_t ns = reduced_order_;
  damped_system& sys = *current_;
  for (std::size_t p = 0; p < free_count(); ++p) {
    if (excluded[p]) continue;
    const double* v = v_point_.data() + 9 * p;
    double* inverse = sys.point_inverses.data() + 9 * p;
    const double* dp = d + compact_offset_[p];
    if (!(is_direction(p) ? sba_detail::invert_damped_direction(v, dp, inverse)
                          : sba_detail::invert_damped(v, dp, inverse)))
      return false;
  }

  double* S = sys.system.matrix();
  std::fill(S, S + ns * ns, 0.0);
  for (std::size_t i = 0; i < s; ++i)
    for (std::size_t j = i; j < s; ++j) S[i * ns + j] = h_shared_[i * s + j];
  for (std::size_t c = 0; c < cameras.size(); ++c) {
    const std::size_t nc = block_length_[c], b = block_offset_[c];
    const double* wsc = w_shared_camera_.data() + s * (b - s);
    for (std::size_t i = 0; i < s; ++i)
      for (std::size_t j = 0; j < nc; ++j) S[i * ns + b + j] = wsc[i * nc + j];
    const double* hc = h_camera_.data() + diagonal_offset_[c];
    for (std::size_t i = 0; i < nc; ++i)
      for (std::size_t j = i; j < nc; ++j) S[(b + i) * ns + b + j] = hc[i * nc + j];
  }

  // Each point subtracts Z V*^-1 Z^T, Z its coupling rows: the shared rows
  // and the rows of its cameras. The shared rows are few and go point by
  // point; the camera rows go in batches.
  if (s) {
    for (std::size_t p = 0; p < free_count(); ++p) {
      if (excluded[p]) continue;
      const double* vi = sys.point_inverses.data() + 9 * p;
      const double* wsp = w_shared_point_.data() + 3 * s * p;
      for (std::size_t i = 0; i < s; ++i) {
        double y[3];
        sba_detail::mul3(vi, wsp + 3 * i, y);
        double* row = S + i * ns;
        for (std::size_t j = i; j < s; ++j)
          row[j] -= y[0] * wsp[3 * j] + y[1] * wsp[3 * j + 1] + y[2] * wsp[3 * j + 2];
        for (std::size_t o = point_observations_[p]; o < point_observations_[p + 1]; ++o) {
          const std::size_t c = observation_camera_[o];
          const double* w = w_camera_point_.data() + coupling_offset_[o];
          double* out = row + block_offset_[c];
          for (std::size_t a = 0; a < block_length_[c]; ++a)
            out[a] -= y[0] * w[3 * a] + y[1] * w[3 * a + 1] + y[2] * w[3 * a + 2];
        }
      }
    }
  }

  std::size_t members[sba_detail::batch_points];
  std::size_t count = 0, first = 0, last = 0;
  double own_work = 0.0;
  for (const std::size_t p : assembly_order_) {
    if (excluded[p] || span_begin_[p] == span_end_[p]) continue;
    const double rows = static_cast<double>(span_end_[p] - span_begin_[p]);
    if (count) {
      const std::size_t lo = std::min(first, span_begin_[p]);
      const std::size_t hi = std::max(last, span_end_[p]);
      const double united = static_cast<double>(hi - lo);
      if (count < sba_detail::batch_points &&
          united * united * static_cast<double>(count + 1) <=
              sba_detail::batch_waste * (own_work + rows * rows)) {
        members[count++] = p;
        first = lo;
        last = hi;
        own_work += rows * rows;
        continue;
      }
      subtract_camera_terms(members, count, first, last, sys.point_inverses.data(), S);
    }
    members[0] = p;
    count = 1;
    first = span_begin_[p];
    last = span_end_[p];
    own_work = rows * rows;
  }
  if (count) subtract_camera_terms(members, count, first, last, sys.point_inverses.data(), S);

  for (std::size_t i = 0; i < ns; ++i) S[i * ns + i] += d[i];
  // The mirror goes by tiles, so the column-wise writes stay in cache.
  constexpr std::size_t tile = 32;
  for (std::size_t ib = 0; ib < ns; ib += tile)
    for (std::size_t jb = ib; jb < ns; jb += tile)
      for (std::size_t i = ib; i < std::min(ib + tile, ns); ++i)
        for (std::size_t j = std::max(jb, i + 1); j < std::min(jb + tile, ns); ++j)
          S[j * ns + i] = S[i * ns + j];
  return true;
}

template <class Model>
void sparse_bundle_adjuster5<Model>::subtract_camera_terms(const std::size_t* members,
                                                           std::size_t count, std::size_t first,
                                                           std::size_t last,
                                                           const double* inverses, double* S) {
  constexpr std::size_t panel_width = product_panel_width;
  const std::size_t ns = reduced_order_;
  const std::size_t rows = last - first;
  const std::size_t width = 3 * count;
  const std::size_t panels = (rows + panel_width - 1) / panel_width;
  double* z = batch_coupling_.data();
  double* y = batch_product_.data();
  // Rows of cameras a point does not see, and the panels' padding, are zero.
  std::fill(z, z + panels * panel_width * width, 0.0);
  std::fill(y, y + rows * width, 0.0);
  for (std::size_t q = 0; q < count; ++q) {
    const std::size_t p = members[q];
    const double* vi = inverses + 9 * p;
    for (std::size_t o = point_observations_[p]; o < point_observations_[p + 1]; ++o) {
      const std::size_t c = observation_camera_[o];
      const double* w = w_camera_point_.data() + coupling_offset_[o];
      for (std::size_t a = 0; a < block_length_[c]; ++a) {
        const std::size_t r = block_offset_[c] - first + a;
        double* zr = z + (r / panel_width) * panel_width * width + 3 * q * panel_width +
                     r % panel_width;
        // += in case a point sees one camera twice.
        zr[0] += w[3 * a];
        zr[panel_width] += w[3 * a + 1];
        zr[2 * panel_width] += w[3 * a + 2];
        double yr[3];
        sba_detail::mul3(vi, w + 3 * a, yr);
        double* yp = y + r * width + 3 * q;
        for (int t = 0; t < 3; ++t) yp[t] += yr[t];
      }
    }
  }
  subtract_product_upper(y, z, rows, width, S + first * ns + first, ns);
}

template <class Model>
reduced_camera_system::solve_status sparse_bundle_adjuster5<Model>::Xinv_b(const double* b,
                                                                         double* x) {
  const std::size_t s = shared_count_;
  const std::size_t ns = reduced_order_;
  const damped_system& sys = *current_;
  double* r = reduced_rhs_.data();
  std::copy(b, b + ns, r);
  for (std::size_t p = 0; p < free_count(); ++p) {
    if (excluded[p]) continue;
    double bp[3] = {0.0, 0.0, 0.0}, t[3];
    std::copy(b + compact_offset_[p], b + compact_offset_[p] + point_unknowns(p), bp);
    sba_detail::mul3(sys.point_inverses.data() + 9 * p, bp, t);
    const double* wsp = w_shared_point_.data() + 3 * s * p;
    for (std::size_t i = 0; i < s; ++i)
      r[i] -= wsp[3 * i] * t[0] + wsp[3 * i + 1] * t[1] + wsp[3 * i + 2] * t[2];
    for (std::size_t o = point_observations_[p]; o < point_observations_[p + 1]; ++o) {
      const std::size_t c = observation_camera_[o];
      const std::size_t nc = block_length_[c];
      const double* w = w_camera_point_.data() + coupling_offset_[o];
      double* rc = r + block_offset_[c];
      for (std::size_t a = 0; a < nc; ++a)
        rc[a] -= w[3 * a] * t[0] + w[3 * a + 1] * t[1] + w[3 * a + 2] * t[2];
    }
  }
  const reduced_camera_system::solve_status status =
      current_->system.solve(r, r, solver_work_);
  if (status != reduced_camera_system::solve_status::ok) return status;
  std::copy(r, r + ns, x);

  for (std::size_t p = 0; p < free_count(); ++p) {
    if (excluded[p]) continue;
    const std::size_t dim = point_unknowns(p);
    double acc[3] = {0.0, 0.0, 0.0};
    std::copy(b + compact_offset_[p], b + compact_offset_[p] + dim, acc);
    const double* wsp = w_shared_point_.data() + 3 * s * p;
    for (std::size_t i = 0; i < s; ++i)
      for (int t = 0; t < 3; ++t) acc[t] -= wsp[3 * i + t] * x[i];
    for (std::size_t o = point_observations_[p]; o < point_observations_[p + 1]; ++o) {
      const std::size_t c = observation_camera_[o];
      const std::size_t nc = block_length_[c];
      const double* w = w_camera_point_.data() + coupling_offset_[o];
      const double* xc = x + block_offset_[c];
      for (std::size_t a = 0; a < nc; ++a)
        for (int t = 0; t < 3; ++t) acc[t] -= w[3 * a + t] * xc[a];
    }
    double xp[3];
    sba_detail::mul3(sys.point_inverses.data() + 9 * p, acc, xp);
    for (std::size_t t = 0; t < dim; ++t) {
      if (!std::isfinite(xp[t])) return reduced_camera_system::solve_status::not_finite;
      x[compact_offset_[p] + t] = xp[t];
    }
  }
  return reduced_camera_system::solve_status::ok;
}

template <class Model>
reduced_camera_system::method sparse_bundle_adjuster5<Model>::reduced_method() const {
  return current_->system.used();
}

template <class Model>
void sparse_bundle_adjuster5<Model>::pinv_jtj_x(const double* b, double* out) {
  const auto status = Xinv_b(b, out);
  if (status == reduced_camera_system::solve_status::ok) return;
  if (status == reduced_camera_system::solve_status::svd_failed)
    log_printf("sparse_bundle_adjuster5::Xinv_b(): LAPACK call (d/s)gelss failed\n");
  error_flag = true;
}

template <class Model>
bool sparse_bundle_adjuster5<Model>::j_fullrank() const {
  return current_->system.rank() == static_cast<std::int64_t>(reduced_order_);
}

template <class Model>
double sparse_bundle_adjuster5<Model>::pinv_jtj_quadratic(const double* b) {
  const auto status = Xinv_b(b, quadratic_.data());
  if (status != reduced_camera_system::solve_status::ok) {
    if (status == reduced_camera_system::solve_status::svd_failed)
      log_printf("sparse_bundle_adjuster5::Xinv_b(): LAPACK call (d/s)gelss failed\n");
    error_flag = true;
    return 0.0;
  }
  double sum = 0.0;
  const std::size_t n = unknown_count();
  for (std::size_t i = 0; i < n; ++i) sum += b[i] * quadratic_[i];
  return sum;
}

template <class Model>
void sparse_bundle_adjuster5<Model>::update_unknown(const double* x, const double* step,
                                                    double* out) const {
  for (std::size_t i = 0; i < shared_count_; ++i) out[i] = x[i] + step[i];
  for (std::size_t c = 0; c < cameras.size(); ++c) {
    const std::size_t b = block_offset_[c];
    if (block_length_[c]) Model::update_camera(cameras[c], x + b, step + b, out + b);
  }
  const std::size_t n = unknown_count();
  for (std::size_t i = reduced_order_; i < n; ++i) out[i] = x[i] + step[i];
}

template <class Model>
void sparse_bundle_adjuster5<Model>::solve(const sba_point_group& free_points,
                                           const sba_point_group& fixed_points,
                                           const sba_point_group& free_directions,
                                           const sba_point_group& fixed_directions,
                                           const shared_intrinsics& shared,
                                           const camera* camera_records,
                                           std::size_t camera_count, bool analytic_jacobian,
                                           std::uint64_t max_iter,
                                           const std::int32_t* caller_log_level,
                                           const boost::function<void()>& caller_progress) {
  log_level = *caller_log_level;
  progress = caller_progress;
  analytic = analytic_jacobian;
  error_flag = false;
  setup(free_points, fixed_points, free_directions, fixed_directions, shared, camera_records,
        camera_count);

  char line[256];
  for (;;) {
    std::fill(bad.begin(), bad.end(), 0);
    const std::uint64_t n = unknown_count();
    const std::uint64_t m = residual_count();
    control.arm(m, n);
    pack_active(x_.data());
    error_flag = false;
    sparse_lm_optimizer::optimize(control, *this, x_.data(), fvec_.data(), max_iter);
    unpack_active(x_.data());

    std::snprintf(line, sizeof line, "%d iterations, %d function evaluations, %d jacobian evaluations.",
                  static_cast<int>(control.iter), static_cast<int>(control.nfev),
                  static_cast<int>(control.njev));
    if (log_level < 3) log_printf("%s\n", line);

    std::size_t flagged_points = 0, flagged_directions = 0;
    for (std::size_t p = 0; p < free_count(); ++p)
      if (bad[p] == 1) ++(is_direction(p) ? flagged_directions : flagged_points);
    if (control.info == sparse_lm_stop::jacobian_failed && flagged_points + flagged_directions > 0) {
      std::snprintf(line, sizeof line, "(%d, %d) bad points detected. Restart the optimizer.",
                    static_cast<int>(flagged_points), static_cast<int>(flagged_directions));
      if (log_level < 3) log_printf("%s\n", line);
      for (std::size_t p = 0; p < free_count(); ++p)
        if (bad[p] == 1) excluded[p] = 1;
      // Lowers the active counts with the observations.
      recount_observations();
      continue;
    }
    if (stopped_normally(control.info)) {
      std::snprintf(line, sizeof line, "Stop condition: %s.",
                    sparse_lm_optimizer::stop_condition(control));
      if (log_level < 3) log_printf("%s\n", line);
      error_flag = false;
      unpack_cameras(parameters.data());
      return;
    }
    log_printf("%s", sparse_lm_optimizer::stop_condition(control));
    error_flag = true;
    return;
  }
}

}  // namespace solvix::optim
