/*
 * Computes a banner's scale first, then derives its height and text offset from that scale so both
 * shrink with the text.
 */
#include "qel/effect/BannerLayout.h"

#include <algorithm>

namespace qel::effect {

float GetBannerFontSize() { return 48.0f; }

BannerLayout ComputeBannerLayout(float base_scale, int32_t text_width, int32_t available_width) {
  BannerLayout layout;
  layout.font_size = GetBannerFontSize();
  // The sum is made in 64 bits, so a text width near the int32_t limit cannot overflow. With base
  // 1, text 1000 and 600 available, w is 1200, scale 0.5, height 48 and offset -12.
  const int64_t w = std::max<int64_t>(int64_t{text_width} + 80, 1200);
  layout.scale = w > available_width
                     ? base_scale * (static_cast<float>(available_width) / static_cast<float>(w))
                     : base_scale;
  layout.banner_height = layout.scale * layout.font_size * 2.0f;
  layout.text_offset = -layout.font_size * 0.5f * layout.scale;
  return layout;
}

}  // namespace qel::effect
