#include "rask/Rask.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "rask/RaskTesting.h"
#include "teskcore/testing/StandInWork.h"

namespace {

struct MaskFailure {
  std::mutex mutex;
  int remaining = 0;  // calls until the failing one; 0 for none
  int code = 0;
};

MaskFailure& Failure() {
  static MaskFailure failure;
  return failure;
}

// The injected code when this call is the one to fail, else 0.
int InjectedFailure() {
  MaskFailure& f = Failure();
  const std::lock_guard lock(f.mutex);
  if (f.remaining == 0 || --f.remaining != 0) return 0;
  return f.code;
}

// Signed distance from (x, y) to the rounded rectangle, negative inside.
double RoundedRectDistance(const M_FloatShortRect& r, double radius, double x, double y) {
  const double cx = 0.5 * (r.left + r.right), cy = 0.5 * (r.top + r.bottom);
  const double hx = 0.5 * (r.right - r.left) - radius, hy = 0.5 * (r.bottom - r.top) - radius;
  const double qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
  const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
  const double outside = std::sqrt(ox * ox + oy * oy);
  const double inside = std::min(std::max(qx, qy), 0.0);
  return outside + inside - radius;
}

template <class Pixel, class Scale>
int MaskRows(LF_World& world, Scale&& mask_at) {
  if (world.rowbytes < int64_t{world.width} * int64_t{sizeof(Pixel)}) return kRask_BadWorld;
  auto* base = static_cast<unsigned char*>(world.data);
  for (int32_t y = 0; y < world.height; ++y) {
    auto* row = reinterpret_cast<Pixel*>(base + static_cast<std::ptrdiff_t>(y) * world.rowbytes);
    for (int32_t x = 0; x < world.width; ++x) mask_at(row[x], x, y);
  }
  return kRask_NoError;
}

}  // namespace

int Rask_MaskWithWorld(const Fenn_Shape* shape, const Rask_MaskParams* params, LF_World* world,
                       void* reserved) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (const int injected = InjectedFailure()) return injected;
  if (shape == nullptr || params == nullptr || world == nullptr || reserved != nullptr) return kRask_BadArgument;
  if (world->data == nullptr || world->width <= 0 || world->height <= 0) return kRask_BadWorld;
  M_FloatShortRect bounds;
  if (shape->GetBounds(&bounds) != kFenn_NoError) return kRask_ShapeFailure;

  const double half_short = 0.5 * std::min(bounds.right - bounds.left, bounds.bottom - bounds.top);
  const double q = params->corner_radius / 65536.0;
  const double radius = std::clamp(q, 0.0, std::max(half_short, 0.0));
  const double feather = q > 0.0 ? q : 0.0;
  const auto mask = [&](int32_t x, int32_t y) {
    const double d = RoundedRectDistance(bounds, radius, x + 0.5, y + 0.5);
    if (feather <= 0.0) return d < 0.0 ? 1.0 : 0.0;
    return std::clamp(-d / feather, 0.0, 1.0);
  };

  switch (world->pixel_format) {
    case LF_PixelFormat_ARGB32:
      return MaskRows<LF_Pixel8>(*world, [&](LF_Pixel8& p, int32_t x, int32_t y) {
        p.alpha = static_cast<uint8_t>(std::lround(p.alpha * mask(x, y)));
      });
    case LF_PixelFormat_ARGB64:
      return MaskRows<LF_Pixel16>(*world, [&](LF_Pixel16& p, int32_t x, int32_t y) {
        p.alpha = static_cast<uint16_t>(std::lround(p.alpha * mask(x, y)));
      });
    case LF_PixelFormat_ARGB128:
      return MaskRows<LF_PixelFloat>(*world, [&](LF_PixelFloat& p, int32_t x, int32_t y) {
        p.alpha = static_cast<float>(p.alpha * mask(x, y));
      });
    default:
      return kRask_BadWorld;
  }
}

namespace rask::testing {

void FailNthMask(int nth, int code) {
  MaskFailure& f = Failure();
  const std::lock_guard lock(f.mutex);
  f.remaining = nth > 0 ? nth : 0;
  f.code = code;
}

void ClearMaskFailure() { FailNthMask(0, 0); }

}  // namespace rask::testing
