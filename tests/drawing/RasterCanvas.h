// A raster surface over pixels the test can read.
#pragma once

#include <cstdint>
#include <vector>

#include "pennix/Suppliers.h"
#include "teskui/pennix/Pennix.h"

namespace drawing_test {

// Gives drawing tests a surface over a pixel buffer they own, so they can draw through it and then
// read the bytes back. The constructor makes the supplier, then the surface on the zeroed buffer.
struct RasterCanvas {
  RasterCanvas(int w, int h, int layout = teskui::pennix::kLayoutARGB)
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4, 0),
        supplier(teskui::pennix::CreateRasterSupplier(layout == teskui::pennix::kLayoutARGB)),
        surface(supplier->CreateSurface(w, h, w * 4, layout, pixels.data())) {}

  // Four bytes per pixel, rows without padding: at width 10, Pixel(2, 1) is byte 48. Coordinates
  // are not checked.
  const std::uint8_t* Pixel(int x, int y) const { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
  // Alpha of a layout-5 pixel.
  int Alpha(int x, int y) const { return Pixel(x, y)[0]; }

  teskui::pennix::PathP Path() const { return teskui::pennix::PathP(supplier->CreatePath()); }
  teskui::pennix::BrushP Brush(const teskui::pennix::Color& c) const {
    return teskui::pennix::BrushP(supplier->CreateBrush(c));
  }

  int width;
  int height;
  // Declared before the surface, which draws into this memory, so it must not be resized.
  std::vector<std::uint8_t> pixels;
  teskui::pennix::SupplierP supplier;
  teskui::pennix::SurfaceP surface;
};

inline constexpr teskui::pennix::Color kOpaqueWhite{1.0f, 1.0f, 1.0f, 1.0f};

}  // namespace drawing_test
