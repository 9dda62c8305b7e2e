// Text measured and laid out in a typeface, the same for every back end. A
// font's size is its em in user units; advances, kerning and outlines are
// the face's, scaled linearly.
#pragma once

#include <vector>

#include "pennix/FontFace.h"
#include "pennix/PennixInterfaces.h"

namespace teskui::pennix {

// Advance of the first `length` UTF-16 units (-1 or more than there are:
// all), kerning between neighbours included. A character counts once all
// its units are inside the length.
float MeasureTextAdvance(const FontFace& face, float size, const teskcore::utility::UTF16String& text, int length);

// The outlines of a line of text in user units (y down), standing on the
// baseline through `origin` and aligned about it (kAlignLeft, kAlignCentre,
// kAlignRight); filled with the non-zero rule they make the glyphs.
std::vector<PathElement> LayOutTextOutline(const FontFace& face, float size,
                                           const teskcore::utility::UTF16String& text, Point origin, int alignment);

}  // namespace teskui::pennix
