// Matrices of a solved frame in the layer's pixel space, and the target: a
// frame placed on the plane fitted through selected scene points, facing
// away from the camera.
//
// Matrices are 4x4 doubles stored row by row; points are row vectors,
// (x, y, z, 1) times the matrix, the translation in the fourth row. A point
// of layer space maps to the pixel ((P view) projection / w) viewport.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "kibo/M_Matrix.h"
#include "plugin/effect/Vistrel/solve/SolveResults.h"

namespace vistrel {

// One frame's matrices; never changed once built, so they may be shared.
struct CameraMatrices {
  CameraMatrices();  // three identities

  M_Matrix4 view;        // layer space (pixels, with depth) to camera space
  M_Matrix4 projection;  // division by depth over the focal length
  M_Matrix4 viewport;    // projected coordinates to layer pixels, with a 2D scale
};

// (x s + W/2, y s + H/2, z s - Z): a solved point in layer space, with the
// scale s (the layer height) and depth offset Z (the largest focal length).
std::array<double, 3> ScenePointToLayerSpace(const std::array<double, 3>& point, std::int32_t width,
                                             std::int32_t height, double scale, double depth_offset);

// The matrices of `camera` for a layer W x H of pixel aspect a, viewport
// scale (sx, sy) and depth offset Z. False when the camera's matrix cannot be
// inverted; a failing host matrix operation is thrown as its integer.
bool BuildCameraMatrices(double pixel_aspect, float scale_x, float scale_y, std::int32_t width, std::int32_t height,
                         double depth, const CameraTransform& camera, CameraMatrices& matrices);

// The target through `count` points of layer space (at least three): the
// frame's centre, moved along the fitted normal onto the plane, goes to
// `centre` and its orientation to `target`. With `matrices` (the current
// frame's) the normal is turned away from the camera and the frame kept
// upright on screen.
void ComputeTargetMatrix(M_Matrix4& target, const CameraMatrices* matrices, double pixel_aspect,
                         const std::array<double, 3>* points, std::size_t count, std::array<double, 3>& centre);

}  // namespace vistrel
