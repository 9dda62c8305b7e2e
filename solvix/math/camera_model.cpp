#include "solvix/math/camera_model.h"

#include <initializer_list>

namespace solvix {
namespace {

enum class place : std::uint8_t { own, shared, fixed };

struct model_terms {
  place focal;
  place principal_point;
  std::uint8_t extra_own;
  std::uint8_t extra_shared;
};

// Ids 0 to 33 by k = id / 2; the focal term is two values (focal and aspect)
// for even ids and one for odd ids.
constexpr model_terms count_only_models[17] = {
    {place::own, place::own, 0, 0},       {place::own, place::shared, 0, 0},
    {place::shared, place::shared, 0, 0}, {place::own, place::fixed, 0, 0},
    {place::shared, place::fixed, 0, 0},  {place::own, place::own, 2, 0},
    {place::own, place::shared, 2, 0},    {place::shared, place::shared, 0, 1},
    {place::shared, place::shared, 0, 2}, {place::shared, place::shared, 0, 3},
    {place::own, place::fixed, 2, 0},     {place::shared, place::fixed, 0, 3},
    {place::shared, place::fixed, 0, 2},  {place::shared, place::fixed, 0, 1},
    {place::own, place::fixed, 0, 2},     {place::own, place::own, 0, 2},
    {place::shared, place::shared, 0, 5},
};

struct counts {
  std::size_t own, shared;
};

counts model_counts(std::uint32_t id) {
  switch (id) {
    case 34: return {2, 0};
    case 35: return {0, 2};
    case 36: return {4, 0};
    case 37: return {0, 4};
    case 38: return {1, 1};
    case 39: return {0, 0};
    default: break;
  }
  if (id > 33) return {0, 0};
  const model_terms& m = count_only_models[id / 2];
  const std::size_t focal = (id & 1u) ? 1 : 2;
  counts c{m.extra_own, m.extra_shared};
  (m.focal == place::own ? c.own : c.shared) += focal;
  if (m.principal_point != place::fixed) (m.principal_point == place::own ? c.own : c.shared) += 2;
  return c;
}

}  // namespace

std::size_t camera_model_unknown_count(std::uint32_t id) { return model_counts(id).own; }

std::size_t camera_model_parameter_count(std::uint32_t id) { return model_counts(id).shared; }

double* pack_intrinsics(const camera_intrinsics& k, std::uint32_t id, double* out) {
  switch (id) {
    case 3: *out++ = k.cx; *out++ = k.cy; break;
    case 5: *out++ = k.focal; *out++ = k.cx; *out++ = k.cy; break;
    case 9: *out++ = k.focal; break;
    case 35: *out++ = k.focal; *out++ = k.aspect; break;
    case 37: *out++ = k.focal; *out++ = k.cx; *out++ = k.cy; *out++ = k.aspect; break;
    case 38: *out++ = k.aspect; break;
    default: break;
  }
  return out;
}

double* pack_own_intrinsics(const camera_intrinsics& k, std::uint32_t id, double* out) {
  switch (id) {
    case 1: *out++ = k.focal; *out++ = k.cx; *out++ = k.cy; break;
    case 3:
    case 7:
    case 38: *out++ = k.focal; break;
    case 34: *out++ = k.focal; *out++ = k.aspect; break;
    case 36: *out++ = k.focal; *out++ = k.cx; *out++ = k.cy; *out++ = k.aspect; break;
    default: break;
  }
  return out;
}

const double* unpack_intrinsics(const double* in, std::uint32_t id, camera_intrinsics& k) {
  switch (id) {
    case 3: k.cx = *in++; k.cy = *in++; break;
    case 5: k.focal = *in++; k.cx = *in++; k.cy = *in++; break;
    case 9: k.focal = *in++; break;
    case 35: k.focal = *in++; k.aspect = *in++; break;
    case 37: k.focal = *in++; k.cx = *in++; k.cy = *in++; k.aspect = *in++; break;
    case 38: k.aspect = *in++; break;
    default: break;
  }
  return in;
}

const double* unpack_intrinsics_or_fixed(const camera_intrinsics& shared, const double* block,
                                         std::uint32_t id, camera_intrinsics& k) {
  switch (id) {
    case 1: k.focal = *block++; k.cx = *block++; k.cy = *block++; break;
    case 3: k.focal = *block++; k.cx = shared.cx; k.cy = shared.cy; break;
    case 5: k.focal = shared.focal; k.cx = shared.cx; k.cy = shared.cy; break;
    case 7: k.focal = *block++; break;
    case 9: k.focal = shared.focal; break;
    case 34: k.focal = *block++; k.aspect = *block++; break;
    case 35: k.focal = shared.focal; k.aspect = shared.aspect; break;
    case 36: k.focal = *block++; k.cx = *block++; k.cy = *block++; k.aspect = *block++; break;
    case 37: k = shared; break;
    case 38: k.focal = *block++; k.aspect = shared.aspect; break;
    default: break;
  }
  return block;
}

namespace {

// Writes the u row and the v row through the view and leaves it on the v row.
void put_rows(math::block_view& view, std::initializer_list<double> u,
              std::initializer_list<double> v) {
  double* row = view.row;
  for (const double value : u) *row++ = value;
  view.row += view.stride;
  row = view.row;
  for (const double value : v) *row++ = value;
}

}  // namespace

void intrinsics_jacobian(const camera_intrinsics& k, double xn, double yn, std::uint32_t id,
                         bool want_scale, double* scale, bool want_own, math::block_view& own,
                         bool want_shared, math::block_view& shared) {
  if (want_scale) {
    scale[0] = k.focal;
    scale[1] = 0.0;
    scale[2] = 0.0;
    scale[3] = k.focal * k.aspect;
  }
  const double ay = k.aspect * yn, fy = k.focal * yn;
  if (want_own) {
    switch (id) {
      case 1: put_rows(own, {xn, 1, 0}, {ay, 0, 1}); break;
      case 3:
      case 7:
      case 38: put_rows(own, {xn}, {ay}); break;
      case 34: put_rows(own, {xn, 0}, {ay, fy}); break;
      case 36: put_rows(own, {xn, 1, 0, 0}, {ay, 0, 1, fy}); break;
      default: put_rows(own, {}, {}); break;
    }
  }
  if (want_shared) {
    switch (id) {
      case 3: put_rows(shared, {1, 0}, {0, 1}); break;
      case 5: put_rows(shared, {xn, 1, 0}, {ay, 0, 1}); break;
      case 9: put_rows(shared, {xn}, {ay}); break;
      case 35: put_rows(shared, {xn, 0}, {ay, fy}); break;
      case 37: put_rows(shared, {xn, 1, 0, 0}, {ay, 0, 1, fy}); break;
      case 38: put_rows(shared, {0}, {fy}); break;
      default: put_rows(shared, {}, {}); break;
    }
  }
}

}  // namespace solvix
