#include "pennix/TextMetrics.h"

#include <algorithm>

#include "teskcore/utility/TextConversion.h"

namespace teskui::pennix {
namespace {

// The code points of the first `units` UTF-16 units; an unpaired surrogate
// reads as U+FFFD, a pair cut by the end is left out.
std::u32string CodePoints(const teskcore::utility::UTF16String& text, std::size_t units) {
  std::u32string codes;
  for (std::size_t i = 0; i < units;) {
    const char32_t code = teskcore::utility::NextCodePoint(text, i);
    if (i > units) break;
    codes.push_back(code);
  }
  return codes;
}

std::size_t UnitsOf(const teskcore::utility::UTF16String& text, int length) {
  return length < 0 ? text.size() : std::min(text.size(), static_cast<std::size_t>(length));
}

// Calls `place` with each glyph and its pen position along the line, both
// in face units, and returns the whole advance.
template <typename Place>
float WalkLine(const FontFace& face, const std::u32string& codes, Place&& place) {
  float pen = 0.0f;
  const Glyph* previous = nullptr;
  for (const char32_t code : codes) {
    const Glyph& glyph = face.GetGlyph(code);
    if (previous != nullptr) pen += face.GetKerning(*previous, glyph);
    place(glyph, pen);
    pen += glyph.advance;
    previous = &glyph;
  }
  return pen;
}

}  // namespace

float MeasureTextAdvance(const FontFace& face, float size, const teskcore::utility::UTF16String& text, int length) {
  const float advance = WalkLine(face, CodePoints(text, UnitsOf(text, length)), [](const Glyph&, float) {});
  return advance * size / face.GetUnitsPerEm();
}

std::vector<PathElement> LayOutTextOutline(const FontFace& face, float size,
                                           const teskcore::utility::UTF16String& text, Point origin, int alignment) {
  const float scale = size / face.GetUnitsPerEm();
  std::vector<PathElement> outline;
  const float width = WalkLine(face, CodePoints(text, text.size()), [&](const Glyph& glyph, float pen) {
    for (PathElement e : glyph.outline) {
      for (Point& p : e.pt) p = {(pen + p.x) * scale, -p.y * scale};
      outline.push_back(e);
    }
  }) * scale;
  float x = origin.x;
  if (alignment == kAlignCentre) x -= 0.5f * width;
  if (alignment == kAlignRight) x -= width;
  for (PathElement& e : outline) {
    for (Point& p : e.pt) p = {p.x + x, p.y + origin.y};
  }
  return outline;
}

}  // namespace teskui::pennix
