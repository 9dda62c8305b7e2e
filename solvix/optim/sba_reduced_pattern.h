// Member definitions of sparse_bundle_adjuster5: the pattern of the reduced
// camera system, the choice between dense and sparse storage, and the
// assembly of a sparse S.
//
// Two cameras are coupled in S when they see a common free point; the
// shared block couples to every camera. Where most camera pairs are coupled
// S is dense and factored densely. Otherwise the pattern is ordered and
// analysed, and the sparse factor is chosen when its flops stay below
// sparse_flop_share of the dense factor's n^3 / 3. Measured on one step of
// 1,000 cameras (order 7,000): at a flop share of 0.09 the sparse step took
// 0.18 of the dense one's time, at 0.20 0.44, at 0.63 0.89; the supernodal
// factor pays for its symbolic steps and scattered assembly, so the rule
// keeps a margin.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "solvix/optim/sba_point_blocks.h"
#include "solvix/optim/sparse_bundle_adjuster5.h"

namespace solvix::optim {

namespace sba_detail {
// Above this share of coupled camera pairs the pattern is not analysed.
inline constexpr double dense_pattern_share = 0.5;
inline constexpr double sparse_flop_share = 0.5;
}  // namespace sba_detail

template <class Model>
void sparse_bundle_adjuster5<Model>::prepare_reduced_systems() {
  const std::size_t s = shared_count_, ns = reduced_order_;
  const std::size_t ncam = cameras.size();
  const int order = static_cast<int>(ns);
  const auto dense = [&] {
    for (damped_system& d : damped_) d.system.allocate(order);
    neighbour_offset_.clear();
    neighbour_camera_.clear();
    neighbour_rows_.clear();
    tile_scratch_.clear();
  };
  if (storage == reduced_storage::dense || ns == 0) return dense();

  // Coupled pairs c <= c' as bits, row c' holding its c.
  const std::size_t words = (ncam + 63) / 64;
  std::vector<std::uint64_t> coupled(ncam * words, 0);
  for (std::size_t p = 0; p < free_count(); ++p) {
    const std::size_t first = point_observations_[p], end = point_observations_[p + 1];
    if (first == end) continue;
    const std::size_t lo = observation_camera_[first], hi = observation_camera_[end - 1];
    if (cameras_consecutive(p)) {
      // A run of consecutive cameras: row c' takes the bits lo .. c', a word at a time.
      for (std::size_t cl = lo; cl <= hi; ++cl) {
        std::uint64_t* row = coupled.data() + cl * words;
        for (std::size_t w = lo / 64; w <= cl / 64; ++w) {
          const std::size_t from = std::max(lo, 64 * w) - 64 * w, to = std::min(cl, 64 * w + 63) - 64 * w;
          row[w] |= (~std::uint64_t{0} >> (63 - to)) & (~std::uint64_t{0} << from);
        }
      }
      continue;
    }
    for (std::size_t k = first; k < end; ++k) {
      const std::size_t ck = observation_camera_[k];
      for (std::size_t l = first; l < end; ++l) {
        const std::size_t cl = observation_camera_[l];
        if (ck <= cl) coupled[cl * words + ck / 64] |= std::uint64_t{1} << (ck % 64);
      }
    }
  }
  for (std::size_t c = 0; c < ncam; ++c) coupled[c * words + c / 64] |= std::uint64_t{1} << (c % 64);
  std::size_t pairs = 0, live = 0;
  for (std::size_t c = 0; c < ncam; ++c) {
    if (block_length_[c] == 0) continue;
    ++live;
    for (std::size_t b = 0; b <= c; ++b)
      pairs += block_length_[b] > 0 && ((coupled[c * words + b / 64] >> (b % 64)) & 1u);
  }
  if (storage == reduced_storage::automatic &&
      static_cast<double>(pairs) > sba_detail::dense_pattern_share * 0.5 *
                                       static_cast<double>(live * (live + 1)))
    return dense();

  // By camera c', its coupled cameras c <= c' and the rows before each in
  // a column of c': the shared rows first, then the blocks in camera order.
  neighbour_offset_.assign(ncam + 1, 0);
  neighbour_camera_.clear();
  neighbour_rows_.clear();
  for (std::size_t c = 0; c < ncam; ++c) {
    std::size_t rows = s;
    for (std::size_t b = 0; b <= c; ++b) {
      if (block_length_[b] == 0 || !((coupled[c * words + b / 64] >> (b % 64)) & 1u)) continue;
      neighbour_camera_.push_back(b);
      neighbour_rows_.push_back(rows);
      rows += block_length_[b];
    }
    neighbour_offset_[c + 1] = neighbour_camera_.size();
  }
  reduced_pattern pattern;
  pattern.column_start.assign(ns + 1, 0);
  for (std::size_t j = 0; j < s; ++j) {
    for (std::size_t i = 0; i <= j; ++i) pattern.row_index.push_back(static_cast<int>(i));
    pattern.column_start[j + 1] = static_cast<int>(pattern.row_index.size());
  }
  for (std::size_t c = 0; c < ncam; ++c)
    for (std::size_t a = 0; a < block_length_[c]; ++a) {
      const std::size_t j = block_offset_[c] + a;
      for (std::size_t i = 0; i < s; ++i) pattern.row_index.push_back(static_cast<int>(i));
      for (std::size_t q = neighbour_offset_[c]; q < neighbour_offset_[c + 1]; ++q) {
        const std::size_t b = neighbour_camera_[q];
        const std::size_t last = b == c ? j + 1 : block_offset_[b + 1];
        for (std::size_t i = block_offset_[b]; i < last; ++i)
          pattern.row_index.push_back(static_cast<int>(i));
      }
      pattern.column_start[j + 1] = static_cast<int>(pattern.row_index.size());
    }

  damped_[0].system.allocate_sparse(order, pattern);
  const double dense_flops = static_cast<double>(ns) * static_cast<double>(ns) *
                             static_cast<double>(ns) / 3.0;
  if (storage == reduced_storage::automatic &&
      damped_[0].system.sparse_factor_flops() > sba_detail::sparse_flop_share * dense_flops)
    return dense();
  damped_[1].system.allocate_sparse(order, pattern);
  if (!tile_points_.empty()) tile_scratch_.assign(tile_rows * tile_rows, 0.0);
}

template <class Model>
std::size_t sparse_bundle_adjuster5<Model>::sparse_position(std::size_t i, std::size_t j,
                                                            std::size_t row_camera,
                                                            std::size_t column_camera) const {
  const auto first = neighbour_camera_.begin() + static_cast<std::ptrdiff_t>(neighbour_offset_[column_camera]);
  const auto last = neighbour_camera_.begin() + static_cast<std::ptrdiff_t>(neighbour_offset_[column_camera + 1]);
  const std::size_t q = static_cast<std::size_t>(std::lower_bound(first, last, row_camera) -
                                                 neighbour_camera_.begin());
  return static_cast<std::size_t>(current_->system.pattern().column_start[j]) +
         neighbour_rows_[q] + (i - block_offset_[row_camera]);
}

template <class Model>
void sparse_bundle_adjuster5<Model>::assemble_sparse_reduced_system(const double* d) {
  const std::size_t s = shared_count_;
  const std::size_t ns = reduced_order_;
  damped_system& sys = *current_;
  double* values = sys.system.sparse_values();
  const int* start = sys.system.pattern().column_start.data();
  std::fill(values, values + start[ns], 0.0);
  // Shared rows lead every column.
  for (std::size_t j = 0; j < s; ++j)
    for (std::size_t i = 0; i <= j; ++i) values[start[j] + i] = h_shared_[i * s + j];
  for (std::size_t c = 0; c < cameras.size(); ++c) {
    const std::size_t nc = block_length_[c], b = block_offset_[c];
    const double* wsc = w_shared_camera_.data() + s * (b - s);
    const double* hc = h_camera_.data() + diagonal_offset_[c];
    for (std::size_t a = 0; a < nc; ++a) {
      for (std::size_t i = 0; i < s; ++i) values[start[b + a] + i] = wsc[i * nc + a];
      double* diagonal_block = values + sparse_position(b, b + a, c, c);
      for (std::size_t i = 0; i <= a; ++i) diagonal_block[i] = hc[i * nc + a];
    }
  }

  for (std::size_t p = 0; p < free_count(); ++p) {
    if (excluded[p]) continue;
    const double* vi = sys.point_inverses.data() + 9 * p;
    if (s) {
      const double* wsp = w_shared_point_.data() + 3 * s * p;
      for (std::size_t i = 0; i < s; ++i) {
        double y[3];
        sba_detail::mul3(vi, wsp + 3 * i, y);
        for (std::size_t j = i; j < s; ++j)
          values[start[j] + i] -= y[0] * wsp[3 * j] + y[1] * wsp[3 * j + 1] + y[2] * wsp[3 * j + 2];
        for (std::size_t o = point_observations_[p]; o < point_observations_[p + 1]; ++o) {
          const std::size_t c = observation_camera_[o];
          const double* w = w_camera_point_.data() + coupling_offset_[o];
          for (std::size_t a = 0; a < block_length_[c]; ++a)
            values[start[block_offset_[c] + a] + i] -=
                y[0] * w[3 * a] + y[1] * w[3 * a + 1] + y[2] * w[3 * a + 2];
        }
      }
    }
  }
  // The camera terms by the dense tiles, each taken into the pattern.
  subtract_camera_terms(sys.point_inverses.data(), nullptr);
  for (std::size_t j = 0; j < ns; ++j) values[start[j + 1] - 1] += d[j];
}

}  // namespace solvix::optim
