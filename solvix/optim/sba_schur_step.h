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
#include "solvix/math/lapack.h"
#include "solvix/optim/sparse_bundle_adjuster5.h"

namespace solvix::optim {

// Prepares the system that later solves use, for the damping d with one entry per unknown. Slot 0
// of damped_ keeps the undamped system and slot 1 the damped one, so trying a damped step does not
// destroy a Gauss-Newton factorisation that can be used again. Xinv_b, j_fullrank and
// reduced_method read whichever slot current_ was last set to, so this must run before them.
template <class Model>
void sparse_bundle_adjuster5<Model>::update_pinv_jtj_diag(const double* d) {
  const std::size_t n = unknown_count();
  bool zero = true;
  for (std::size_t i = 0; i < n && zero; ++i) zero = d[i] == 0.0;
  damped_system& sys = damped_[zero ? 0 : 1];
  // Set before the early return too: a reused system must still become the one that solves read.
  // The assembly and factoring below also find their storage through it.
  current_ = &sys;
  // Within one Jacobian every Gauss-Newton system is the same.
  if (zero && sys.jacobian == jacobian_count_) return;
  // The mark is cleared while the slot is rebuilt and set again only on success, so a failed build
  // is not taken for a finished one at the next call.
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
  // Counted by the method used, whether or not the factoring succeeded.
  ++statistics.factored[static_cast<int>(current_->system.used())];
  return factored;
}

// Inverts each active point's damped block into its nine-double slot. Direction points use the
// same slot size, so mul3 serves both kinds. The first failure ends the loop and leaves later
// slots with old contents, which is why the caller must not assemble after false.
template <class Model>
bool sparse_bundle_adjuster5<Model>::invert_point_blocks(const double* d) {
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
  return true;
}

template <class Model>
bool sparse_bundle_adjuster5<Model>::assemble_reduced_system(const double* d) {
  // The inverses come first because both assemblies read them.
  if (!invert_point_blocks(d)) return false;
  if (current_->system.is_sparse())
    assemble_sparse_reduced_system(d);
  else
    assemble_dense_reduced_system(d);
  return true;
}

// Builds S as a row-major matrix with the shared unknowns first and the camera blocks after them.
// The undamped diagonal and shared blocks are copied in, the point terms subtracted, the damping
// added and the upper triangle mirrored.
template <class Model>
void sparse_bundle_adjuster5<Model>::assemble_dense_reduced_system(const double* d) {
  const std::size_t s = shared_count_;
  const std::size_t ns = reduced_order_;
  damped_system& sys = *current_;
  double* S = sys.system.matrix();
  // The upper triangle only: the mirror below writes the lower one.
  for (std::size_t i = 0; i < ns; ++i) std::fill(S + i * ns + i, S + (i + 1) * ns, 0.0);
  for (std::size_t i = 0; i < s; ++i)
    for (std::size_t j = i; j < s; ++j) S[i * ns + j] = h_shared_[i * s + j];
  for (std::size_t c = 0; c < cameras.size(); ++c) {
    // block_offset_ counts from the start of S, shared rows included, so b - s is the number of
    // camera rows before this one. With s = 2 and a first camera of 3 unknowns, the second has b =
    // 5 and its coupling starts at 2 * 3 = 6.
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
  // point; the camera rows go by tiles.
  if (s) {
    // Covers the shared-shared and shared-camera parts. y is row i of Z V*^-1 for this point, so
    // each entry needs just one three-term product.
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
        // A camera that sees the point twice is visited twice, and its two contributions add up in
        // the same columns.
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

  // The camera-camera part remains. Off-diagonal camera blocks are written only by this
  // subtraction, so they rely on the zero fill above.
  subtract_camera_terms(sys.point_inverses.data(), S);

  // Only the first ns entries of d belong here; the point entries already went into the inverses.
  for (std::size_t i = 0; i < ns; ++i) S[i * ns + i] += d[i];
  // The mirror goes by tiles, so the column-wise writes stay in cache.
  constexpr std::size_t tile = 32;
  // Starting jb at ib and j at i + 1 visits each pair above the diagonal once: entry (5, 40) is
  // met in tile pair (0, 32) and copied to (40, 5).
  for (std::size_t ib = 0; ib < ns; ib += tile)
    for (std::size_t jb = ib; jb < ns; jb += tile)
      for (std::size_t i = ib; i < std::min(ib + tile, ns); ++i)
        for (std::size_t j = std::max(jb, i + 1); j < std::min(jb + tile, ns); ++j)
          S[j * ns + i] = S[i * ns + j];
}

// Splits the rows [first, last) of S into pieces that the point's observations cover, given to
// row, and the rest, given to gap. Row numbers include the shared rows. For ascending cameras the
// pieces are disjoint, in order, and cover the range once. Otherwise gap gets the whole range
// first and row may then get the same rows again, so the callbacks must add instead of assign.
template <class Model>
template <class Row, class Gap>
void sparse_bundle_adjuster5<Model>::visit_rows(std::size_t p, std::size_t first,
                                                std::size_t last, Row&& row, Gap&& gap) const {
  const std::size_t* camera_of = observation_camera_.data();
  std::size_t o = point_observations_[p];
  const std::size_t end = point_observations_[p + 1];
  if (!cameras_ascend_[p]) {
    gap(first, last);
    for (; o < end; ++o) {
      const std::size_t lo = std::max(first, block_offset_[camera_of[o]]);
      // Reading the offset of the next camera requires block_offset_ to have one entry more than
      // there are cameras.
      const std::size_t hi = std::min(last, block_offset_[camera_of[o] + 1]);
      if (lo < hi) row(o, lo, hi);
    }
    return;
  }
  // The first observation whose camera block ends after `first`.
  if (first < span_end_[p] && first >= span_begin_[p])
    o = static_cast<std::size_t>(std::lower_bound(camera_of + o, camera_of + end,
                                                  row_camera_[first - shared_count_]) -
                                 camera_of);
  // Consecutive cameras lay the couplings of consecutive rows end to end, so
  // the rows in range go as one piece from the observation holding the first.
  if (cameras_consecutive(p)) {
    // With a span of [12, 30) and a range of [18, 50), row gets [18, 30) and gap gets [30, 50).
    // The binary search has already moved o to the observation that holds row 18.
    const std::size_t lo = std::max(first, span_begin_[p]), hi = std::min(last, span_end_[p]);
    if (lo >= hi) {
      gap(first, last);
      return;
    }
    if (first < lo) gap(first, lo);
    row(o, lo, hi);
    if (hi < last) gap(hi, last);
    return;
  }
  // at is the first row not yet reported; whatever lies between it and the next piece is a gap.
  std::size_t at = first;
  for (; o < end && block_offset_[camera_of[o]] < last; ++o) {
    const std::size_t lo = std::max(first, block_offset_[camera_of[o]]);
    const std::size_t hi = std::min(last, block_offset_[camera_of[o] + 1]);
    // Skips blocks without unknowns and blocks that end before the range.
    if (lo >= hi) continue;
    if (at < lo) gap(at, lo);
    row(o, lo, hi);
    at = hi;
  }
  if (at < last) gap(at, last);
}

// Writes the point's rows of Y = Z V*^-1 for one tile, one column per point unknown with stride
// tile_rows. The full tile height is filled even where the tile ends early, so the buffer must
// have room for tile_rows rows in each column.
template <class Model>
void sparse_bundle_adjuster5<Model>::pack_tile_products(std::size_t p, std::size_t column,
                                                        std::size_t first, std::size_t last,
                                                        const double* inverse,
                                                        double* products) const {
  const std::size_t dim = point_unknowns(p);
  // Shifted back by first, so r below can be the row number in S: it lands at row r - first of
  // column + t.
  double* const out = products + column * tile_rows - first;
  const bool accumulate = !cameras_ascend_[p];  // a camera may come twice
  visit_rows(
      p, first, first + tile_rows,
      [&](std::size_t o, std::size_t lo, std::size_t hi) {
        const std::size_t c = observation_camera_[o];
        // Shifted in the same way, so w + 3 * r is the coupling of row r. This also holds when a
        // piece runs on over several consecutive cameras, whose couplings lie end to end.
        const double* w = w_camera_point_.data() + coupling_offset_[o] - 3 * block_offset_[c];
        for (std::size_t r = lo; r < hi; ++r) {
          double y[3];
          sba_detail::mul3(inverse, w + 3 * r, y);
          // A direction point has only two columns, so the third component of y is dropped.
          for (std::size_t t = 0; t < dim; ++t)
            out[t * tile_rows + r] = accumulate ? out[t * tile_rows + r] + y[t] : y[t];
        }
      },
      [&](std::size_t lo, std::size_t hi) {
        // The matrix product reads the tile without looking at the cameras, so rows the point does
        // not touch must be zero. It also gives the accumulating case its starting value.
        for (std::size_t t = 0; t < dim; ++t)
          std::fill(out + t * tile_rows + lo, out + t * tile_rows + hi, 0.0);
      });
  (void)last;
}

// The counterpart of pack_tile_products for Z itself: the couplings are copied without the
// inverse, over a window of several tiles, with the window height as stride.
template <class Model>
void sparse_bundle_adjuster5<Model>::pack_tile_couplings(std::size_t p, std::size_t column,
                                                         std::size_t first, std::size_t last,
                                                         double* couplings,
                                                         std::size_t stride) const {
  const std::size_t dim = point_unknowns(p);
  double* const out = couplings + column * stride - first;
  // To the end of the tile that holds the point's last row: the products
  // read whole tiles.
  const std::size_t reach = std::min(last, tile_end(tile_of(span_end_[p] - 1)));
  const bool accumulate = !cameras_ascend_[p];
  // Rows from reach to last are not written and may hold values of an earlier tile.
  // subtract_camera_terms leaves the point out of products for tiles beyond its span, so they are
  // not read.
  visit_rows(
      p, first, reach,
      [&](std::size_t o, std::size_t lo, std::size_t hi) {
        const std::size_t c = observation_camera_[o];
        const double* w = w_camera_point_.data() + coupling_offset_[o] - 3 * block_offset_[c];
        for (std::size_t t = 0; t < dim; ++t) {
          double* column_out = out + t * stride;
          if (accumulate)
            for (std::size_t r = lo; r < hi; ++r) column_out[r] += w[3 * r + t];
          else
            for (std::size_t r = lo; r < hi; ++r) column_out[r] = w[3 * r + t];
        }
      },
      [&](std::size_t lo, std::size_t hi) {
        for (std::size_t t = 0; t < dim; ++t)
          std::fill(out + t * stride + lo, out + t * stride + hi, 0.0);
      });
}

// Applies a product tile to the sparse S, touching only entries present in the pattern. The
// scratch tile is stored with j running fastest, so entry (i0 + 2, j0 + 5) sits at 2 * tile_rows +
// 5. In a diagonal tile the product is a full square, of which the pattern's upper triangle is
// taken.
template <class Model>
void sparse_bundle_adjuster5<Model>::subtract_scratch_tile(std::size_t i0, std::size_t i1,
                                                           std::size_t j0, std::size_t j1) {
  reduced_camera_system& system = current_->system;
  double* values = system.sparse_values();
  const int* start = system.pattern().column_start.data();
  const int* rows = system.pattern().row_index.data();
  const double* tile = tile_scratch_.data();
  for (std::size_t j = j0; j < j1; ++j) {
    // The binary search needs the row indices of each column in ascending order.
    const int* first = std::lower_bound(rows + start[j], rows + start[j + 1], static_cast<int>(i0));
    for (const int* r = first; r < rows + start[j + 1] && static_cast<std::size_t>(*r) < i1; ++r)
      values[r - rows] -= tile[(static_cast<std::size_t>(*r) - i0) * tile_rows + (j - j0)];
  }
}

// Handles the points listed for pair-by-pair treatment. The tile loop subtracts the points in
// tile_points_, so a point must not be in both lists or its term would be taken off twice.
template <class Model>
void sparse_bundle_adjuster5<Model>::subtract_paired_terms(const double* inverses, double* S) {
  for (const std::size_t p : paired_points_) {
    if (excluded[p]) continue;
    if constexpr (direction_unknowns > 0) {
      if (is_direction(p)) {
        // The dimension is a template argument, so the short inner sums have a fixed length.
        subtract_point_pairs<direction_unknowns>(p, inverses + 9 * p, S);
        continue;
      }
    }
    subtract_point_pairs<3>(p, inverses + 9 * p, S);
  }
}

// Subtracts one point's term for each pair of its cameras. A null S selects the sparse values of
// the current system; otherwise S is the dense row-major matrix.
template <class Model>
template <std::size_t Dim>
void sparse_bundle_adjuster5<Model>::subtract_point_pairs(std::size_t p, const double* inverse,
                                                          double* S) {
  const std::size_t ns = reduced_order_;
  const std::size_t first = point_observations_[p], end = point_observations_[p + 1];
  const auto dot = [](const double* y, const double* w) {
    double sum = y[0] * w[0];
    for (std::size_t t = 1; t < Dim; ++t) sum += y[t] * w[t];
    return sum;
  };
  if (cameras_consecutive(p)) {
    subtract_run_terms<Dim>(p, inverse, S);
    return;
  }
  // Y = Z V*^-1, three per camera row, in observation order.
  double* y = pair_products_.data();
  // Needs room for three doubles per camera row of the point, counting a camera once for each
  // observation.
  for (std::size_t o = first; o < end; ++o) {
    const std::size_t nc = block_length_[observation_camera_[o]];
    const double* w = w_camera_point_.data() + coupling_offset_[o];
    for (std::size_t a = 0; a < nc; ++a, y += 3) sba_detail::mul3(inverse, w + 3 * a, y);
  }
  // Block (c_k, c_l), c_k <= c_l, less Y_k W_l^T; a camera seen twice
  // takes every ordered pair of its observations in its diagonal block.
  double* const values = S ? nullptr : current_->system.sparse_values();
  const int* const start = S ? nullptr : current_->system.pattern().column_start.data();
  const double* yk = pair_products_.data();
  for (std::size_t k = first; k < end; ++k) {
    const std::size_t ck = observation_camera_[k], nk = block_length_[ck], bk = block_offset_[ck];
    for (std::size_t l = first; l < end && nk > 0; ++l) {
      const std::size_t cl = observation_camera_[l], nl = block_length_[cl], bl = block_offset_[cl];
      // A block below the diagonal is skipped because the same pair is met with the roles
      // exchanged.
      if (cl < ck || nl == 0) continue;
      const double* wl = w_camera_point_.data() + coupling_offset_[l];
      if (S != nullptr) {
        // For a diagonal block this also writes below the diagonal, which the mirror step of the
        // dense assembly later overwrites.
        for (std::size_t a = 0; a < nk; ++a) {
          double* row = S + (bk + a) * ns + bl;
          for (std::size_t b = 0; b < nl; ++b) row[b] -= dot(yk + 3 * a, wl + 3 * b);
        }
      } else {
        // Columns of c_l's block hold c_k's rows at one offset; a diagonal
        // block keeps its upper triangle.
        const std::size_t rows_before =
            sparse_position(bk, bl, ck, cl) - static_cast<std::size_t>(start[bl]);
        for (std::size_t b = 0; b < nl; ++b) {
          double* column = values + start[bl + b] + rows_before;
          // Column b of a diagonal block stores rows 0 to b: in a 3 by 3 block, column 1 takes two
          // entries.
          const std::size_t rows = ck == cl ? b + 1 : nk;
          for (std::size_t a = 0; a < rows; ++a) column[a] -= dot(yk + 3 * a, wl + 3 * b);
        }
      }
    }
    yk += 3 * nk;
  }
}

template <class Model>
template <std::size_t Dim>
void sparse_bundle_adjuster5<Model>::subtract_run_terms(std::size_t p, const double* inverse,
                                                        double* S) {
  // The cameras are consecutive, so the point's camera rows are the span
  // [begin, end) of S without a gap; Y and Z go by columns of the span.
  const std::size_t begin = span_begin_[p], rows = span_end_[p] - begin;
  // The buffer is split into y and z, each with room for three columns of the span, so it must
  // hold six doubles per row here.
  double* const y = pair_products_.data();
  double* const z = y + 3 * rows;
  for (std::size_t o = point_observations_[p]; o < point_observations_[p + 1]; ++o) {
    const std::size_t c = observation_camera_[o];
    const double* w = w_camera_point_.data() + coupling_offset_[o];
    for (std::size_t a = 0; a < block_length_[c]; ++a) {
      // Row within the span, which is how both column arrays are indexed.
      const std::size_t r = block_offset_[c] + a - begin;
      double v[3];
      sba_detail::mul3(inverse, w + 3 * a, v);
      for (std::size_t t = 0; t < Dim; ++t) {
        y[t * rows + r] = v[t];
        z[t * rows + r] = w[3 * a + t];
      }
    }
  }
  if (S != nullptr) {
    // Row i of the upper triangle, columns i .. end: S_ij -= Y_i . Z_j.
    const std::size_t ns = reduced_order_;
    for (std::size_t i = 0; i < rows; ++i) {
      double* row = S + (begin + i) * ns + begin;
      double yi[Dim];
      for (std::size_t t = 0; t < Dim; ++t) yi[t] = y[t * rows + i];
      for (std::size_t j = i; j < rows; ++j) {
        double sum = yi[0] * z[j];
        for (std::size_t t = 1; t < Dim; ++t) sum += yi[t] * z[t * rows + j];
        row[j] -= sum;
      }
    }
    return;
  }
  // Column j holds the rows of the point's first camera on, contiguous to j.
  double* const values = current_->system.sparse_values();
  const int* const start = current_->system.pattern().column_start.data();
  // lo is the camera that owns row begin. sparse_position locates that row in the first column of
  // camera c, and the same distance from the column start is used for the block's other columns.
  const std::size_t lo = observation_camera_[point_observations_[p]];
  for (std::size_t o = point_observations_[p]; o < point_observations_[p + 1]; ++o) {
    const std::size_t c = observation_camera_[o];
    if (block_length_[c] == 0) continue;
    const std::size_t bc = block_offset_[c];
    const std::size_t rows_before =
        sparse_position(begin, bc, lo, c) - static_cast<std::size_t>(start[bc]);
    for (std::size_t a = 0; a < block_length_[c]; ++a) {
      // With begin = 12, bc = 18 and a = 1, j is 7 and the loop below updates rows 12 to 19 of
      // column 19, diagonal included.
      const std::size_t j = bc + a - begin;
      double* column = values + start[bc + a] + rows_before;
      double zj[Dim];
      for (std::size_t t = 0; t < Dim; ++t) zj[t] = z[t * rows + j];
      for (std::size_t i = 0; i <= j; ++i) {
        double sum = y[i] * zj[0];
        for (std::size_t t = 1; t < Dim; ++t) sum += y[t * rows + i] * zj[t];
        column[i] -= sum;
      }
    }
  }
}

// Subtracts the camera-camera part of all active points. Paired points go first, one at a time.
// The others are gathered by row tile, their Y and Z packed side by side, and one matrix product
// per pair of tiles takes off the terms of many points together.
template <class Model>
void sparse_bundle_adjuster5<Model>::subtract_camera_terms(const double* inverses, double* S) {
  subtract_paired_terms(inverses, S);
  const std::size_t ns = reduced_order_;
  const int ldc = static_cast<int>(ns), ldy = static_cast<int>(tile_rows);
  const double minus_one = -1.0, one = 1.0;
  double* const products = tile_products_.data();
  double* const couplings = tile_couplings_.data();
  const std::size_t window_rows = std::min(window_tiles * tile_rows, ns - shared_count_);
  const int ldz = static_cast<int>(window_rows);
  for (std::size_t tile = 0; tile < tile_count(); ++tile) {
    // The active points touching the tile, the longest-reaching first, and
    // the first column of each (a direction point takes two).
    std::size_t count = 0;
    // Dropping excluded points keeps the order of tile_points_, and the shrinking prefixes below
    // depend on that order being by descending span end.
    for (std::size_t q = tile_points_offset_[tile]; q < tile_points_offset_[tile + 1]; ++q)
      if (!excluded[tile_points_[q]]) tile_active_[count++] = tile_points_[q];
    if (count == 0) continue;
    // The column offsets live in the same buffer behind the active points, so it must hold 2 *
    // count + 1 entries.
    std::size_t* const column = tile_active_.data() + count;
    column[0] = 0;
    // Points with 3, 2 and 3 unknowns get columns 0, 3 and 5, and the last offset, 8, is the total
    // width.
    for (std::size_t q = 0; q < count; ++q)
      column[q + 1] = column[q] + point_unknowns(tile_active_[q]);
    const std::size_t i0 = tile_begin(tile), i1 = tile_end(tile);
    // The products depend only on the row tile, so they are packed once and serve each window.
    for (std::size_t q = 0; q < count; ++q)
      pack_tile_products(tile_active_[q], column[q], i0, i1, inverses + 9 * tile_active_[q],
                         products);

    const int rows = static_cast<int>(i1 - i0);
    const std::size_t reach = span_end_[tile_active_[0]];
    std::size_t prefix = count;  // points reaching the current tile
    // Starting at the tile itself keeps to the upper triangle; nothing lies beyond the span end of
    // the longest-reaching point.
    for (std::size_t window = tile; window <= tile_of(reach - 1); window += window_tiles) {
      const std::size_t r0 = tile_begin(window);
      const std::size_t r1 = std::min(ns, r0 + window_rows);
      while (prefix > 0 && span_end_[tile_active_[prefix - 1]] <= r0) --prefix;
      for (std::size_t q = 0; q < prefix; ++q)
        pack_tile_couplings(tile_active_[q], column[q], r0, r1, couplings, window_rows);
      std::size_t reaching = prefix;
      for (std::size_t far = window; far < window + window_tiles && far < tile_count(); ++far) {
        const std::size_t j0 = tile_begin(far);
        while (reaching > 0 && span_end_[tile_active_[reaching - 1]] <= j0) --reaching;
        // Later tiles start further right, so once no point reaches, none will again.
        if (reaching == 0) break;
        // S[i0.., j0..] (row-major), seen column-major, less Z_far Y_tile^T;
        // for a sparse S the product goes to a scratch tile first and its
        // entries of the pattern are taken from S's values.
        const int far_rows = static_cast<int>(tile_end(far) - j0);
        // The points still reaching are the first ones, so their columns form a leading block. In
        // the example above, two reaching points give width 5.
        const int width = static_cast<int>(column[reaching]);
        if (S != nullptr) {
          // With leading dimension ns, a column to BLAS is a row of S; hence the far rows come
          // first in the product. A diagonal tile is written in full and its lower half is
          // replaced by the mirror.
          dgemm_("N", "T", &far_rows, &rows, &width, &minus_one, couplings + (j0 - r0), &ldz,
                 products, &ldy, &one, S + i0 * ns + j0, &ldc, 1, 1);
        } else {
          const double zero = 0.0;
          // A beta of zero overwrites the scratch tile, so it needs no clearing between uses.
          dgemm_("N", "T", &far_rows, &rows, &width, &one, couplings + (j0 - r0), &ldz,
                 products, &ldy, &zero, tile_scratch_.data(), &ldy, 1, 1);
          subtract_scratch_tile(i0, i1, j0, tile_end(far));
        }
      }
    }
  }
}

// Solves the current damped system for one right side b, laid out with the shared and camera
// unknowns first and the points at their compact offsets. The points are eliminated from b, the
// reduced system is solved, and each point follows by back-substitution. update_pinv_jtj_diag must
// have succeeded before.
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
    // The third entry stays zero for a direction point, so mul3 reads a defined value.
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
  // On this return x has not been written; a not_finite return further down can leave it partly
  // filled.
  if (status != reduced_camera_system::solve_status::ok) return status;
  std::copy(r, r + ns, x);

  // Each point is V*^-1 (b_p - Z^T x), with x the shared and camera solution just found. The
  // points no longer depend on each other, so their order does not matter.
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
      // Tested before storing, so a point value that overflowed is reported instead of entering x.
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

// Wraps Xinv_b for callers that look at error_flag: any status other than ok sets it, but only a
// failed SVD is logged. The contents of out are not to be used then.
template <class Model>
void sparse_bundle_adjuster5<Model>::pinv_jtj_x(const double* b, double* out) {
  const auto status = Xinv_b(b, out);
  if (status == reduced_camera_system::solve_status::ok) return;
  if (status == reduced_camera_system::solve_status::svd_failed)
    log_printf("sparse_bundle_adjuster5::Xinv_b(): LAPACK call (d/s)gelss failed\n");
  error_flag = true;
}

// Only the reduced system is examined. The active point blocks have already been inverted by then,
// so a missing rank can only show up in S.
template <class Model>
bool sparse_bundle_adjuster5<Model>::j_fullrank() const {
  return current_->system.rank() == static_cast<std::int64_t>(reduced_order_);
}

// Computes b^T x, with x the solution of the current system for b, kept in the scratch vector
// quadratic_. The 0.0 returned on failure is also a possible result, for b = 0 for instance, so
// callers must tell the two apart by error_flag.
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
