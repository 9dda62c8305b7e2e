/*
 * Writes an image as a text PAM header followed by its pixels as binary RGBA samples, streamed
 * straight into the file at `path`.
 */
#include <algorithm>
#include <cmath>
#include <fstream>

#include "host/ScriptRunner.h"

namespace lumora::driver {

bool WritePam(const Image& image, const std::string& path) {
  std::ofstream file(path, std::ios::binary);
  if (!file) return false;
  const int maxval = image.depth == 8 ? 255 : 65535;
  file << "P7\nWIDTH " << image.width << "\nHEIGHT " << image.height << "\nDEPTH 4\nMAXVAL " << maxval
       << "\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  for (const auto& p : image.pixels) {
    for (const float c : {p.red, p.green, p.blue, p.alpha}) {
      // Rounds to the nearest step, halves upwards: 0.5 at 255 is 127.5 and becomes 128.
      const long v = std::lround(std::clamp(c, 0.0f, 1.0f) * maxval);
      if (maxval == 255) {
        file.put(static_cast<char>(v));
      } else {
        // High byte first, as PAM requires.
        file.put(static_cast<char>(v >> 8));
        file.put(static_cast<char>(v & 0xFF));
      }
    }
  }
  return static_cast<bool>(file);
}

}  // namespace lumora::driver
