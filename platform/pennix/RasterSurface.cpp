/*
 * Draws fills, strokes, rectangles and text by turning each into polygons in device coordinates
 * and blending them into 32-bit pixels. The drawing calls all end in Composite, which rasterizes
 * within the state's clip bounds, scales the coverage by the clip mask and blends row by row.
 * ClipToPath runs the same rasterizer but stores the coverage as a new mask in the state, where
 * later drawing calls pick it up.
 */
#include "pennix/RasterSurface.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "pennix/InterfaceFonts.h"
#include "pennix/ScanlineRasterizer.h"
#include "pennix/TextMetrics.h"
#include "teskcore/testing/StandInWork.h"

namespace teskui::pennix {
namespace {

// Works on its own copy of the polygons, so an identity transform can hand them straight back.
std::vector<Polyline> MapPolygons(std::vector<Polyline> polygons, const Affine& m) {
  if (m.IsIdentity()) return polygons;
  for (Polyline& poly : polygons) {
    // The inputs go in by value, so writing p.x first does not disturb the result for p.y.
    for (Vec2& p : poly.points) m.Apply(p.x, p.y, p.x, p.y);
  }
  return polygons;
}

// A negative width or height only reverses the winding, which the non-zero rule fills just the
// same.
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

}  // namespace

RasterSurface::RasterSurface(int width, int height, int row_bytes, int layout, void* pixels)
    : SurfaceBase(width, height), row_bytes_(row_bytes), layout_(layout), pixels_(static_cast<std::uint8_t*>(pixels)) {}

RasterSurface::RasterSurface(int width, int height)
    : SurfaceBase(width, height), row_bytes_(width * 4), layout_(kLayoutARGB),
      own_pixels_(static_cast<std::size_t>(width) * height * 4, 0) {
  // own_pixels_ is not resized after this, so the pointer stays valid as long as the surface does.
  pixels_ = own_pixels_.data();
}

namespace {

// Source-over of a premultiplied colour along one row of coverage, in
// integers scaled by 255·255. The byte order is a template argument so the
// channel offsets are constants.
template <int kLayout>
void BlendRow(std::uint8_t* row, int x0, int x1, const float* coverage, const float* mask_row,
              const std::uint32_t src[4]) {
  constexpr int kA = kLayout == kLayoutBGRA ? 3 : 0;
  constexpr int kR = kLayout == kLayoutBGRA ? 2 : 1;
  constexpr int kG = kLayout == kLayoutBGRA ? 1 : 2;
  constexpr int kB = kLayout == kLayoutBGRA ? 0 : 3;
  constexpr std::uint32_t kOne = 255 * 255;
  const bool opaque = src[0] == 255;
  for (int x = x0; x < x1; ++x) {
    // coverage starts at column x0, while mask_row starts at column 0 of the surface, hence the
    // two different indexes.
    float k = coverage[x - x0];
    if (mask_row) k *= mask_row[x];
    // Rounds to 0..255; coverage below 1/510 becomes 0 and leaves the pixel untouched.
    const auto kk = static_cast<std::uint32_t>(std::min(k, 1.0f) * 255.0f + 0.5f);
    if (kk == 0) continue;
    std::uint8_t* px = row + x * 4;
    // An opaque colour at full coverage replaces the pixel, so the old value need not be read.
    if (kk == 255 && opaque) {
      px[kA] = 255;
      px[kR] = static_cast<std::uint8_t>(src[1]);
      px[kG] = static_cast<std::uint8_t>(src[2]);
      px[kB] = static_cast<std::uint8_t>(src[3]);
      continue;
    }
    // The share of the old pixel that remains, on the 255·255 scale. With source alpha 128 and kk
    // 255, keep is 65025 - 32640 = 32385, and an old alpha of 255 blends to 255 again. As no
    // premultiplied channel exceeds the source alpha, the result cannot pass 255, and the sums fit
    // in 32 bits.
    const std::uint32_t keep = kOne - src[0] * kk;
    const auto blend = [&](std::uint32_t s, std::uint8_t d) {
      return static_cast<std::uint8_t>((s * kk * 255 + d * keep + kOne / 2) / kOne);
    };
    px[kA] = blend(src[0], px[kA]);
    px[kR] = blend(src[1], px[kR]);
    px[kG] = blend(src[2], px[kG]);
    px[kB] = blend(src[3], px[kB]);
  }
}

}  // namespace

void RasterSurface::Composite(const std::vector<Polyline>& device_polygons, int fill_rule, const Color& color) {
  const float alpha = std::clamp(color.alpha, 0.0f, 1.0f);
  if (alpha <= 0.0f) return;
  // Premultiplied source, in 0..255: alpha, red, green, blue.
  const auto channel = [alpha](float c) {
    // Red 0.5 at alpha 0.5 gives 64, and channel(1.0f) gives the alpha itself, here 128.
    return static_cast<std::uint32_t>(std::clamp(c, 0.0f, 1.0f) * alpha * 255.0f + 0.5f);
  };
  const std::uint32_t src[4] = {channel(1.0f), channel(color.red), channel(color.green), channel(color.blue)};
  // Without a mask, clip_bounds alone limits the drawing.
  const std::vector<float>* mask = State().clip_mask.get();
  const int width = GetWidth();
  const bool reversed = layout_ == kLayoutBGRA;
  // Rows and columns are not checked again before pixels are written, so clip_bounds must stay
  // inside the surface.
  RasterizePolygons(device_polygons, fill_rule, State().clip_bounds,
                    [&](int y, int x0, int x1, const float* coverage) {
                      std::uint8_t* row = pixels_ + static_cast<std::ptrdiff_t>(y) * row_bytes_;
                      const float* mask_row = mask ? mask->data() + static_cast<std::size_t>(y) * width : nullptr;
                      if (reversed) {
                        BlendRow<kLayoutBGRA>(row, x0, x1, coverage, mask_row, src);
                      } else {
                        BlendRow<kLayoutARGB>(row, x0, x1, coverage, mask_row, src);
                      }
                    });
}

// Narrows the clip: each mask value is the path's coverage times the old mask value, so repeated
// clips multiply and soft edges are kept. The old mask is only read, so another holder of it sees
// no change.
void RasterSurface::ClipToPath(const PathInterface& path, int fill_rule) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  const std::vector<Polyline> polygons = FlattenPath(path.Elements(), State().transform, kFlatteningTolerance);
  const int width = GetWidth();
  auto mask = std::make_shared<std::vector<float>>(static_cast<std::size_t>(width) * GetHeight(), 0.0f);
  const std::vector<float>* old_mask = State().clip_mask.get();
  // Starts inside out so that the first covered pixel sets all four sides. On a 100 by 50 surface
  // it is {100, 50, 0, 0}, and pixel (7, 3) makes it {7, 3, 8, 4}. With no covered pixel it stays
  // empty.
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
  // The state may change only now: the pass above was still reading the old mask through a plain
  // pointer and the old bounds by reference.
  State().clip_mask = std::move(mask);
  State().clip_bounds = bounds.IsEmpty() ? IntRect{} : Intersect(bounds, State().clip_bounds);
}

