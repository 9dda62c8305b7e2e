// Test footage: a gradient item and a layer showing it.
#pragma once

#include <cstdint>

#include "lumora/host/Host.h"

namespace lumora::driver {

// Adds a footage item of `frames` frames at `fps` (red = x / w, green =
// y / h, blue = frame / frames, opaque) and a layer over it at the top of
// the composition, whose frame rate becomes `fps`. Returns the layer id.
int32_t AddFootageLayer(host::Host& host, int32_t width, int32_t height, int32_t frames, int32_t fps);

}  // namespace lumora::driver
