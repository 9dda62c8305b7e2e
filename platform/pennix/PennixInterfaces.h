// The Pennix drawing interfaces. Every object is counted through the virtual
// base RefCountedInterface; a creator hands out an intrusive pointer, and
// whoever keeps an object holds its own reference.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <vector>

#include "pennix/PennixTypes.h"
#include "teskcore/utility/RefCountedObject.h"
#include "teskcore/utility/UTF16String.h"

namespace teskui::pennix {

enum class PathVerb { kMove, kLine, kCubic, kClose };

// One path element. Move and line use pt[0]; a cubic has its two control
// points in pt[0], pt[1] and its end in pt[2]; close uses none.
struct PathElement {
  PathVerb verb = PathVerb::kMove;
  Point pt[3];
};

class PathInterface : public virtual teskcore::utility::RefCountedInterface {
 public:
  virtual void MoveTo(Point p) = 0;
  virtual void LineTo(Point p) = 0;
  virtual void CubicTo(Point control1, Point control2, Point end) = 0;
  // Circular arc about `centre`, angles in degrees from +x towards +y. It
  // continues the open subpath with a line to its start, or starts one.
  virtual void Arc(Point centre, float radius, float start_degrees, float sweep_degrees) = 0;
  virtual void Close() = 0;
  virtual const std::vector<PathElement>& Elements() const = 0;

 protected:
  ~PathInterface() = default;
};

class BrushInterface : public virtual teskcore::utility::RefCountedInterface {
 public:
  virtual Color GetColor() const = 0;

 protected:
  ~BrushInterface() = default;
};

class PenInterface : public virtual teskcore::utility::RefCountedInterface {
 public:
  virtual Color GetColor() const = 0;
  virtual float GetWidth() const = 0;
  // Alternating on and off lengths in user units, starting with on; empty
  // draws a solid line.
  virtual void SetDashes(const std::vector<float>& lengths) = 0;
  virtual const std::vector<float>& GetDashes() const = 0;

 protected:
  ~PenInterface() = default;
};

// A typeface at a size (its em in user units). Ascent and descent, both
// positive, are how far the face reaches above and below the baseline.
class FontInterface : public virtual teskcore::utility::RefCountedInterface {
 public:
  virtual const teskcore::utility::UTF16String& GetName() const = 0;
  virtual int GetStyle() const = 0;
  virtual float GetSize() const = 0;
  virtual float GetAscent() const = 0;
  virtual float GetDescent() const = 0;

 protected:
  ~FontInterface() = default;
};

class SurfaceInterface : public virtual teskcore::utility::RefCountedInterface {
 public:
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;

  // Two rendering policies, kept per surface; callers set them before drawing.
  virtual void SetPolicies(int first, int second) = 0;

  // Transform and clip are drawing state. Push/pop and save/restore are two
  // names for the same stack; an unbalanced pop or restore does nothing.
  virtual void PushState() = 0;
  virtual void PopState() = 0;
  virtual void SaveState() = 0;
  virtual void RestoreState() = 0;

  // Intersects the clip with the path (under the current transform).
  virtual void ClipToPath(const PathInterface& path, int fill_rule) = 0;
  // True when the rectangle (user units, under the current transform) meets
  // the clip bounds, so drawing inside it could show.
  virtual bool IsRectInClipBounds(int left, int top, int width, int height) const = 0;

  // Applies `m` in user space, before the current transform.
  virtual void Transform(const Affine& m) = 0;
  virtual Affine GetTransform() const = 0;

  virtual void Fill(const PathInterface& path, const BrushInterface& brush, int fill_rule) = 0;
  virtual void Stroke(const PathInterface& path, const PenInterface& pen) = 0;
  virtual void PaintRect(const Rect& rect, const Color& color) = 0;

  // Advance of the first `length` units of the text; -1 measures all of it.
  virtual float MeasureText(const FontInterface& font, const teskcore::utility::UTF16String& text,
                            int length) const = 0;
  // Draws the text on its baseline through `origin`, aligned about it (0 left,
  // 1 centred, 2 right). The two further values are reserved (0).
  virtual void DrawText(const teskcore::utility::UTF16String& text, const FontInterface& font,
                        const BrushInterface& brush, Point origin, int alignment, int reserved1,
                        int reserved2) = 0;
  virtual void Flush() = 0;

 protected:
  ~SurfaceInterface() = default;
};

class SupplierInterface : public virtual teskcore::utility::RefCountedInterface {
 public:
  // The pixel-layout question: true for layout 5, false for layout 7.
  virtual bool PrefersLayout5() const = 0;

  // A surface over caller pixels (premultiplied 8-bit, `layout` 5 or 7); null
  // for a bad size, stride, layout or pointer. The pixels must outlive it.
  virtual boost::intrusive_ptr<SurfaceInterface> CreateSurface(int width, int height, int row_bytes,
                                                               int layout, void* pixels) = 0;
  // A surface over pixels of its own, cleared.
  virtual boost::intrusive_ptr<SurfaceInterface> CreateScratchSurface(int width, int height) = 0;
  virtual boost::intrusive_ptr<FontInterface> CreateFont(const teskcore::utility::UTF16String& name,
                                                         int style, float size) = 0;
  virtual boost::intrusive_ptr<BrushInterface> CreateBrush(const Color& color) = 0;
  virtual boost::intrusive_ptr<PenInterface> CreatePen(const Color& color, float width) = 0;
  virtual boost::intrusive_ptr<PathInterface> CreatePath() = 0;

 protected:
  ~SupplierInterface() = default;
};

}  // namespace teskui::pennix
