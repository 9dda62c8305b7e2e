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
