/*
 * Opens one scalable font file through FreeType and turns its glyphs into path elements in face
 * units. The constructor either leaves a usable face with its metrics or throws. GetGlyph loads a
 * glyph on first request, has FreeType walk its outline through the collector's callbacks, and
 * stores the result for later calls. Glyph loading and kerning share one FreeType face, so both
 * run under the same mutex.
 */
#include "pennix/FontFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <filesystem>

namespace teskui::pennix {

// The face goes before the library, since FT_Done_FreeType also destroys the faces the library
// still owns. The null checks matter when the FontFace constructor throws half way: this member is
// already built, so its destructor still runs.
struct FontFace::Handles {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~Handles() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

namespace {

// Collects a FreeType outline as path elements. Quadratic pieces become the
// cubics that trace the same curve, so the path keeps to its three verbs.
struct OutlineCollector {
  std::vector<PathElement>* elements;
  Point last;
  bool open = false;

  static Point At(const FT_Vector* v) { return {static_cast<float>(v->x), static_cast<float>(v->y)}; }
  static OutlineCollector& Of(void* user) { return *static_cast<OutlineCollector*>(user); }

  // FreeType announces the start of a contour but not its end, so each MoveTo closes the contour
  // before it and GetGlyph closes the last one.
  void CloseContour() {
    if (open) elements->push_back({PathVerb::kClose, {}});
    open = false;
  }
  static int MoveTo(const FT_Vector* to, void* user) {
    OutlineCollector& c = Of(user);
    c.CloseContour();
    c.last = At(to);
    c.elements->push_back({PathVerb::kMove, {c.last, {}, {}}});
    c.open = true;
    return 0;
  }
  static int LineTo(const FT_Vector* to, void* user) {
    OutlineCollector& c = Of(user);
    c.last = At(to);
    c.elements->push_back({PathVerb::kLine, {c.last, {}, {}}});
    return 0;
  }
  static int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    OutlineCollector& c = Of(user);
    const Point q = At(control);
    const Point end = At(to);
    // Each cubic control lies two thirds of the way from an end point to the quadratic control:
    // for 0, control 3 and end 6 they are 2 and 4.
    const Point c1{c.last.x + 2.0f / 3.0f * (q.x - c.last.x), c.last.y + 2.0f / 3.0f * (q.y - c.last.y)};
    const Point c2{end.x + 2.0f / 3.0f * (q.x - end.x), end.y + 2.0f / 3.0f * (q.y - end.y)};
    c.elements->push_back({PathVerb::kCubic, {c1, c2, end}});
    c.last = end;
    return 0;
  }
  static int CubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user) {
    OutlineCollector& c = Of(user);
    c.last = At(to);
    c.elements->push_back({PathVerb::kCubic, {At(control1), At(control2), c.last}});
    return 0;
  }
};

}  // namespace

FontFace::FontFace(const std::string& path) : path_(path), handles_(std::make_unique<Handles>()) {
  std::error_code error;
  // The error_code overload returns false on a file system error instead of throwing its own
  // exception type, so that case too ends in FontFileError.
  if (!std::filesystem::is_regular_file(path, error)) throw FontFileError("no font file " + path);
  if (FT_Init_FreeType(&handles_->library) != 0) throw FontFileError("FreeType could not start to read " + path);
  const FT_Error opened = FT_New_Face(handles_->library, path.c_str(), 0, &handles_->face);
  if (opened != 0 || !FT_IS_SCALABLE(handles_->face)) {
    throw FontFileError(path + " is not an outline font FreeType can read (error " + std::to_string(opened) + ")");
  }
  const FT_Face face = handles_->face;
  units_per_em_ = static_cast<float>(face->units_per_EM);
  ascender_ = static_cast<float>(face->ascender);
  // FreeType gives a descender below the baseline as a negative number; the sign is turned to make
  // it a positive distance.
  descender_ = static_cast<float>(-face->descender);
}

// Defined here because Handles is complete only in this file, and unique_ptr needs the complete
// type to delete it.
FontFace::~FontFace() = default;

const Glyph& FontFace::GetGlyph(char32_t code) const {
  // Held for the whole call, because FT_Load_Glyph overwrites the face's single glyph slot, which
  // is read until the outline has been copied.
  std::lock_guard lock(mutex_);
  const auto found = glyphs_.find(code);
  if (found != glyphs_.end()) return found->second;
  Glyph glyph;
  const FT_Face face = handles_->face;
  glyph.index = FT_Get_Char_Index(face, code);
  // A glyph that does not load shows as the missing-glyph shape; when even
  // that fails it draws nothing and takes no room.
  bool loaded = FT_Load_Glyph(face, glyph.index, FT_LOAD_NO_SCALE) == 0;
  if (!loaded && glyph.index != 0) {
    glyph.index = 0;
    loaded = FT_Load_Glyph(face, 0, FT_LOAD_NO_SCALE) == 0;
  }
  if (loaded) {
    glyph.advance = static_cast<float>(face->glyph->advance.x);
    if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
      OutlineCollector collector{&glyph.outline, {}, false};
      FT_Outline_Funcs funcs{};
      funcs.move_to = &OutlineCollector::MoveTo;
      funcs.line_to = &OutlineCollector::LineTo;
      funcs.conic_to = &OutlineCollector::ConicTo;
      funcs.cubic_to = &OutlineCollector::CubicTo;
      if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &collector) == 0) {
        collector.CloseContour();
      } else {
        // A half-collected outline is dropped, but the advance stays, so the text after it keeps
        // its place.
        glyph.outline.clear();
      }
    }
  }
  // References to unordered_map elements survive rehashing, which lets callers keep the result. A
  // glyph that failed to load is stored too and isn't tried again.
  return glyphs_.emplace(code, std::move(glyph)).first->second;
}

float FontFace::GetKerning(const Glyph& left, const Glyph& right) const {
  std::lock_guard lock(mutex_);
  if (!FT_HAS_KERNING(handles_->face)) return 0.0f;
  FT_Vector delta{0, 0};
  // FT_KERNING_UNSCALED gives the distance in face units, the same units as the advances. An error
  // counts as no kerning.
  if (FT_Get_Kerning(handles_->face, left.index, right.index, FT_KERNING_UNSCALED, &delta) != 0) return 0.0f;
  return static_cast<float>(delta.x);
}

}  // namespace teskui::pennix
