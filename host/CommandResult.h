// What one host command gave back.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lumora/LF_Records.h"

namespace lumora::driver {

// A rendered frame, kept after the host's world is gone.
struct Image {
  int32_t width = 0, height = 0;
  int32_t depth = 8;                 // 8, 16 or 32
  std::vector<LF_PixelFloat> pixels;  // normalised, row by row

  const LF_PixelFloat& At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// A layer the plug-in asked for in smart pre-render, as it asked.
struct LayerRequest {
  int32_t checkout_id = 0;
  LF_Rect rect{};
  int32_t time = 0, time_step = 0;
  uint32_t time_scale = 0;
};

// A report the effect made to the user through the core library's error
// reporter: an error when the command that carried it failed, a warning
// when the command went on.
struct EffectReport {
  bool error = false;
  std::string text;  // localised, its values filled in
};

struct CommandResult {
  int32_t command = -1;
  LF_Err error = 0;
  int32_t out_flags = 0;
  int32_t out_flags2 = 0;
  std::string message;  // the return message, to its first NUL
  int32_t num_params = 0;
  uint32_t version = 0;
  int32_t event_out_flags = 0;
  int32_t cursor = -1;
  std::vector<LF_Rect> redraw_rects;
  std::vector<std::string> info_lines;
  // Reports made while the command ran, and those a background task made
  // since the command before.
  std::vector<EffectReport> reports;
  std::vector<std::pair<int32_t, LF_ParamDef>> param_updates;
  // How often the effect said it stored an analysis job's results.
  int32_t analysis_results_stored = 0;
  // Parameters whose change flag the command set, so the host took their value.
  std::vector<int32_t> changed_params;
  // Worlds the command had the host make: "<width>x<height> <8|16|float>".
  std::vector<std::string> new_worlds;
  // Per-command ledger kinds still open when the command ended.
  std::vector<std::string> unbalanced;
  Image image;  // render commands
  // Frame set-up's output size and origin (the render's result carries its
  // frame set-up's).
  int32_t output_width = 0, output_height = 0;
  LF_Point output_origin{0, 0};
  // Smart pre-render's answer and requests, in the order asked (the smart
  // render's result carries its pre-render's).
  LF_Rect result_rect{}, max_result_rect{};
  bool solid = false;
  std::vector<LayerRequest> requests;

  bool Ok() const { return error == 0; }
};

}  // namespace lumora::driver