// The path is transformed as it is flattened, so the tolerance holds in device pixels at any
// scale.
void RasterSurface::Fill(const PathInterface& path, const BrushInterface& brush, int fill_rule) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  Composite(FlattenPath(path.Elements(), State().transform, kFlatteningTolerance), fill_rule, brush.GetColor());
}

// The stroke outline is built in user units and transformed afterwards, so an uneven scale
// distorts the pen as well as the path. The tolerance is divided by the largest scale to keep the
// error the same on the device: at scale 4 it is a quarter. A scale of zero returns before that
// division.
void RasterSurface::Stroke(const PathInterface& path, const PenInterface& pen) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  const Affine& m = State().transform;
  const double scale = MaxScale(m);
  if (scale <= 0.0) return;
  const double tolerance = kFlatteningTolerance / scale;  // in user units
  const std::vector<Polyline> lines = FlattenPath(path.Elements(), Affine{}, tolerance);
  // Under the non-zero rule, overlapping pieces that wind the same way merge, where even-odd would
  // leave holes.
  Composite(MapPolygons(StrokePolygons(lines, pen.GetWidth(), pen.GetDashes(), tolerance), m), kFillNonZero,
            pen.GetColor());
}

// The corners are transformed one by one, so a rotated or skewed rectangle is still drawn
// correctly.
void RasterSurface::PaintRect(const Rect& rect, const Color& color) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  Composite(MapPolygons(RectPolygons({rect}), State().transform), kFillNonZero, color);
}

// Text is drawn as filled glyph outlines, laid out in user units and then put through the same
// transform as any path.
void RasterSurface::DrawText(const teskcore::utility::UTF16String& text, const FontInterface& font,
                             const BrushInterface& brush, Point origin, int alignment, int, int) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  const std::vector<PathElement> outline =
      LayOutTextOutline(GetInterfaceFace(font.GetName()), font.GetSize(), text, origin, alignment);
  Composite(FlattenPath(outline, State().transform, kFlatteningTolerance), kFillNonZero, brush.GetColor());
}

// Each drawing call has already written its pixels, so there is nothing pending to push out.
void RasterSurface::Flush() { const teskcore::testing::ScopedStandInWork stand_in_work; }

}  // namespace teskui::pennix
