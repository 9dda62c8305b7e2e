#include "pennix/TextMetrics.h"

#include <algorithm>

namespace teskui::pennix {

float MeasureTextAdvance(float font_size, const teskcore::utility::UTF16String& text, int length) {
  const std::size_t units =
      length < 0 ? text.size() : std::min(text.size(), static_cast<std::size_t>(length));
  return static_cast<float>(units) * kAdvancePerSize * font_size;
}

std::vector<Rect> LayoutGlyphBoxes(float font_size, const teskcore::utility::UTF16String& text,
                                   Point origin, int alignment) {
  const float advance = kAdvancePerSize * font_size;
  const float width = MeasureTextAdvance(font_size, text, -1);
  float x = origin.x;
  if (alignment == kAlignCentre) x -= 0.5f * width;
  if (alignment == kAlignRight) x -= width;
  // Boxes keep a tenth of the size clear between glyphs and reach 0.7 of
  // the size up, so text reads as a row of blocks inside its ascent.
  const float inset = 0.05f * font_size;
  const float height = 0.7f * font_size;
  std::vector<Rect> boxes;
  for (std::size_t i = 0; i < text.size(); ++i, x += advance) {
    if (text[i] == u' ') continue;
    boxes.push_back({x + inset, origin.y - height, advance - 2.0f * inset, height});
  }
  return boxes;
}

}  // namespace teskui::pennix
