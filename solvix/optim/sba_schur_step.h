// Member definitions of sparse_bundle_adjuster5: the damped step. The
// damped point blocks are inverted, the reduced camera system S assembled
// from the Schur complement and factored, and a right side solved by
// reduction, the camera solve and back-substitution for the points.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "solvix/math/block_kernels.h"
#include "solvix/math/log.h"
#include "solvix/optim/sba_point_blocks.h"
#include "solvix/optim/schur_product.h"
#include "solvix/optim/sparse_bundle_adjuster5.h"

namespace solvix::optim {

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
  // Damping makes S regular; undamped, a scale-free model's S is singular
  // along the basis it knows.
  const bool factored =
      traits::scale_free_cameras && use_null_basis && current_ == &damped_[0]
          ? current_->system.factor(solver_work_, &null_basis_)
          : current_->system.factor(solver_work_);
  ++statistics.factored[static_cast<int>(current_->system.used())];
  return factored;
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

  std::size_t members[batch_points];
  std::size_t count = 0, first = 0, last = 0;
  double own_work = 0.0;
  for (const std::size_t p : assembly_order_) {
    if (excluded[p] || span_begin_[p] == span_end_[p]) continue;
    const double rows = static_cast<double>(span_end_[p] - span_begin_[p]);
    if (count) {
      const std::size_t lo = std::min(first, span_begin_[p]);
      const std::size_t hi = std::max(last, span_end_[p]);
      const double united = static_cast<double>(hi - lo);
      if (count < batch_points &&
          united * united * static_cast<double>(count + 1) <=
              batch_waste * (own_work + rows * rows)) {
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
  // A point takes as many columns as it has unknowns: a direction's third
  // column would only add zeros.
  std::size_t width = 0;
  for (std::size_t q = 0; q < count; ++q) width += point_unknowns(members[q]);
  const std::size_t panels = (rows + panel_width - 1) / panel_width;
  double* z = batch_coupling_.data();
  double* y = batch_product_.data();
  // Rows of cameras a point does not see, and the panels' padding, are zero.
  std::fill(z, z + panels * panel_width * width, 0.0);
  std::fill(y, y + rows * width, 0.0);
  for (std::size_t q = 0, column = 0; q < count; ++q) {
    const std::size_t p = members[q];
    const std::size_t dim = point_unknowns(p);
    const double* vi = inverses + 9 * p;
    for (std::size_t o = point_observations_[p]; o < point_observations_[p + 1]; ++o) {
      const std::size_t c = observation_camera_[o];
      const double* w = w_camera_point_.data() + coupling_offset_[o];
      for (std::size_t a = 0; a < block_length_[c]; ++a) {
        const std::size_t r = block_offset_[c] - first + a;
        double* zr = z + (r / panel_width) * panel_width * width + column * panel_width +
                     r % panel_width;
        double yr[3];
        sba_detail::mul3(vi, w + 3 * a, yr);
        double* yp = y + r * width + column;
        // += in case a point sees one camera twice.
        for (std::size_t t = 0; t < dim; ++t) {
          zr[t * panel_width] += w[3 * a + t];
          yp[t] += yr[t];
        }
      }
    }
    column += dim;
  }
  subtract_product_upper(y, z, rows, width, S + first * ns + first, ns);
}

template <class Model>
reduced_camera_system::solve_status sparse_bundle_adjuster5<Model>::Xinv_b(const double* b,
                                                                         double* x) {
  ++statistics.solves;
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

}  // namespace solvix::optim
