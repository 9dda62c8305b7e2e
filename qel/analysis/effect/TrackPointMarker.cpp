/*
 * Draws track point markers and computes the boxes they cover. Both sides use the same radii and
 * stroke widths, so a change to the drawn shape must be matched in MarkerHalfSize, or the clip
 * test would drop markers that are partly visible. Shapes are built in marker units around the
 * centre, and a transform on the surface applies the size. A scoped guard undoes that transform on
 * every way out.
 */
#include "qel/analysis/effect/TrackPointMarker.h"

#include <algorithm>

namespace qel::analysis::effect {
namespace px = teskui::pennix;
namespace {

// Pops the surface's drawing state when the marker is done.
class PushedState {
 public:
  // If the push itself throws, the destructor does not run, so no state is popped that was never
  // pushed.
  explicit PushedState(px::SurfaceInterface* surface) : surface_(surface) { surface_->PushState(); }
  ~PushedState() {
    // An exception leaving a destructor would end the program, so a failed pop is swallowed.
    try {
      surface_->PopState();
    } catch (...) {
    }
  }
  PushedState(const PushedState&) = delete;
  PushedState& operator=(const PushedState&) = delete;

 private:
  px::SurfaceInterface* surface_;
};

// Four strokes from the outer end `o` to the inner end `i` along both
// diagonals; the centre stays open.
void StrokeX(px::Pennix* drawer, PointF c, float i, float o, const px::PenInterface& pen) {
  const px::PathP path(drawer->GetSupplier()->CreatePath());
  // With ends 1.25 and 3 this stroke runs from 3 units up and left of the centre to 1.25 units.
  path->MoveTo({c.x - o, c.y - o});
  path->LineTo({c.x - i, c.y - i});
  path->MoveTo({c.x + o, c.y + o});
  path->LineTo({c.x + i, c.y + i});
  path->MoveTo({c.x + o, c.y - o});
  path->LineTo({c.x + i, c.y - i});
  path->MoveTo({c.x - o, c.y + o});
  path->LineTo({c.x - i, c.y + i});
  drawer->GetSurface()->Stroke(*path, pen);
}

}  // namespace

// With radius 3 and widths 1.1 and 3 this is 1.5 + 3 + 1.5 = 6, exactly the outer edge of the
// selected marker's circle.
float MarkerHalfSize(std::pair<float, float> radii, std::pair<float, float> stroke_widths) {
  return std::max(stroke_widths.first, stroke_widths.second) * 0.5f + radii.second + 1.5f;
}

FloatRect TrackPointMarkerBox(PointF centre, std::pair<float, float> radii, std::pair<float, float> size,
                              std::pair<float, float> stroke_widths) {
  const float h = MarkerHalfSize(radii, stroke_widths);
  // A marker of size 2 at (100, 50) with half-size 6 gets the box (88, 38), 24 wide and 24 high.
  return {centre.x - h * size.first, centre.y - h * size.second, 2.0f * h * size.first, 2.0f * h * size.second};
}

FloatRect ScreenPointMarkerBox(const ScreenPoint& point, ScalePair scale) {
  const std::pair<float, float> size{static_cast<float>(scale.first * point.size),
                                     static_cast<float>(scale.second * point.size)};
  return TrackPointMarkerBox({point.x * scale.first, point.y * scale.second}, kMarkerRadii, size,
                             kMarkerStrokeWidths);
}

void DrawTrackPointMarker(bool selected, PointF centre, double pixel_aspect, std::pair<float, float> radii,
                          std::pair<float, float> size, std::pair<float, float> stroke_widths,
                          const px::Color& fill, const px::Color& outline, px::Pennix* drawer) {
  px::SurfaceInterface* surface = drawer->GetSurface();
  px::SupplierInterface* supplier = drawer->GetSupplier();
  const PixelRect box = IntRectFromFloatRect(TrackPointMarkerBox(centre, radii, size, stroke_widths));
  // Tested before the push and the pens, so a marker outside the clip costs almost nothing.
  if (!surface->IsRectInClipBounds(box.left, box.top, box.width, box.height)) return;

  const PushedState pushed(surface);
  const float thin = stroke_widths.first;
  const float wide = stroke_widths.second;
  const px::PenP fill_pen(supplier->CreatePen(fill, selected ? wide : thin));
  const px::PenP outline_pen(supplier->CreatePen(outline, wide));
  // A zero factor would collapse the scaling; the guard still pops the state on this return.
  if (size.first == 0.0f || size.second == 0.0f) return;

  // At pixel aspect 2 a size of 1 becomes a horizontal factor of 0.5.
  const double sx = size.first / pixel_aspect;
  const double sy = size.second;
  surface->Transform(sx == 1.0 && sy == 1.0 ? px::Affine{} : px::Affine::ScalingAbout(sx, sy, centre));

  const float r1 = radii.first;
  const float r2 = radii.second;
  if (selected) {
    if (outline.alpha != 0.0f) {
      const px::PathP circle(supplier->CreatePath());
      // The radius is 1.5 + 3 = 4.5, so a stroke 3 wide covers 3 to 6 units from the centre.
      circle->Arc(centre, wide * 0.5f + r2, 0.0f, 360.0f);
      surface->Stroke(*circle, *outline_pen);
    }
    if (fill.alpha != 0.0f) StrokeX(drawer, centre, r1 - 0.5f, r2 + 0.5f, *fill_pen);
  } else {
    // The halo comes first so that the coloured X lies on top. It reaches half a unit further at
    // both ends, 0.75 to 3.5 against 1.25 to 3, and is wider, which leaves a rim around the
    // colour.
    if (outline.alpha != 0.0f) StrokeX(drawer, centre, r1 - 0.5f, r2 + 0.5f, *outline_pen);
    if (fill.alpha != 0.0f) StrokeX(drawer, centre, r1, r2, *fill_pen);
  }
}

}  // namespace qel::analysis::effect
