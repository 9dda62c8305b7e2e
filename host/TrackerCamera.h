// The tracker camera's keys turned back into cameras, one per keyed frame,
// in the cameras JSON the solve tools write and score:
//
//   {"cameras": [{"frame": F, "f": focal, "C": [x, y, z], "R": [9 values]}]}
//
// F is the composition frame of the key; C the camera's position; R, row by
// row, the rotation from the composition's world into the camera's axes
// (x right, y down, z along the view), so a point X is at R (X - C) in the
// camera; f the zoom in pixels. Position, orientation and zoom are read at
// each frame the position stream is keyed on.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "lumora/host/Composition.h"

namespace lumora::driver {

struct KeyedCamera {
  int64_t frame = 0;
  double focal = 0.0;
  std::array<double, 3> centre{};
  std::array<double, 9> rotation{};  // world to camera, row by row
};

// The camera layer nearest the top whose position is keyed (the one made
// last), or null.
const host::Layer* FindTrackerCamera(const host::Composition& composition);

std::vector<KeyedCamera> CamerasFromKeys(const host::Composition& composition, const host::Layer& camera);

// Empty on success, else what went wrong (also when there is no tracker
// camera).
std::string WriteTrackerCameras(const host::Composition& composition, const std::string& path);

}  // namespace lumora::driver
