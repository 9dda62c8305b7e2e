// Box-glyph text metrics and layout, the same for every back end.
#pragma once

#include <vector>

#include "pennix/PennixInterfaces.h"

namespace teskui::pennix {

inline constexpr float kAdvancePerSize = 0.5f;
inline constexpr float kAscentPerSize = 0.8f;
inline constexpr float kDescentPerSize = 0.2f;

// Advance of the first `length` UTF-16 units (-1 or more than there are: all).
float MeasureTextAdvance(float font_size, const teskcore::utility::UTF16String& text, int length);

// The glyph boxes of a line of text, in user units: one per unit that is not
// a space, inset from its advance cell and standing on the baseline.
std::vector<Rect> LayoutGlyphBoxes(float font_size, const teskcore::utility::UTF16String& text,
                                   Point origin, int alignment);

}  // namespace teskui::pennix
