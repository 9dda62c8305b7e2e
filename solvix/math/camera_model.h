// Camera model ids: how each of focal, cx, cy and aspect takes part in a
// bundle adjustment - an unknown of the camera's own block (own), of the one
// block all cameras share (shared), or held at the camera's value (fixed).
//
//   id  focal   cx,cy   aspect  own block              shared block
//    1  own     own     fixed   focal, cx, cy          -
//    3  own     shared  fixed   focal                  cx, cy
//    5  shared  shared  fixed   -                      focal, cx, cy
//    7  own     fixed   fixed   focal                  -
//    9  shared  fixed   fixed   -                      focal
//   34  own     fixed   own     focal, aspect          -
//   35  shared  fixed   shared  -                      focal, aspect
//   36  own     own     own     focal, cx, cy, aspect  -
//   37  shared  shared  shared  -                      focal, cx, cy, aspect
//   38  own     fixed   shared  focal                  aspect
//   39  fixed   fixed   fixed   -                      -
//
// The solves use 39 (focal known), 9 (one focal for the shot) and 7 (a focal
// per frame). Ids 0 to 33 are also counted (read as 2k + b, b = 1 for a focal
// term without aspect) but never packed; ids from 40 on count nothing.
#pragma once

#include "solvix/math/block_kernels.h"
#include "solvix/math/camera_intrinsics.h"

#include <cstddef>
#include <cstdint>

namespace solvix {

// The ids of the table above. The counting functions also take the
// count-only ids, so ids travel as std::uint32_t.
enum camera_model_id : std::uint32_t {
  camera_model_own_focal_centre = 1,
  camera_model_own_focal_shared_centre = 3,
  camera_model_shared_focal_centre = 5,
  camera_model_own_focal = 7,
  camera_model_shared_focal = 9,
  camera_model_own_focal_aspect = 34,
  camera_model_shared_focal_aspect = 35,
  camera_model_own_all = 36,
  camera_model_shared_all = 37,
  camera_model_own_focal_shared_aspect = 38,
  camera_model_fixed = 39,
};

// How a solve treats the focal length.
enum intrinsic_mode : std::uint32_t {
  intrinsic_focal_known = 0,      // the given focal stands
  intrinsic_shared_focal = 1,     // one unknown focal for the whole shot
  intrinsic_focal_per_frame = 2,  // an unknown focal per frame
};

// The camera model of an intrinsic mode: fixed, shared focal or own focal.
// A mode outside the table throws std::runtime_error(error_text).
camera_model_id camera_model_of(std::uint32_t mode, const char* error_text);

// Length of a camera's own intrinsics block.
std::size_t camera_model_unknown_count(std::uint32_t id);

// Length of the problem's shared intrinsics block.
std::size_t camera_model_parameter_count(std::uint32_t id);

// Writes the shared values of `id` in shared-block order; returns the
// position after them.
double* pack_intrinsics(const camera_intrinsics& intrinsics, std::uint32_t id, double* out);

// Writes a camera's own values of `id` in own-block order; returns the
// position after them.
double* pack_own_intrinsics(const camera_intrinsics& intrinsics, std::uint32_t id, double* out);

// Reads the shared values of `id` into their fields, leaving the others;
// returns the position after them.
const double* unpack_intrinsics(const double* in, std::uint32_t id, camera_intrinsics& intrinsics);

// Sets a camera's intrinsics: its own values from `block` (own-block order),
// its shared values from `shared`; fixed values stay as `camera` holds them.
// Ids outside the handled table write nothing. Returns the position after
// the values read from the block.
const double* unpack_intrinsics_or_fixed(const camera_intrinsics& shared, const double* block,
                                         std::uint32_t id, camera_intrinsics& camera);

// Derivatives of the pixel (focal xn + cx, focal aspect yn + cy) at the
// normalised point (xn, yn), each output written only when asked for:
// `scale` the 2x2 d(u, v)/d(xn, yn) row by row; `own` and `shared` the u row
// then the v row over the own and the shared block's columns, in packing
// order. A block view is left on its second row.
void intrinsics_jacobian(const camera_intrinsics& intrinsics, double xn, double yn,
                         std::uint32_t id, bool want_scale, double* scale, bool want_own,
                         math::block_view& own, bool want_shared, math::block_view& shared);

}  // namespace solvix
