/*
 * Copies, fills, composites and premultiplies images one pixel at a time, with every pixel going
 * through images::Read and images::Write as floats. The four operations share no state: each
 * rejects a null world or null data first, then limits its work to pixels that exist in the
 * worlds. A null rectangle stands for the whole world, and parts that fall outside are skipped
 * without an error.
 */
#include "tests/lumora/per_pixel_images.h"

#include <algorithm>
#include <cmath>

#include "lumora/LF_Constants.h"
#include "lumora/LF_Utility.h"

namespace lumora::testing::per_pixel {
namespace images = host::images;

namespace {

LF_Rect WholeWorld(const LF_World& world) { return {0, 0, world.width, world.height}; }

bool IsEmpty(const LF_Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

bool Inside(const LF_World& world, int32_t x, int32_t y) {
  return x >= 0 && y >= 0 && x < world.width && y < world.height;
}

}  // namespace

// Scales by nearest neighbour: each destination pixel centre is mapped back into the source
// rectangle. With a source 4 wide and a destination 2 wide the scale is 2, so x = 0 reads
// floor(0.5 * 2) = 1 and x = 1 reads floor(1.5 * 2) = 3.
LF_Err Copy(const LF_World* src, LF_World* dst, const LF_Rect* src_rect, const LF_Rect* dst_rect) {
  if (src == nullptr || dst == nullptr || src->data == nullptr || dst->data == nullptr) return LF_Err_BAD_PARAMETER;
  const LF_Rect s = src_rect ? *src_rect : WholeWorld(*src);
  const LF_Rect d = dst_rect ? *dst_rect : WholeWorld(*dst);
  // Must come before the scales are computed, because they divide by the destination's width and
  // height.
  if (IsEmpty(s) || IsEmpty(d)) return LF_Err_NONE;
  const double sx_scale = double(s.right - s.left) / (d.right - d.left);
  const double sy_scale = double(s.bottom - s.top) / (d.bottom - d.top);
  // Only the loop bounds are clipped. The mapping below still measures from the unclipped d.top
  // and d.left, so a rectangle that hangs over the edge keeps its scale and alignment.
  for (int32_t y = std::max(d.top, 0); y < std::min(d.bottom, dst->height); ++y) {
    const auto sy = static_cast<int32_t>(s.top + std::floor((y - d.top + 0.5) * sy_scale));
    for (int32_t x = std::max(d.left, 0); x < std::min(d.right, dst->width); ++x) {
      const auto sx = static_cast<int32_t>(s.left + std::floor((x - d.left + 0.5) * sx_scale));
      // Where the source rectangle reaches outside the source, the destination pixel keeps its old
      // value.
      if (!Inside(*src, sx, sy)) continue;
      images::Write(*dst, x, y, images::Read(*src, sx, sy));
    }
  }
  return LF_Err_NONE;
}

LF_Err Fill(LF_World* world, const LF_Pixel8* color, const LF_Rect* rect) {
  if (world == nullptr || world->data == nullptr) return LF_Err_BAD_PARAMETER;
  const LF_Rect r = rect ? *rect : WholeWorld(*world);
  // Without a colour the fill is zero in all four channels, that is transparent black.
  LF_PixelFloat v{};
  if (color) v = {color->alpha / 255.0f, color->red / 255.0f, color->green / 255.0f, color->blue / 255.0f};
  for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, world->height); ++y)
    for (int32_t x = std::max(r.left, 0); x < std::min(r.right, world->width); ++x) images::Write(*world, x, y, v);
  return LF_Err_NONE;
}

// Places the source rectangle, unscaled, with its top left corner at dest_x, dest_y. The offsets
// count from s.left and s.top even when those lie outside the source, so clipping doesn't shift
// the picture.
LF_Err Transfer(const LF_Rect* src_rect, const LF_World* src, int32_t mode, int32_t dest_x, int32_t dest_y,
                LF_World* dst) {
  if (src == nullptr || dst == nullptr || src->data == nullptr || dst->data == nullptr) return LF_Err_BAD_PARAMETER;
  if (mode != LF_Transfer_IN_FRONT) return LF_Err_BAD_MODE;
  const LF_Rect s = src_rect ? *src_rect : WholeWorld(*src);
  for (int32_t y = s.top; y < s.bottom; ++y) {
    for (int32_t x = s.left; x < s.right; ++x) {
      const int32_t dx = dest_x + (x - s.left);
      const int32_t dy = dest_y + (y - s.top);
      if (!Inside(*src, x, y) || !Inside(*dst, dx, dy)) continue;
      const LF_PixelFloat a = images::Read(*src, x, y);
      const LF_PixelFloat b = images::Read(*dst, dx, dy);
      // Colours are not premultiplied here, so the mix weights each by its alpha and divides by
      // the result's alpha. Red 1 at alpha 0.5 over red 0 at alpha 1 gives alpha 1 and red 0.5.
      const float out_alpha = a.alpha + b.alpha * (1.0f - a.alpha);
      LF_PixelFloat out{out_alpha, 0, 0, 0};
      // Two fully transparent pixels give alpha 0; the colour then stays 0 instead of being
      // divided by zero.
      if (out_alpha > 0) {
        const auto mix = [&](float ca, float cb) { return (ca * a.alpha + cb * b.alpha * (1.0f - a.alpha)) / out_alpha; };
        out.red = mix(a.red, b.red);
        out.green = mix(a.green, b.green);
        out.blue = mix(a.blue, b.blue);
      }
      images::Write(*dst, dx, dy, out);
    }
  }
  return LF_Err_NONE;
}

LF_Err Premultiply(LF_World* world, bool forward) {
  if (world == nullptr || world->data == nullptr) return LF_Err_BAD_PARAMETER;
  for (int32_t y = 0; y < world->height; ++y) {
    for (int32_t x = 0; x < world->width; ++x) {
      LF_PixelFloat v = images::Read(*world, x, y);
      // Going back divides by alpha. At alpha 0 the colour can't be recovered, so it becomes 0.
      const float k = forward ? v.alpha : (v.alpha > 0 ? 1.0f / v.alpha : 0.0f);
      v.red *= k;
      v.green *= k;
      v.blue *= k;
      images::Write(*world, x, y, v);
    }
  }
  return LF_Err_NONE;
}

}  // namespace lumora::testing::per_pixel
