/*
 * Turns a camera model id into block lengths, packed values and derivative columns. The counts
 * give the block lengths, the pack functions fill the blocks, the unpack functions read them back
 * into a camera, and the Jacobian gives one column per packed value. All of them keep the order
 * focal, cx, cy, aspect, leaving out the values a block does not hold, so a change to one id must
 * be made alike in each switch. No state is kept and no buffer length is checked: the caller
 * provides the room.
 */
#include "solvix/math/camera_model.h"

#include <initializer_list>
#include <stdexcept>

namespace solvix {
namespace {

enum class place : std::uint8_t { own, shared, fixed };

// The focal term and the principal point are placed separately; the two extras are plain counts
// added to the own and the shared total.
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

// The ids from 34 to 39 do not follow the 2k + b reading, so the switch settles them before the
// table is consulted.
counts model_counts(std::uint32_t id) {
  switch (id) {
    case camera_model_own_focal_aspect: return {2, 0};
    case camera_model_shared_focal_aspect: return {0, 2};
    case camera_model_own_all: return {4, 0};
    case camera_model_shared_all: return {0, 4};
    case camera_model_own_focal_shared_aspect: return {1, 1};
    case camera_model_fixed: return {0, 0};
    default: break;
  }
  // Ids past the count-only range (0 to 33) count nothing.
  if (id > 33) return {0, 0};
  // Id 3 gives row 1 and an odd bit: one own focal value and a shared principal point, so the
  // result is {1, 2}.
  const model_terms& m = count_only_models[id / 2];
  const std::size_t focal = (id & 1u) ? 1 : 2;
  // The extras start the two sums. Id 21 reads row 10, starts at 2 own values and adds one for
  // focal, which makes {3, 0}.
  counts c{m.extra_own, m.extra_shared};
  (m.focal == place::own ? c.own : c.shared) += focal;
  // The principal point is two values, cx and cy; a fixed one adds to neither sum.
  if (m.principal_point != place::fixed) (m.principal_point == place::own ? c.own : c.shared) += 2;
  return c;
}

}  // namespace

// The text is used only when the mode is unknown, but must then be a valid string, because
// std::runtime_error is built from it.
camera_model_id camera_model_of(std::uint32_t mode, const char* error_text) {
  switch (mode) {
    case intrinsic_focal_known: return camera_model_fixed;
    case intrinsic_shared_focal: return camera_model_shared_focal;
    case intrinsic_focal_per_frame: return camera_model_own_focal;
    default: throw std::runtime_error(error_text);
  }
}

// The unknowns are the values each camera holds for itself, the own count.
std::size_t camera_model_unknown_count(std::uint32_t id) { return model_counts(id).own; }

// The parameters are the values held once for all cameras, the shared count.
std::size_t camera_model_parameter_count(std::uint32_t id) { return model_counts(id).shared; }

double* pack_intrinsics(const camera_intrinsics& k, std::uint32_t id, double* out) {
  switch (id) {
    case camera_model_own_focal_shared_centre: *out++ = k.cx; *out++ = k.cy; break;
    case camera_model_shared_focal_centre: *out++ = k.focal; *out++ = k.cx; *out++ = k.cy; break;
    case camera_model_shared_focal: *out++ = k.focal; break;
    case camera_model_shared_focal_aspect: *out++ = k.focal; *out++ = k.aspect; break;
    case camera_model_shared_all: *out++ = k.focal; *out++ = k.cx; *out++ = k.cy; *out++ = k.aspect; break;
    case camera_model_own_focal_shared_aspect: *out++ = k.aspect; break;
    // Ids without shared values and the count-only ids write nothing, so `out` comes back unmoved.
    // For a count-only id the step therefore need not match the counted length: id 4 counts 4
    // shared values.
    default: break;
  }
  return out;
}

double* pack_own_intrinsics(const camera_intrinsics& k, std::uint32_t id, double* out) {
  switch (id) {
    case camera_model_own_focal_centre: *out++ = k.focal; *out++ = k.cx; *out++ = k.cy; break;
    // These three ids differ only in what is shared or fixed; focal is the one value the camera
    // owns.
    case camera_model_own_focal_shared_centre:
    case camera_model_own_focal:
    case camera_model_own_focal_shared_aspect: *out++ = k.focal; break;
    case camera_model_own_focal_aspect: *out++ = k.focal; *out++ = k.aspect; break;
    case camera_model_own_all: *out++ = k.focal; *out++ = k.cx; *out++ = k.cy; *out++ = k.aspect; break;
    default: break;
  }
  return out;
}

// Reads in the order pack_intrinsics writes; a different order would swap values without any
// error.
const double* unpack_intrinsics(const double* in, std::uint32_t id, camera_intrinsics& k) {
  switch (id) {
    case camera_model_own_focal_shared_centre: k.cx = *in++; k.cy = *in++; break;
    case camera_model_shared_focal_centre: k.focal = *in++; k.cx = *in++; k.cy = *in++; break;
    case camera_model_shared_focal: k.focal = *in++; break;
    case camera_model_shared_focal_aspect: k.focal = *in++; k.aspect = *in++; break;
    case camera_model_shared_all: k.focal = *in++; k.cx = *in++; k.cy = *in++; k.aspect = *in++; break;
    case camera_model_own_focal_shared_aspect: k.aspect = *in++; break;
    default: break;
  }
  return in;
}

// Only own values move `block`, so a caller can walk consecutive camera blocks with the returned
// pointer.
const double* unpack_intrinsics_or_fixed(const camera_intrinsics& shared, const double* block,
                                         std::uint32_t id, camera_intrinsics& k) {
  switch (id) {
    case camera_model_own_focal_centre: k.focal = *block++; k.cx = *block++; k.cy = *block++; break;
    case camera_model_own_focal_shared_centre: k.focal = *block++; k.cx = shared.cx; k.cy = shared.cy; break;
    case camera_model_shared_focal_centre: k.focal = shared.focal; k.cx = shared.cx; k.cy = shared.cy; break;
    // cx, cy and aspect are not touched here, so `k` must already hold the camera's values before
    // the call.
    case camera_model_own_focal: k.focal = *block++; break;
    case camera_model_shared_focal: k.focal = shared.focal; break;
    case camera_model_own_focal_aspect: k.focal = *block++; k.aspect = *block++; break;
    case camera_model_shared_focal_aspect: k.focal = shared.focal; k.aspect = shared.aspect; break;
    case camera_model_own_all: k.focal = *block++; k.cx = *block++; k.cy = *block++; k.aspect = *block++; break;
    // Copying the record is right only because this model shares every field it has.
    case camera_model_shared_all: k = shared; break;
    case camera_model_own_focal_shared_aspect: k.focal = *block++; k.aspect = shared.aspect; break;
    default: break;
  }
  return block;
}

namespace {

// Writes the u row and the v row through the view and leaves it on the v row.
void put_rows(math::block_view& view, std::initializer_list<double> u,
              std::initializer_list<double> v) {
  // A local pointer walks the columns, so the view itself moves by exactly one stride however many
  // columns are written.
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
  // The off-diagonal terms are zero because u depends on xn alone and v on yn alone.
  if (want_scale) {
    scale[0] = k.focal;
    scale[1] = 0.0;
    scale[2] = 0.0;
    scale[3] = k.focal * k.aspect;
  }
  // These are dv/dfocal and dv/daspect. With focal 1000, aspect 1 and yn 0.2 they are 0.2 and 200.
  const double ay = k.aspect * yn, fy = k.focal * yn;
  if (want_own) {
    switch (id) {
      case camera_model_own_focal_centre: put_rows(own, {xn, 1, 0}, {ay, 0, 1}); break;
      case camera_model_own_focal_shared_centre:
      case camera_model_own_focal:
      case camera_model_own_focal_shared_aspect: put_rows(own, {xn}, {ay}); break;
      case camera_model_own_focal_aspect: put_rows(own, {xn, 0}, {ay, fy}); break;
      case camera_model_own_all: put_rows(own, {xn, 1, 0, 0}, {ay, 0, 1, fy}); break;
      // Even with no columns the view steps to its second row, so the caller's next step is the
      // same for every id.
      default: put_rows(own, {}, {}); break;
    }
  }
  if (want_shared) {
    switch (id) {
      case camera_model_own_focal_shared_centre: put_rows(shared, {1, 0}, {0, 1}); break;
      case camera_model_shared_focal_centre: put_rows(shared, {xn, 1, 0}, {ay, 0, 1}); break;
      case camera_model_shared_focal: put_rows(shared, {xn}, {ay}); break;
      case camera_model_shared_focal_aspect: put_rows(shared, {xn, 0}, {ay, fy}); break;
      case camera_model_shared_all: put_rows(shared, {xn, 1, 0, 0}, {ay, 0, 1, fy}); break;
      // Aspect scales only v, hence the zero in the u row.
      case camera_model_own_focal_shared_aspect: put_rows(shared, {0}, {fy}); break;
      default: put_rows(shared, {}, {}); break;
    }
  }
}

}  // namespace solvix
