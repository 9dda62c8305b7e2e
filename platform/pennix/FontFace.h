// A typeface read from its font file with FreeType: its vertical metrics
// and, glyph by glyph as text asks for them, outlines and advances in the
// face's own units (UnitsPerEm() to the em). Outlines are kept unhinted, so
// text scales linearly and looks the same under every transform.
#pragma once

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "pennix/PennixInterfaces.h"

namespace teskui::pennix {

// A font file that is missing or cannot be read as a font.
class FontFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Glyph {
  unsigned index = 0;                // in the face; 0 is its missing-glyph shape
  float advance = 0.0f;              // face units
  std::vector<PathElement> outline;  // face units, y up; every contour closed
};

class FontFace {
 public:
  // Throws FontFileError naming the file.
  explicit FontFace(const std::string& path);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  const std::string& GetPath() const { return path_; }
  float GetUnitsPerEm() const { return units_per_em_; }
  // Above and below the baseline, both positive, in face units.
  float GetAscender() const { return ascender_; }
  float GetDescender() const { return descender_; }

  // The glyph of a code point (the missing-glyph shape for one the face
  // lacks). Glyphs are kept for the face's life, so the reference stays good.
  const Glyph& GetGlyph(char32_t code) const;
  // The change of advance between two glyphs set side by side, in face units
  // (negative where they tuck together).
  float GetKerning(const Glyph& left, const Glyph& right) const;

 private:
  struct Handles;

  std::string path_;
  std::unique_ptr<Handles> handles_;
  float units_per_em_ = 1.0f;
  float ascender_ = 0.0f;
  float descender_ = 0.0f;
  // FreeType's face is not safe to share between threads; render threads
  // measure and draw text at once.
  mutable std::mutex mutex_;
  mutable std::unordered_map<char32_t, Glyph> glyphs_;
};

}  // namespace teskui::pennix
