#include "tests/lumora/per_pixel_images.h"

#include <algorithm>
#include <cmath>

#include "lumora/PF_Constants.h"
#include "lumora/PF_Utility.h"

namespace lumora::testing::per_pixel {
namespace images = host::images;

namespace {

PF_LRect WholeWorld(const PF_EffectWorld& world) { return {0, 0, world.width, world.height}; }

bool IsEmpty(const PF_LRect& r) { return r.right <= r.left || r.bottom <= r.top; }

bool Inside(const PF_EffectWorld& world, int32_t x, int32_t y) {
  return x >= 0 && y >= 0 && x < world.width && y < world.height;
}

}  // namespace

PF_Err Copy(const PF_EffectWorld* src, PF_EffectWorld* dst, const PF_LRect* src_rect, const PF_LRect* dst_rect) {
  if (src == nullptr || dst == nullptr || src->data == nullptr || dst->data == nullptr) return PF_Err_BAD_PARAMETER;
  const PF_LRect s = src_rect ? *src_rect : WholeWorld(*src);
  const PF_LRect d = dst_rect ? *dst_rect : WholeWorld(*dst);
  if (IsEmpty(s) || IsEmpty(d)) return PF_Err_NONE;
  const double sx_scale = double(s.right - s.left) / (d.right - d.left);
  const double sy_scale = double(s.bottom - s.top) / (d.bottom - d.top);
  for (int32_t y = std::max(d.top, 0); y < std::min(d.bottom, dst->height); ++y) {
    const auto sy = static_cast<int32_t>(s.top + std::floor((y - d.top + 0.5) * sy_scale));
    for (int32_t x = std::max(d.left, 0); x < std::min(d.right, dst->width); ++x) {
      const auto sx = static_cast<int32_t>(s.left + std::floor((x - d.left + 0.5) * sx_scale));
      if (!Inside(*src, sx, sy)) continue;
      images::Write(*dst, x, y, images::Read(*src, sx, sy));
    }
  }
  return PF_Err_NONE;
}

PF_Err Fill(PF_EffectWorld* world, const PF_Pixel8* color, const PF_LRect* rect) {
  if (world == nullptr || world->data == nullptr) return PF_Err_BAD_PARAMETER;
  const PF_LRect r = rect ? *rect : WholeWorld(*world);
  PF_PixelFloat v{};
  if (color) v = {color->alpha / 255.0f, color->red / 255.0f, color->green / 255.0f, color->blue / 255.0f};
  for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, world->height); ++y)
    for (int32_t x = std::max(r.left, 0); x < std::min(r.right, world->width); ++x) images::Write(*world, x, y, v);
  return PF_Err_NONE;
}

PF_Err Transfer(const PF_LRect* src_rect, const PF_EffectWorld* src, int32_t mode, int32_t dest_x, int32_t dest_y,
                PF_EffectWorld* dst) {
  if (src == nullptr || dst == nullptr || src->data == nullptr || dst->data == nullptr) return PF_Err_BAD_PARAMETER;
  if (mode != PF_Xfer_IN_FRONT) return PF_Err_BAD_MODE;
  const PF_LRect s = src_rect ? *src_rect : WholeWorld(*src);
  for (int32_t y = s.top; y < s.bottom; ++y) {
    for (int32_t x = s.left; x < s.right; ++x) {
      const int32_t dx = dest_x + (x - s.left);
      const int32_t dy = dest_y + (y - s.top);
      if (!Inside(*src, x, y) || !Inside(*dst, dx, dy)) continue;
      const PF_PixelFloat a = images::Read(*src, x, y);
      const PF_PixelFloat b = images::Read(*dst, dx, dy);
      const float out_alpha = a.alpha + b.alpha * (1.0f - a.alpha);
      PF_PixelFloat out{out_alpha, 0, 0, 0};
      if (out_alpha > 0) {
        const auto mix = [&](float ca, float cb) { return (ca * a.alpha + cb * b.alpha * (1.0f - a.alpha)) / out_alpha; };
        out.red = mix(a.red, b.red);
        out.green = mix(a.green, b.green);
        out.blue = mix(a.blue, b.blue);
      }
      images::Write(*dst, dx, dy, out);
    }
  }
  return PF_Err_NONE;
}

PF_Err Premultiply(PF_EffectWorld* world, bool forward) {
  if (world == nullptr || world->data == nullptr) return PF_Err_BAD_PARAMETER;
  for (int32_t y = 0; y < world->height; ++y) {
    for (int32_t x = 0; x < world->width; ++x) {
      PF_PixelFloat v = images::Read(*world, x, y);
      const float k = forward ? v.alpha : (v.alpha > 0 ? 1.0f / v.alpha : 0.0f);
      v.red *= k;
      v.green *= k;
      v.blue *= k;
      images::Write(*world, x, y, v);
    }
  }
  return PF_Err_NONE;
}

}  // namespace lumora::testing::per_pixel
