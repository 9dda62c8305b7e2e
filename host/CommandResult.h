// What one host command gave back.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lumora/PF_Records.h"

namespace lumora::driver {

// A rendered frame, kept after the host's world is gone.
struct Image {
  int32_t width = 0, height = 0;
  int32_t depth = 8;                 // 8, 16 or 32
  std::vector<PF_PixelFloat> pixels;  // normalised, row by row

  const PF_PixelFloat& At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

struct CommandResult {
  int32_t command = -1;
  PF_Err error = 0;
  int32_t out_flags = 0;
  int32_t out_flags2 = 0;
  std::string message;  // the return message, to its first NUL
  int32_t num_params = 0;
  uint32_t version = 0;
  int32_t event_out_flags = 0;
  int32_t cursor = -1;
  std::vector<PF_LRect> redraw_rects;
  std::vector<std::string> info_lines;
  std::vector<std::pair<int32_t, PF_ParamDef>> param_updates;
  // Parameters whose change flag the command set, so the host took their value.
  std::vector<int32_t> changed_params;
  // Per-command ledger kinds still open when the command ended.
  std::vector<std::string> unbalanced;
  Image image;  // render commands

  bool Ok() const { return error == 0; }
};

}  // namespace lumora::driver
