// Rendered frames as files.
#pragma once

#include <string>

#include "host/CommandResult.h"

namespace lumora::driver {

// RGB_ALPHA PAM; 8-bit images at 255, deeper ones at 65535. Empty on
// success, else what went wrong; an old file at `path` is replaced whole or
// kept as it was.
std::string WritePam(const Image& image, const std::string& path);
// RGBA PNG; 8 bits a channel for 8-bit images, 16 for deeper ones. As
// WritePam.
std::string WritePng(const Image& image, const std::string& path);

}  // namespace lumora::driver
