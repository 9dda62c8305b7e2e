/*
 * Plans the stripes as plain geometry, then draws them as two filled paths, one for each colour.
 * The panel and world entry points share that drawing step and differ in where the surface comes
 * from. The world version draws opaque and writes the wanted alpha into the pixels once the
 * surface has ended.
 */
#include "qel/effect/Stripes.h"

#include <algorithm>
#include <cmath>

#include "qel/effect/PennixDrawing.h"

namespace qel::effect {
namespace {

using teskui::pennix::Color;
using teskui::pennix::Pennix;
using teskui::pennix::Point;
using teskui::pennix::Rect;

// Used twice: for the stripe's width relative to half the height, and for its sideways lean per
// unit of height.
constexpr float kSlant = 1.414f;

void AddPolygon(teskui::pennix::PathInterface& path, const StripePolygon& p) {
  path.MoveTo(p[0]);
  path.LineTo(p[1]);
  path.LineTo(p[2]);
  path.LineTo(p[3]);
  path.Close();
}

// Draws on the surface of `pennix`, whose policies are already set.
void DrawStripes(const Rect& rect, const Color& a, const Color& b, const Pennix& pennix) {
  teskui::pennix::SurfaceInterface* surface = pennix.GetSurface();
  const StripePlan plan = PlanStripes(rect);
  if (plan.empty) return;
  if (a == b || plan.plain) {
    surface->PaintRect(rect, a);
    return;
  }
  teskui::pennix::SupplierInterface* supplier = pennix.GetSupplier();
  const teskui::pennix::PathP path_a(supplier->CreatePath());
  const teskui::pennix::PathP path_b(supplier->CreatePath());
  // Indices 0, 2, 4 go to colour A and 1, 3, 5 to colour B, so each colour needs a single fill.
  for (size_t i = 0; i < plan.stripes.size(); ++i) AddPolygon(i % 2 == 0 ? *path_a : *path_b, plan.stripes[i]);
  const teskui::pennix::BrushP brush_a(supplier->CreateBrush(a));
  const teskui::pennix::BrushP brush_b(supplier->CreateBrush(b));
  // At a height of 1 the stripes are 1.414 wide but advance 0.414, so stripes of one colour
  // overlap. The non-zero rule keeps those overlaps filled, where an even-odd rule would leave
  // holes.
  surface->Fill(*path_a, *brush_a, teskui::pennix::kFillNonZero);
  surface->Fill(*path_b, *brush_b, teskui::pennix::kFillNonZero);
}

}  // namespace

StripePlan PlanStripes(const Rect& rect) {
  StripePlan plan;
  const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h) || w <= 0.0f || h <= 0.0f) {
    plan.empty = true;
    return plan;
  }
  const float half = h * 0.5f;
  const auto n = static_cast<int64_t>(half + 0.5f);
  const float sw = static_cast<float>(n) * kSlant;
  const float s = h * kSlant;
  const float step = sw - 1.0f;
  // A step of zero or less would keep the loop below from ever ending. At height 0.8, n is 0 and
  // the step is -1.
  if (step <= 0.0f) {
    plan.plain = true;
    return plan;
  }
  // For x = 0, width 100 and height 20: n = 10, sw = 14.14, s = 28.28 and step = 13.14. Stripes
  // start at -28.28 and the tenth, at 89.98, is the last. The first one's top edge begins at 0,
  // since the lean moves it right by s.
  for (float x0 = -s; x0 < x + w; x0 += step) {
    plan.stripes.push_back(StripePolygon{Point{x0, y + h}, Point{x0 + sw, y + h}, Point{x0 + sw + s, y},
                                         Point{x0 + s, y}});
  }
  return plan;
}

void FillStripes(const Rect& rect, const Color& a, const Color& b, Pennix* pennix) {
  if (pennix == nullptr || pennix->GetSurface() == nullptr) return;
  SetSurfacePolicies(pennix->GetSurface());
  DrawStripes(rect, a, b, *pennix);
}

void FillStripesInWorld(LF_InData* in_data, LF_OutData* out_data, Color a, Color b,
                        const boost::shared_ptr<World8>& world) {
  const bool equal = a == b;
  // Taken before the alphas are overwritten below; 0.5 gives 127. Colour B's own alpha plays no
  // part in the result.
  const auto alpha = static_cast<uint8_t>(std::clamp(a.alpha, 0.0f, 1.0f) * 255.0f);
  if (!equal) {
    a.alpha = 1.0f;
    b.alpha = 1.0f;
  }
  teskui::pennix::SupplierP supplier;
  GetHostDrawingSupplier(in_data, out_data, supplier);
  if (supplier) {
    const PennixWorldSurface surface(in_data, supplier.Get(), world->World());
    if (surface.GetSurface() != nullptr) {
      SetSurfacePolicies(surface.GetSurface());
      const Rect rect{0.0f, 0.0f, static_cast<float>(world->Width()), static_cast<float>(world->Height())};
      DrawStripes(rect, a, b, surface.GetPennix());
    }
  }
  if (equal || alpha == 255) return;
  // The surface has ended by now. Writing alpha earlier would let its closing byte reversal and
  // alpha conversion alter the result.
  for (int32_t y = 0; y < world->Height(); ++y) {
    LF_Pixel8* row = world->Row(y);
    for (int32_t x = 0; x < world->Width(); ++x) row[x].alpha = alpha;
  }
}

}  // namespace qel::effect
