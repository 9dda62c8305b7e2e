/*
 * Traces the rectangle's outline as one closed path, corner by corner, and fills it.
 */
#include "teskui/utils/RoundedFill.h"

#include <algorithm>

namespace teskui::utils {

void DrawRoundedFill(const pennix::Pennix& drawer, const pennix::Rect& rect, const pennix::Color& color,
                     float radius, unsigned corners) {
  pennix::SupplierInterface* supplier = drawer.GetSupplier();
  pennix::SurfaceInterface* surface = drawer.GetSurface();
  // The size test also keeps the clamp below valid: a negative side would put its upper bound
  // under 0.
  if (!supplier || !surface || rect.width <= 0.0f || rect.height <= 0.0f) return;
  // A 100 by 20 rectangle with radius 15 gets r = 10, so the arcs at one end meet without
  // overlapping.
  const float r = std::clamp(radius, 0.0f, 0.5f * std::min(rect.width, rect.height));
  const float l = rect.x, t = rect.y, rt = rect.x + rect.width, b = rect.y + rect.height;
  pennix::PathP path(supplier->CreatePath());
  pennix::BrushP brush(supplier->CreateBrush(color));
  if (!path || !brush) return;
  // Clockwise on screen from the top-left corner; each corner is an arc or a point.
  const auto corner = [&](unsigned bit, pennix::Point sharp, pennix::Point centre, float start) {
    if ((corners & bit) && r > 0.0f) {
      path->Arc(centre, r, start, 90.0f);
    } else {
      path->LineTo(sharp);
    }
  };
  // The top-left arc runs from 180 degrees at (l, t + r) to 270 at (l + r, t). The calls must keep
  // this order, or the outline crosses itself.
  corner(kCornerTopLeft, {l, t}, {l + r, t + r}, 180.0f);
  corner(kCornerTopRight, {rt, t}, {rt - r, t + r}, 270.0f);
  corner(kCornerBottomRight, {rt, b}, {rt - r, b - r}, 0.0f);
  corner(kCornerBottomLeft, {l, b}, {l + r, b - r}, 90.0f);
  path->Close();
  surface->Fill(*path, *brush, pennix::kFillNonZero);
}

}  // namespace teskui::utils
