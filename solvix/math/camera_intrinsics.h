// Pinhole intrinsics of one view.
#pragma once

#include <cstdint>

namespace solvix {

// A camera-frame point (X, Y, Z) is seen at the pixel
//   u = focal X/Z + cx,  v = focal aspect Y/Z + cy.
struct camera_intrinsics {
  double focal = 0.0;   // pixels
  double cx = 0.0;      // principal point, pixels
  double cy = 0.0;
  double aspect = 1.0;  // pixel aspect
};

// The two-view estimators' name for the same record.
using view_intrinsics = camera_intrinsics;

// The intrinsics an adjuster shares among all its cameras, with the camera
// model id of the problem.
struct shared_intrinsics {
  camera_intrinsics intrinsics;
  std::uint32_t camera_model = 0;
};

}  // namespace solvix
