// Member definitions of sparse_bundle_adjuster5: the blocks of J^T J
// accumulated from the Jacobian blocks, the bad-point test on them, and the
// engine's products with J: column norms, J^T f and p^T J^T J p.
#pragma once

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "solvix/math/block_kernels.h"
#include "solvix/optim/sba_point_blocks.h"
#include "solvix/optim/sparse_bundle_adjuster5.h"

namespace solvix::optim {

// Walks the observations point by point and adds each one's two Jacobian rows into the blocks they
// touch, so shared_rows_, camera_rows_ and point_rows_ must be filled first. j_norm and
// jtj_quadratic read only the blocks left here, while jtf goes back to the rows.
template <class Model>
void sparse_bundle_adjuster5<Model>::accumulate_normal_equations() {
  using math::block_view;
  using math::const_block_view;
  const std::size_t s = shared_count_;
  // The loop below only adds, so the blocks must start from zero; those of an excluded point then
  // stay zero.
  std::fill(h_shared_.begin(), h_shared_.end(), 0.0);
  std::fill(w_shared_camera_.begin(), w_shared_camera_.end(), 0.0);
  std::fill(h_camera_.begin(), h_camera_.end(), 0.0);
  std::fill(w_shared_point_.begin(), w_shared_point_.end(), 0.0);
  std::fill(w_camera_point_.begin(), w_camera_point_.end(), 0.0);
  std::fill(v_point_.begin(), v_point_.end(), 0.0);

  for (std::size_t p = 0; p + 1 < point_observations_.size(); ++p) {
    // Points from free_count() on are fixed: they have no unknowns, but their observations still
    // add to the shared and camera blocks.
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
          // block_offset_ counts the shared unknowns too, so s is taken off to leave the camera
          // unknowns ahead of c, each owning s entries here. With s = 3 and 14 camera unknowns
          // ahead, block_offset_[c] is 17 and the s x nc block starts at 3 * 14 = 42.
          block_view wsc{w_shared_camera_.data() + s * (block_offset_[c] - s), nc};
          block_add_outer_product(js + r * s, s, jc + r * nc, nc, wsc);
        }
      }
      if (nc) {
        const_block_view rows(jc, nc);
        block_accumulate_jtj_upper(2, nc, rows, block_view{h_camera_.data() + diagonal_offset_[c], nc});
      }
      if (fixed) continue;
      // A direction point fills only its own columns of the 3-wide blocks;
      // the width is a constant, so these small products unroll.
      const double* jp = point_rows_.data() + 6 * o;
      auto point_terms = [&](auto width) {
        constexpr std::size_t dim = decltype(width)::value;
        // The stride stays 3 even when dim is 2, because the point rows are stored 3 wide for both
        // kinds of point.
        const_block_view prow(jp, 3);
        block_accumulate_jtj_upper(2, dim, prow, block_view{v_point_.data() + 9 * p, 3});
        for (int r = 0; r < 2; ++r) {
          if (s) {
            block_view wsp{w_shared_point_.data() + 3 * s * p, 3};
            block_add_outer_product(js + r * s, s, jp + 3 * r, dim, wsp);
          }
          if (nc) {
            block_view wcp{w_camera_point_.data() + coupling_offset_[o], 3};
            block_add_outer_product(jc + r * nc, nc, jp + 3 * r, dim, wcp);
          }
        }
      };
      if (is_direction(p))
        point_terms(std::integral_constant<std::size_t, direction_unknowns>{});
      else
        point_terms(std::integral_constant<std::size_t, 3>{});
    }
  }
  check_point_blocks();
}

// Tests the undamped V. One observation gives two rows, enough for a direction's 2 x 2 block but
// not for a point's 3 x 3, hence the limits 1 and 2. bad is rebuilt on each call, whereas
// error_flag is only raised here, never lowered.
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

// The squared length of column i of J is entry (i, i) of J^T J, so the norms are roots of the
// blocks' diagonals. They are written in the order of the unknowns: shared, cameras, then free
// points, with no slot for an excluded point.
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

// f holds one residual pair per observation in visit_ order: it advances by 2 for each observation
// visited, while the Jacobian rows are looked up by o. An excluded point is skipped without moving
// f, so f must carry no entries for it.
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

// Gives |J p|^2 from the blocks alone. Diagonal blocks count once, and each off-diagonal block is
// stored once, so its term is doubled at the end. For J^T J = [2 1; 1 3] and p = (1, 2), sum is 2
// + 12 = 14, cross is 2 and the result is 18.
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
    // An observation involves one camera and one point, so no two cameras and no two points share
    // a block, and these camera-point terms complete the cross sum.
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

}  // namespace solvix::optim
