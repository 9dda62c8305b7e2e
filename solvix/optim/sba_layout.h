// Member definitions of sparse_bundle_adjuster5: the layout of the unknowns
// and the observations, set up once; the active points after exclusions;
// packing between the full and the engine's compact unknowns; and the step
// update x (+) dx.
#pragma once

#include <algorithm>
#include <stdexcept>

#include "solvix/math/camera_model.h"
#include "solvix/optim/sparse_bundle_adjuster5.h"

namespace solvix::optim {

// Lays out unknowns and observations and sizes the work arrays from that layout. Camera sizes come
// first because the offsets depend on them; recount_observations() comes last because it reads the
// point ranges, the camera indices and the exclusion marks. Bad input throws, in some cases after
// members have already been overwritten, so the object is usable only after a normal return.
template <class Model>
void sparse_bundle_adjuster5<Model>::setup(const sba_point_group& free_points,
                                           const sba_point_group& fixed_points,
                                           const sba_point_group& free_directions,
                                           const sba_point_group& fixed_directions,
                                           const shared_state& shared,
                                           const camera* camera_records,
                                           std::size_t camera_count) {
  if (direction_unknowns == 0 && (free_directions.count != 0 || fixed_directions.count != 0))
    throw std::invalid_argument("sparse_bundle_adjuster5::setup(): direction points are not supported");
  if (!traits::has_points && (free_points.count != 0 || fixed_points.count != 0))
    throw std::invalid_argument(
        "sparse_bundle_adjuster5::setup(): point categories 3 and 4 are not supported");
  intrinsics = shared;
  statistics = {};
  cameras.assign(camera_records, camera_records + camera_count);
  shared_count_ = traits::shared_size(shared);
  const std::size_t s = shared_count_;

  block_length_.assign(camera_count, 0);
  // The shared unknowns take the first s places and the cameras follow in order. With s = 3 and
  // blocks of 6, 0 and 6, the offsets are 3, 9, 9, 15 and the diagonal offsets 0, 36, 36, 72. A
  // camera without unknowns has an empty range.
  block_offset_.assign(camera_count + 1, s);
  diagonal_offset_.assign(camera_count + 1, 0);
  for (std::size_t c = 0; c < camera_count; ++c) {
    block_length_[c] = Model::block_size(cameras[c]);
    block_offset_[c + 1] = block_offset_[c] + block_length_[c];
    diagonal_offset_[c + 1] = diagonal_offset_[c] + block_length_[c] * block_length_[c];
  }
  reduced_order_ = block_offset_[camera_count];
  const std::size_t ns = reduced_order_;
  if (traits::needs_camera_unknowns && ns == 0)
    throw std::runtime_error("sparse_bundle_adjuster5::setup(): LAPACK call (d/s)gelss failed");

  free_points_ = free_points.count;
  free_directions_ = free_directions.count;
  fixed_points_ = fixed_points.count;
  fixed_directions_ = fixed_directions.count;
  const std::size_t nfree = free_count();
  const std::size_t total_points = nfree + fixed_points_ + fixed_directions_;
  // Storage order of the groups, and the kind order they are visited in.
  const sba_point_group* stored[4] = {&free_points, &free_directions, &fixed_points,
                                      &fixed_directions};
  // The offsets of an empty group are not read, so they may be null.
  auto observations_of = [](const sba_point_group& g) {
    return g.count ? g.offsets[g.count] : std::size_t{0};
  };
  const std::size_t free_obs = observations_of(free_points) + observations_of(free_directions);
  const std::size_t total_obs =
      free_obs + observations_of(fixed_points) + observations_of(fixed_directions);

  // Points are stored with the free groups first but visited by kind. With two free points, one
  // free direction, one fixed point and one fixed direction, the indices are 0 and 1, 2, 3, 4, and
  // the visiting order is 0, 1, 3, 2, 4. This order also fixes the order of the residuals.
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
  // Three values per fixed point, then two per fixed direction: two of each give offsets 0, 3, 6,
  // 8.
  fixed_offset_.assign(fixed_points_ + fixed_directions_, 0);
  for (std::size_t p = 0; p < fixed_offset_.size(); ++p)
    fixed_offset_[p] = p < fixed_points_ ? 3 * p : 3 * fixed_points_ + 2 * (p - fixed_points_);
  compact_offset_.assign(nfree, 0);
  excluded.assign(nfree, 0);
  bad.assign(nfree, 0);

  if (s) traits::pack_shared(shared, parameters.data());
  for (std::size_t c = 0; c < camera_count; ++c)
    Model::pack_camera(cameras[c], parameters.data() + block_offset_[c]);

  // k numbers the observations across all groups and first is the index of the group's first
  // point. As the free groups are stored first, their observations take the indices below
  // free_obs, which the arrays sized by free_obs rely on.
  std::size_t k = 0, first = 0;
  for (int g = 0; g < 4; ++g) {
    const sba_point_group& group = *stored[g];
    for (std::size_t p = 0; p < group.count; ++p) {
      const std::size_t at = first + p;
      // Stored values: 3 per 3D point, 2 per direction point in the model's
      // order for its unknowns; a model with more unknowns per direction
      // starts the rest at 0.
      double* out = at < nfree ? parameters.data() + parameter_offset(at)
                               : fixed_coordinates_.data() + fixed_offset_[at - nfree];
      if (is_direction(at)) {
        traits::pack_direction(group.coordinates + 2 * p, out);
      } else {
        for (std::size_t i = 0; i < 3; ++i) out[i] = group.coordinates[3 * p + i];
      }
      for (std::size_t o = group.offsets[p]; o < group.offsets[p + 1]; ++o, ++k) {
        // Checked before the index is stored, since it is later used unchecked to address the
        // camera arrays.
        if (group.cameras[o] >= camera_count)
          throw std::invalid_argument("sparse_bundle_adjuster5::setup(): camera index out of range");
        observation_camera_[k] = group.cameras[o];
        observed_[2 * k] = group.observations[2 * o];
        observed_[2 * k + 1] = group.observations[2 * o + 1];
        // Without a weight array every observation of the group counts with weight 1.
        weight_[k] = group.weights ? group.weights[o] : 1.0;
      }
      // The end of this point's range is the start of the next one; a point without observations
      // gets an empty range.
      point_observations_[at + 1] = k;
    }
    first += group.count;
  }

  camera_rows_offset_.assign(total_obs + 1, 0);
  coupling_offset_.assign(free_obs + 1, 0);
  for (std::size_t o = 0; o < total_obs; ++o) {
    const std::size_t nc = block_length_[observation_camera_[o]];
    // Two residual rows of nc columns per observation. The coupling below has three rows of nc,
    // for free points only.
    camera_rows_offset_[o + 1] = camera_rows_offset_[o] + 2 * nc;
    if (o < free_obs) coupling_offset_[o + 1] = coupling_offset_[o] + 3 * nc;
  }
  // The camera columns of S from a free point's first camera to its last.
  span_begin_.assign(nfree, 0);
  span_end_.assign(nfree, 0);
  for (std::size_t p = 0; p < nfree; ++p) {
    // Without observations lo stays at camera_count, above hi, and the span keeps its empty value
    // 0, 0. It also stays empty if none of the cameras from lo to hi has unknowns.
    std::size_t lo = camera_count, hi = 0;
    for (std::size_t o = point_observations_[p]; o < point_observations_[p + 1]; ++o) {
      lo = std::min(lo, observation_camera_[o]);
      hi = std::max(hi, observation_camera_[o]);
    }
    if (lo <= hi && block_offset_[lo] < block_offset_[hi + 1]) {
      span_begin_[p] = block_offset_[lo];
      span_end_[p] = block_offset_[hi + 1];
    }
  }
  // Strictly ascending is required: a camera that sees the same point twice in a row clears the
  // mark as well.
  cameras_ascend_.assign(nfree, 1);
  for (std::size_t p = 0; p < nfree; ++p)
    for (std::size_t o = point_observations_[p] + 1; o < point_observations_[p + 1]; ++o)
      if (observation_camera_[o] <= observation_camera_[o - 1]) cameras_ascend_[p] = 0;
  // Maps a camera row of the reduced system, counted after the shared ones, back to its camera.
  // Cameras without unknowns do not appear.
  row_camera_.assign(ns - s, 0);
  for (std::size_t c = 0; c < camera_count; ++c)
    for (std::size_t r = block_offset_[c]; r < block_offset_[c + 1]; ++r) row_camera_[r - s] = c;
  // A point whose camera rows are few against a tile takes the pairs of its
  // observations one by one: in a tile product it would multiply mostly
  // zeros. Within one tile the cost is weighed against its own rows.
  paired_points_.clear();
  tiled_point_.assign(nfree, 0);
  std::size_t paired_rows = 0;
  const std::size_t extent = std::min(tile_rows, ns - s);
  const double pair_cost = pair_cost_factor();
  for (std::size_t p = 0; p < nfree; ++p) {
    // A point that touches no camera unknown is put in neither group.
    if (span_begin_[p] >= span_end_[p]) continue;
    const double rows = static_cast<double>(span_end_[p] - span_begin_[p]);
    const double tiles_spanned =
        static_cast<double>(tile_of(span_end_[p] - 1) - tile_of(span_begin_[p]) + 1);
    const double tile_area = static_cast<double>(extent * extent);
    // Half the squared span, times the pair cost, is compared with the area of the tile pairs
    // touched. For a span of 12 rows inside one tile of extent 64, that is 72 times the factor
    // against 4096. A span over two tiles raises the right side to 12288.
    if (pair_cost * 0.5 * rows * rows <
        0.5 * tiles_spanned * (tiles_spanned + 1.0) * tile_area) {
      paired_points_.push_back(p);
      std::size_t point_rows = 0;
      for (std::size_t o = point_observations_[p]; o < point_observations_[p + 1]; ++o)
        point_rows += block_length_[observation_camera_[o]];
      // Both measures are needed: repeated cameras can make the sum over observations larger than
      // the span, and gaps between cameras can make it smaller.
      paired_rows = std::max({paired_rows, point_rows, span_end_[p] - span_begin_[p]});
    } else {
      tiled_point_[p] = 1;
    }
  }
  pair_products_.assign(6 * paired_rows, 0.0);
  // The tiled points touching each tile of the assembly, the longest-reaching first.
  const std::size_t tiles = tile_count();
  // Counts are gathered one place ahead, so that the running sum turns them into start offsets:
  // counts 2, 0, 3 become 0, 2, 2, 5. A point is counted once in every tile its span touches.
  tile_points_offset_.assign(tiles + 1, 0);
  for (std::size_t p = 0; p < nfree; ++p)
    if (tiled_point_[p])
      for (std::size_t t = tile_of(span_begin_[p]); t <= tile_of(span_end_[p] - 1); ++t)
        ++tile_points_offset_[t + 1];
  for (std::size_t t = 0; t < tiles; ++t) tile_points_offset_[t + 1] += tile_points_offset_[t];
  tile_points_.assign(tile_points_offset_[tiles], 0);
  {
    // A write position per tile, kept apart so that the offsets themselves stay unchanged.
    std::vector<std::size_t> fill(tile_points_offset_.begin(), tile_points_offset_.end() - 1);
    for (std::size_t p = 0; p < nfree; ++p)
      if (tiled_point_[p])
        for (std::size_t t = tile_of(span_begin_[p]); t <= tile_of(span_end_[p] - 1); ++t)
          tile_points_[fill[t]++] = p;
  }
  std::size_t widest_tile = 0, columns = 0;
  for (std::size_t t = 0; t < tiles; ++t) {
    const auto tile_begin = tile_points_.begin() + static_cast<std::ptrdiff_t>(tile_points_offset_[t]);
    const auto tile_end = tile_points_.begin() + static_cast<std::ptrdiff_t>(tile_points_offset_[t + 1]);
    // With the furthest ends in front, the points that reach any given later row form a prefix of
    // the tile's list. Ties keep their index order.
    std::stable_sort(tile_begin, tile_end, [&](std::size_t a, std::size_t b) { return span_end_[a] > span_end_[b]; });
    std::size_t width = 0;
    // Width is counted in point unknowns, not points, because a direction may have fewer than
    // three. The buffers below are sized for the widest tile.
    for (auto it = tile_begin; it != tile_end; ++it) width += point_unknowns(*it);
    columns = std::max(columns, width);
    widest_tile = std::max(widest_tile, tile_points_offset_[t + 1] - tile_points_offset_[t]);
  }
  tile_active_.assign(2 * widest_tile + 1, 0);
  tile_products_.assign(tile_rows * columns, 0.0);
  tile_couplings_.assign(std::min(window_tiles * tile_rows, ns - s) * columns, 0.0);

  shared_rows_.assign(2 * s * total_obs, 0.0);
  camera_rows_.assign(camera_rows_offset_[total_obs], 0.0);
  point_rows_.assign(6 * free_obs, 0.0);
  h_shared_.assign(s * s, 0.0);
  w_shared_camera_.assign(s * (ns - s), 0.0);
  h_camera_.assign(diagonal_offset_[camera_count], 0.0);
  // Every free point has three columns here and a 3 by 3 block in v_point_, even with only two
  // unknowns, so that storage can be addressed by point index alone.
  w_shared_point_.assign(3 * s * nfree, 0.0);
  w_camera_point_.assign(coupling_offset_[free_obs], 0.0);
  v_point_.assign(9 * nfree, 0.0);

  solver_work_.allocate(static_cast<int>(ns));
  for (damped_system& d : damped_) {
    d.point_inverses.assign(9 * nfree, 0.0);
    d.jacobian = 0;
  }
  prepare_reduced_systems();
  reduced_rhs_.assign(ns, 0.0);
  quadratic_.assign(parameters.size(), 0.0);
  std::size_t widest_block = 0;
  for (std::size_t len : block_length_) widest_block = std::max(widest_block, len);
  // Scratch for difference_jacobian, which puts either the shared values or one camera block in
  // it, hence the larger of the two sizes.
  difference_block_.assign(std::max(widest_block, s), 0.0);
  difference_step_.assign(std::max(widest_block, s), 0.0);
  // Sized for all points and observations. Exclusions only shrink the part in use, so a restart
  // needs no new allocation.
  x_.assign(parameters.size(), 0.0);
  fvec_.assign(2 * total_obs, 0.0);

  null_offsets_.clear();
  if constexpr (traits::scale_free_cameras) {
    std::size_t length = 0;
    for (std::size_t c = 0; c < camera_count; ++c) {
      if (block_length_[c] == 0) continue;
      // The null basis has a single block length, so all cameras with unknowns must have equally
      // long blocks. Cameras without unknowns are passed over.
      if (length != 0 && block_length_[c] != length)
        throw std::invalid_argument("sparse_bundle_adjuster5::setup(): camera blocks differ in size");
      length = block_length_[c];
      null_offsets_.push_back(block_offset_[c]);
    }
    null_values_.assign(length * null_offsets_.size(), 0.0);
    // Keeps raw pointers into the two vectors, which must not be resized after this.
    null_basis_ = {null_values_.data(), null_offsets_.data(), null_offsets_.size(), length};
  }

  for (auto& counts : counts_) counts.assign(camera_count, 0);
  recount_observations();
}

// Rebuilds the observation counts and compact offsets from the exclusion marks. It starts from
// zero each time, so it can be called after any number of changes to excluded.
template <class Model>
void sparse_bundle_adjuster5<Model>::recount_observations() {
  for (auto& counts : counts_) std::fill(counts.begin(), counts.end(), 0);
  const std::size_t nfree = free_count();
  for (std::size_t p = 0; p < point_observations_.size() - 1; ++p) {
    if (p < nfree && excluded[p]) continue;
    // Kinds are 0 free point, 1 fixed point, 2 free direction, 3 fixed direction, the order of
    // visit_ and not the storage order.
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
    // An excluded point gets the offset of the next active one. With a reduced order of 15 and
    // three 3D points, the second excluded, the offsets are 15, 18, 18. Readers must therefore
    // test excluded before using an offset.
    compact_offset_[p] = at;
    if (excluded[p]) continue;
    at += point_unknowns(p);
    ++(is_direction(p) ? active_directions_ : active_points_);
  }
}

// Repeated calls for one point do nothing. A new exclusion shifts the offsets of later points, so
// an x packed earlier no longer fits the layout.
template <class Model>
void sparse_bundle_adjuster5<Model>::exclude(std::size_t p) {
  if (excluded[p]) return;
  excluded[p] = 1;
  recount_observations();
}

// Gathers the full parameters into the engine's compact x: the shared and camera unknowns
// unchanged, then the active points without gaps.
template <class Model>
void sparse_bundle_adjuster5<Model>::pack_active(double* x) const {
  std::copy(parameters.begin(), parameters.begin() + reduced_order_, x);
  for (std::size_t p = 0; p < free_count(); ++p) {
    if (excluded[p]) continue;
    const double* in = parameters.data() + parameter_offset(p);
    std::copy(in, in + point_unknowns(p), x + compact_offset_[p]);
  }
}

// Inverse of pack_active. An excluded point is not in x and keeps its last values in parameters.
// The cameras are not touched; that takes unpack_cameras.
template <class Model>
void sparse_bundle_adjuster5<Model>::unpack_active(const double* x) {
  std::copy(x, x + reduced_order_, parameters.begin());
  for (std::size_t p = 0; p < free_count(); ++p) {
    if (excluded[p]) continue;
    const double* in = x + compact_offset_[p];
    std::copy(in, in + point_unknowns(p), parameters.begin() + parameter_offset(p));
  }
}

// The shared intrinsics are set first because every camera is then unpacked with them. x may be
// compact or full, as both begin with the same shared and camera unknowns.
template <class Model>
void sparse_bundle_adjuster5<Model>::unpack_cameras(const double* x) {
  traits::unpack_shared(intrinsics, x);
  for (std::size_t c = 0; c < cameras.size(); ++c)
    Model::unpack_camera(cameras[c], traits::for_cameras(intrinsics), x + block_offset_[c]);
}

// Forms x (+) step in the compact layout. Shared values and 3D points are plain sums, while
// cameras and directions go through the model's own update, which need not be a sum.
template <class Model>
void sparse_bundle_adjuster5<Model>::update_unknown(const double* x, const double* step,
                                                    double* out) const {
  for (std::size_t i = 0; i < shared_count_; ++i) out[i] = x[i] + step[i];
  for (std::size_t c = 0; c < cameras.size(); ++c) {
    const std::size_t b = block_offset_[c];
    if (block_length_[c]) Model::update_camera(cameras[c], x + b, step + b, out + b);
  }
  for (std::size_t p = 0; p < free_count(); ++p) {
    if (excluded[p]) continue;
    const std::size_t at = compact_offset_[p];
    if (is_direction(p)) {
      traits::update_direction(x + at, step + at, out + at);
    } else {
      for (std::size_t i = at; i < at + 3; ++i) out[i] = x[i] + step[i];
    }
  }
}

// Reads parameters, so it gives the state of the last unpack_active, or the input before any run.
// p must be a free point, since fixed ones are kept in fixed_coordinates_; an excluded point gives
// the values it had when it was left out.
template <class Model>
void sparse_bundle_adjuster5<Model>::stored_point(std::size_t p, double* out) const {
  const double* in = parameters.data() + parameter_offset(p);
  if (is_direction(p)) {
    traits::unpack_direction(in, out);
  } else {
    std::copy(in, in + 3, out);
  }
}

}  // namespace solvix::optim
