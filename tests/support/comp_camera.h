// What the composition shows, read back from the simulated host as a user's
// layers hold it: a layer's point in the world and a camera layer's pixel of
// a world point, from the layers' transform streams (anchor 0, position 1,
// scale 2, orientation 10, zoom 11) at a composition time. The host's
// convention is applied here with Eigen, independently of the product's
// matrices: layer-to-world is (local - anchor) * scale / 100, turned by
// Rz Ry Rx (column vectors; degrees about x, then y, then z), then moved by
// the position; a camera looks along its +z, x right, y down, and zoom z shows
// its point (x, y, d) at (z x / d + W/2, z y / d + H/2) of the W x H
// composition.
#pragma once

#include <cstdint>

#include <Eigen/Core>

#include "lumora/host/Host.h"

namespace vistrel::support {

// The layer's point `local` (its own pixels) in the world. A camera or light
// has no anchor or scale.
Eigen::Vector3d LayerPointToWorld(lumora::host::Host& host, std::int32_t layer_id, const LF_Time& comp_time,
                                  const Eigen::Vector3d& local);

// The world point in the camera layer's own frame (z is the depth).
Eigen::Vector3d WorldToCompCamera(lumora::host::Host& host, std::int32_t camera_id, const LF_Time& comp_time,
                                  const Eigen::Vector3d& world);

// The composition pixel at which the camera layer shows the world point; the
// point must be in front of it.
Eigen::Vector2d ProjectThroughCompCamera(lumora::host::Host& host, std::int32_t camera_id, const LF_Time& comp_time,
                                         const Eigen::Vector3d& world);

// A stream's value at a composition time, through "QXGP Stream Suite" 9 fn16.
Eigen::Vector4d CompStreamValue(lumora::host::Host& host, std::int32_t layer_id, std::int32_t stream,
                                const LF_Time& comp_time);

}  // namespace vistrel::support
