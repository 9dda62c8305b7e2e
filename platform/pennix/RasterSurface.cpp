#include "pennix/RasterSurface.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "pennix/ScanlineRasterizer.h"
#include "pennix/TextMetrics.h"

namespace teskui::pennix {
namespace {

std::vector<Polyline> MapPolygons(std::vector<Polyline> polygons, const Affine& m) {
  if (m.IsIdentity()) return polygons;
  for (Polyline& poly : polygons) {
    for (Vec2& p : poly.points) m.Apply(p.x, p.y, p.x, p.y);
  }
  return polygons;
}

std::vector<Polyline> RectPolygons(const std::vector<Rect>& rects) {
  std::vector<Polyline> out;
  for (const Rect& r : rects) {
    Polyline poly;
    poly.closed = true;
    poly.points = {{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
    out.push_back(std::move(poly));
  }
  return out;
}

std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f); }

}  // namespace

RasterSurface::RasterSurface(int width, int height, int row_bytes, int layout, void* pixels)
    : SurfaceBase(width, height), row_bytes_(row_bytes), layout_(layout), pixels_(static_cast<std::uint8_t*>(pixels)) {}

RasterSurface::RasterSurface(int width, int height)
    : SurfaceBase(width, height), row_bytes_(width * 4), layout_(kLayoutARGB),
      own_pixels_(static_cast<std::size_t>(width) * height * 4, 0) {
  pixels_ = own_pixels_.data();
}

void RasterSurface::Composite(const std::vector<Polyline>& device_polygons, int fill_rule, const Color& color) {
  const float alpha = std::clamp(color.alpha, 0.0f, 1.0f);
  if (alpha <= 0.0f) return;
  // Premultiplied source, in 0..255.
  const float src[4] = {alpha * 255.0f, std::clamp(color.red, 0.0f, 1.0f) * alpha * 255.0f,
                        std::clamp(color.green, 0.0f, 1.0f) * alpha * 255.0f,
                        std::clamp(color.blue, 0.0f, 1.0f) * alpha * 255.0f};
  // Byte offsets of alpha, red, green, blue within a pixel.
  const int offsets5[4] = {0, 1, 2, 3};
  const int offsets7[4] = {3, 2, 1, 0};
  const int* off = layout_ == kLayoutBGRA ? offsets7 : offsets5;
  const std::vector<float>* mask = State().clip_mask.get();
  const int width = GetWidth();
  RasterizePolygons(device_polygons, fill_rule, State().clip_bounds,
                    [&](int y, int x0, int x1, const float* coverage) {
                      std::uint8_t* row = pixels_ + static_cast<std::ptrdiff_t>(y) * row_bytes_;
                      const float* mask_row = mask ? mask->data() + static_cast<std::size_t>(y) * width : nullptr;
                      for (int x = x0; x < x1; ++x) {
                        float k = coverage[x - x0];
                        if (mask_row) k *= mask_row[x];
                        if (k <= 0.0f) continue;
                        std::uint8_t* px = row + x * 4;
                        const float keep = 1.0f - alpha * k;
                        for (int c = 0; c < 4; ++c) px[off[c]] = ToByte(src[c] * k + px[off[c]] * keep);
                      }
                    });
}

void RasterSurface::ClipToPath(const PathInterface& path, int fill_rule) {
  const std::vector<Polyline> polygons = FlattenPath(path.Elements(), State().transform, kFlatteningTolerance);
  const int width = GetWidth();
  auto mask = std::make_shared<std::vector<float>>(static_cast<std::size_t>(width) * GetHeight(), 0.0f);
  const std::vector<float>* old_mask = State().clip_mask.get();
  IntRect bounds{width, GetHeight(), 0, 0};
  RasterizePolygons(polygons, fill_rule, State().clip_bounds, [&](int y, int x0, int x1, const float* coverage) {
    const std::size_t row = static_cast<std::size_t>(y) * width;
    for (int x = x0; x < x1; ++x) {
      const float k = coverage[x - x0] * (old_mask ? (*old_mask)[row + x] : 1.0f);
      (*mask)[row + x] = k;
      if (k > 0.0f) {
        bounds.left = std::min(bounds.left, x);
        bounds.right = std::max(bounds.right, x + 1);
        bounds.top = std::min(bounds.top, y);
        bounds.bottom = std::max(bounds.bottom, y + 1);
      }
    }
  });
  State().clip_mask = std::move(mask);
  State().clip_bounds = bounds.IsEmpty() ? IntRect{} : Intersect(bounds, State().clip_bounds);
}

void RasterSurface::Fill(const PathInterface& path, const BrushInterface& brush, int fill_rule) {
  Composite(FlattenPath(path.Elements(), State().transform, kFlatteningTolerance), fill_rule, brush.GetColor());
}

void RasterSurface::Stroke(const PathInterface& path, const PenInterface& pen) {
  const Affine& m = State().transform;
  const double scale = MaxScale(m);
  if (scale <= 0.0) return;
  const double tolerance = kFlatteningTolerance / scale;  // in user units
  const std::vector<Polyline> lines = FlattenPath(path.Elements(), Affine{}, tolerance);
  Composite(MapPolygons(StrokePolygons(lines, pen.GetWidth(), pen.GetDashes(), tolerance), m), kFillNonZero,
            pen.GetColor());
}

void RasterSurface::PaintRect(const Rect& rect, const Color& color) {
  Composite(MapPolygons(RectPolygons({rect}), State().transform), kFillNonZero, color);
}

void RasterSurface::DrawText(const teskcore::utility::UTF16String& text, const FontInterface& font,
                             const BrushInterface& brush, Point origin, int alignment, int, int) {
  const std::vector<Rect> boxes = LayoutGlyphBoxes(font.GetSize(), text, origin, alignment);
  Composite(MapPolygons(RectPolygons(boxes), State().transform), kFillNonZero, brush.GetColor());
}

}  // namespace teskui::pennix
