// The geometry of a status banner: a 48-point base font, scaled down so a
// wide text fits the available width.
#pragma once

#include <cstdint>

namespace qel::effect {

struct BannerLayout {
  float font_size = 0.0f;
  float scale = 0.0f;
  float banner_height = 0.0f;  // 96 · scale
  float text_offset = 0.0f;    // -24 · scale
};

// The base font size of banners, in points.
float GetBannerFontSize();

// scale = base · available / max(text width + 80, 1200) when that maximum
// exceeds the available width, else base.
BannerLayout ComputeBannerLayout(float base_scale, int32_t text_width, int32_t available_width);

}  // namespace qel::effect
