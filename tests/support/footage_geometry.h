#pragma once
// How the patches of synthetic footage fall into one frame: their
// homographies, outlines and drawing order, shared by the renderer and the
// corner truth so both agree on what hides what.

#include <array>
#include <optional>
#include <vector>

#include <Eigen/Core>

#include "tests/support/footage.h"
#include "tests/support/pinhole_camera.h"

namespace vistrel::support {

// An axis-aligned box in pixels.
struct PixelBox {
  double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;

  PixelBox grown(double margin) const { return {x0 - margin, y0 - margin, x1 + margin, y1 + margin}; }
  // Whether the two boxes overlap somewhere inside a width x height image.
  bool meets(const PixelBox& other, int width, int height) const;
};

// A patch outline's corners in pixels, in order round it.
using Outline = std::array<Eigen::Vector2d, 4>;

// The outline in a camera; nullopt when a corner of it is not in front.
std::optional<Outline> project_outline(const Patch& patch, const PinholeCamera& camera);
PixelBox box_of(const Outline& outline);

// Whether two outlines come nearer than `gap` pixels somewhere that
// matters to a width x height image. Apart means an edge direction of one
// of them along which they lie `gap` apart, which is exact for convex
// outlines up to the corners' rounding.
bool outlines_meet(const Outline& a, const Outline& b, double gap, int width, int height);

struct PatchView {
  int patch = 0;                 // index into Footage::patches
  double depth = 0.0;            // of the patch centre, camera units
  Eigen::Matrix3d texture_to_pixel;  // homography of (s, t, 1) to pixels
  Outline outline;
  PixelBox box;
};

// The patches wholly in front of the camera whose outline meets the image,
// in drawing order: farthest centre first.
std::vector<PatchView> view_patches(const std::vector<Patch>& patches, const PinholeCamera& camera, int width, int height);

// Whether a patch drawn after `patch` covers the pixel; a patch not among
// the views is drawn before all of them.
bool hidden_by_nearer_patch(const std::vector<PatchView>& views, int patch, const Eigen::Vector2d& pixel);

}  // namespace vistrel::support
