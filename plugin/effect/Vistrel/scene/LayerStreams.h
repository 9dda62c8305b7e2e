#pragma once

#include <cstdint>

namespace vistrel {

// The layer streams the tracker reads and writes, by their number in the
// host.
enum LayerStream : std::int32_t {
  kAnchorStream = 0,
  kPositionStream = 1,
  kScaleStream = 2,
  kOpacityStream = 4,
  kOrientationStream = 10,
  kZoomStream = 11,  // a camera's
  kShadowStream = 22,
  kLightOnStream = 28,
  kSourceTextStream = 31,
};

}  // namespace vistrel
