// The composition as JSON, the host stand-in's own format:
//
//   {"width": W, "height": H,                 composition size, pixels
//    "frame_duration": [N, D],                seconds per frame, N/D
//    "layers": [                              top layer first
//      {"id": 101,                            the host's layer id
//       "name": "Vistrel Camera",             the layer's name ("" when it has none)
//       "source": "footage",                  its source item's name ("" for none)
//       "kind": "camera",                     footage | solid | null | text | light | camera
//       "parent": null,                       the layer it is parented to; this host parents none
//       "in_frame": 0, "frames": 120,         its span, composition frames (fractions when not whole)
//       "streams": {                          every stream written, by name:
//         "position": {                       anchor, position, scale (per cent), opacity,
//           "value": [x, y, z],               orientation (degrees about x, y, z), zoom (pixels);
//           "keys": [                         others as "stream N"; text as "value": "..."
//             {"frame": 0, "value": [x, y, z]}, ...]}}}]}   keys by composition frame
//
// A camera is keyed on position, orientation and zoom (zoom may hold only a
// value when it never changes); nulls and solids hold their position and
// orientation as values.
#pragma once

#include <string>

#include "lumora/host/Composition.h"

namespace lumora::driver {

std::string CompositionJson(const host::Composition& composition);

// Empty on success, else what went wrong.
std::string WriteCompositionJson(const host::Composition& composition, const std::string& path);

}  // namespace lumora::driver
