#include "lumora/host/Images.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "lumora/PF_Constants.h"
#include "lumora/PF_Utility.h"

namespace lumora::host::images {
namespace {

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

PF_LRect WholeWorld(const PF_EffectWorld& world) { return {0, 0, world.width, world.height}; }

bool IsEmpty(const PF_LRect& r) { return r.right <= r.left || r.bottom <= r.top; }

uint8_t* PixelAddress(const PF_EffectWorld& world, int32_t x, int32_t y) {
  return static_cast<uint8_t*>(world.data) + static_cast<ptrdiff_t>(y) * world.rowbytes +
         static_cast<ptrdiff_t>(x) * BytesPerPixel(DepthOf(world));
}

bool Inside(const PF_EffectWorld& world, int32_t x, int32_t y) {
  return x >= 0 && y >= 0 && x < world.width && y < world.height;
}

}  // namespace

Depth DepthOf(const PF_EffectWorld& world) {
  switch (world.pixel_format) {
    case PF_PixelFormat_ARGB128: return Depth::kFloat;
    case PF_PixelFormat_ARGB64: return Depth::k16;
    case PF_PixelFormat_ARGB32: return Depth::k8;
    default: return (world.world_flags & PF_WorldFlag_DEEP) ? Depth::k16 : Depth::k8;
  }
}

int32_t BytesPerPixel(Depth depth) {
  switch (depth) {
    case Depth::k8: return 4;
    case Depth::k16: return 8;
    case Depth::kFloat: return 16;
  }
  return 4;
}

int32_t PixelFormatOf(Depth depth) {
  switch (depth) {
    case Depth::k8: return PF_PixelFormat_ARGB32;
    case Depth::k16: return PF_PixelFormat_ARGB64;
    case Depth::kFloat: return PF_PixelFormat_ARGB128;
  }
  return PF_PixelFormat_ARGB32;
}

uint16_t To16(uint8_t v) { return static_cast<uint16_t>((v * 32768 + 127) / 255); }
uint8_t To8(uint16_t v) { return static_cast<uint8_t>((std::min<uint32_t>(v, 32768) * 255 + 16384) / 32768); }

PF_PixelFloat Read(const PF_EffectWorld& world, int32_t x, int32_t y) {
  const uint8_t* p = PixelAddress(world, x, y);
  switch (DepthOf(world)) {
    case Depth::k8: {
      PF_Pixel8 px;
      std::memcpy(&px, p, sizeof px);
      return {px.alpha / 255.0f, px.red / 255.0f, px.green / 255.0f, px.blue / 255.0f};
    }
    case Depth::k16: {
      PF_Pixel16 px;
      std::memcpy(&px, p, sizeof px);
      return {px.alpha / 32768.0f, px.red / 32768.0f, px.green / 32768.0f, px.blue / 32768.0f};
    }
    case Depth::kFloat: {
      PF_PixelFloat px;
      std::memcpy(&px, p, sizeof px);
      return px;
    }
  }
  return {};
}

void Write(PF_EffectWorld& world, int32_t x, int32_t y, const PF_PixelFloat& v) {
  uint8_t* p = PixelAddress(world, x, y);
  switch (DepthOf(world)) {
    case Depth::k8: {
      const auto q = [](float c) { return static_cast<uint8_t>(std::lround(Clamp01(c) * 255.0f)); };
      const PF_Pixel8 px{q(v.alpha), q(v.red), q(v.green), q(v.blue)};
      std::memcpy(p, &px, sizeof px);
      break;
    }
    case Depth::k16: {
      const auto q = [](float c) { return static_cast<uint16_t>(std::lround(Clamp01(c) * 32768.0f)); };
      const PF_Pixel16 px{q(v.alpha), q(v.red), q(v.green), q(v.blue)};
      std::memcpy(p, &px, sizeof px);
      break;
    }
    case Depth::kFloat:
      std::memcpy(p, &v, sizeof v);
      break;
  }
}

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
      Write(*dst, x, y, Read(*src, sx, sy));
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
    for (int32_t x = std::max(r.left, 0); x < std::min(r.right, world->width); ++x) Write(*world, x, y, v);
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
      const PF_PixelFloat a = Read(*src, x, y);
      const PF_PixelFloat b = Read(*dst, dx, dy);
      const float out_alpha = a.alpha + b.alpha * (1.0f - a.alpha);
      PF_PixelFloat out{out_alpha, 0, 0, 0};
      if (out_alpha > 0) {
        const auto mix = [&](float ca, float cb) { return (ca * a.alpha + cb * b.alpha * (1.0f - a.alpha)) / out_alpha; };
        out.red = mix(a.red, b.red);
        out.green = mix(a.green, b.green);
        out.blue = mix(a.blue, b.blue);
      }
      Write(*dst, dx, dy, out);
    }
  }
  return PF_Err_NONE;
}

PF_Err Premultiply(PF_EffectWorld* world, bool forward) {
  if (world == nullptr || world->data == nullptr) return PF_Err_BAD_PARAMETER;
  for (int32_t y = 0; y < world->height; ++y) {
    for (int32_t x = 0; x < world->width; ++x) {
      PF_PixelFloat v = Read(*world, x, y);
      const float k = forward ? v.alpha : (v.alpha > 0 ? 1.0f / v.alpha : 0.0f);
      v.red *= k;
      v.green *= k;
      v.blue *= k;
      Write(*world, x, y, v);
    }
  }
  return PF_Err_NONE;
}

PF_Pixel8 HlsToRgb(const PF_HLSPixel& hls) {
  const double h = std::fmod(std::fmod(hls.hue / 65536.0, 360.0) + 360.0, 360.0);
  const double l = std::clamp(hls.lightness / 65536.0, 0.0, 1.0);
  const double s = std::clamp(hls.saturation / 65536.0, 0.0, 1.0);
  const double c = (1.0 - std::abs(2.0 * l - 1.0)) * s;
  const double hp = h / 60.0;
  const double x = c * (1.0 - std::abs(std::fmod(hp, 2.0) - 1.0));
  double r = 0, g = 0, b = 0;
  if (hp < 1) { r = c; g = x; }
  else if (hp < 2) { r = x; g = c; }
  else if (hp < 3) { g = c; b = x; }
  else if (hp < 4) { g = x; b = c; }
  else if (hp < 5) { r = x; b = c; }
  else { r = c; b = x; }
  const double m = l - c / 2.0;
  const auto q = [&](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v + m, 0.0, 1.0) * 255.0)); };
  return {255, q(r), q(g), q(b)};
}

}  // namespace lumora::host::images
