// The raster back end: premultiplied 8-bit pixels in layout 5 or 7, every
// operation turned into polygons and composited source-over by scanline
// coverage.
#pragma once

#include <cstdint>
#include <vector>

#include "pennix/Geometry.h"
#include "pennix/SurfaceBase.h"

namespace teskui::pennix {

class RasterSurface final : public SurfaceBase {
 public:
  // Over caller pixels, which must outlive the surface.
  RasterSurface(int width, int height, int row_bytes, int layout, void* pixels);
  // Over pixels of its own, cleared, in layout 5.
  RasterSurface(int width, int height);

  void ClipToPath(const PathInterface& path, int fill_rule) override;
  void Fill(const PathInterface& path, const BrushInterface& brush, int fill_rule) override;
  void Stroke(const PathInterface& path, const PenInterface& pen) override;
  void PaintRect(const Rect& rect, const Color& color) override;
  void DrawText(const teskcore::utility::UTF16String& text, const FontInterface& font,
                const BrushInterface& brush, Point origin, int alignment, int reserved1,
                int reserved2) override;
  void Flush() override;

  int GetLayout() const { return layout_; }
  int GetRowBytes() const { return row_bytes_; }
  std::uint8_t* GetPixels() const { return pixels_; }

 private:
  void Composite(const std::vector<Polyline>& device_polygons, int fill_rule, const Color& color);

  int row_bytes_;
  int layout_;
  std::uint8_t* pixels_;
  std::vector<std::uint8_t> own_pixels_;
};

}  // namespace teskui::pennix
