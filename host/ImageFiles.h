// Rendered frames as files.
#pragma once

#include <string>

#include "host/CommandResult.h"

namespace lumora::driver {

// RGB_ALPHA PAM; 8-bit images at 255, deeper ones at 65535.
bool WritePam(const Image& image, const std::string& path);
// RGBA PNG; 8 bits a channel for 8-bit images, 16 for deeper ones.
bool WritePng(const Image& image, const std::string& path);

}  // namespace lumora::driver
