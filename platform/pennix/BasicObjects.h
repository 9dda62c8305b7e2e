// The library's own paths, brushes, pens and fonts, shared by both back ends.
#pragma once

#include "pennix/FontFace.h"
#include "pennix/PennixInterfaces.h"

namespace teskui::pennix {

class Path final : public PathInterface, public teskcore::utility::RefCountedObject {
 public:
  void MoveTo(Point p) override;
  void LineTo(Point p) override;
  void CubicTo(Point control1, Point control2, Point end) override;
  void Arc(Point centre, float radius, float start_degrees, float sweep_degrees) override;
  void Close() override;
  const std::vector<PathElement>& Elements() const override { return elements_; }

 private:
  std::vector<PathElement> elements_;
  bool open_ = false;  // a subpath has begun and is not closed
};

class Brush final : public BrushInterface, public teskcore::utility::RefCountedObject {
 public:
  explicit Brush(const Color& color) : color_(color) {}
  Color GetColor() const override { return color_; }

 private:
  Color color_;
};

class Pen final : public PenInterface, public teskcore::utility::RefCountedObject {
 public:
  Pen(const Color& color, float width) : color_(color), width_(width) {}
  Color GetColor() const override { return color_; }
  float GetWidth() const override { return width_; }
  void SetDashes(const std::vector<float>& lengths) override { dashes_ = lengths; }
  const std::vector<float>& GetDashes() const override { return dashes_; }

 private:
  Color color_;
  float width_;
  std::vector<float> dashes_;
};

// Its face is the interface face of its name; making one throws
// FontFileError when that face's file cannot be read.
class Font final : public FontInterface, public teskcore::utility::RefCountedObject {
 public:
  Font(teskcore::utility::UTF16String name, int style, float size);
  const teskcore::utility::UTF16String& GetName() const override { return name_; }
  int GetStyle() const override { return style_; }
  float GetSize() const override { return size_; }
  float GetAscent() const override;
  float GetDescent() const override;

 private:
  teskcore::utility::UTF16String name_;
  const FontFace* face_;
  int style_;
  float size_;
};

}  // namespace teskui::pennix
