/*
 * Copies, fills, composites and premultiplies pixel worlds of three depths, and converts single
 * pixels and colours. Each public operation checks its pointers, turns a null rectangle into the
 * whole world, and uses WithPixelType to pick a row template for the actual pixel types. The row
 * templates clip to the worlds' bounds and convert through Decode, Encode or lookup tables, which
 * are built on first use and shared afterwards. Read and Write are the pixel-by-pixel reference
 * that those conversions must keep matching.
 */
#include "lumora/host/Images.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "lumora/LF_Constants.h"
#include "lumora/LF_Utility.h"

namespace lumora::host::images {
namespace {

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

LF_Rect WholeWorld(const LF_World& world) { return {0, 0, world.width, world.height}; }

bool IsEmpty(const LF_Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

// Both products are widened to ptrdiff_t first, because y * rowbytes can pass 32 bits in a large
// world. Coordinates are not checked, so callers must stay inside the world.
uint8_t* PixelAddress(const LF_World& world, int32_t x, int32_t y) {
  return static_cast<uint8_t*>(world.data) + static_cast<ptrdiff_t>(y) * world.rowbytes +
         static_cast<ptrdiff_t>(x) * BytesPerPixel(DepthOf(world));
}

}  // namespace

// A recognised pixel format decides alone. The deep flag is consulted only for other formats and
// can only tell 16-bit from 8-bit, so a float world must carry its format.
Depth DepthOf(const LF_World& world) {
  switch (world.pixel_format) {
    case LF_PixelFormat_ARGB128: return Depth::kFloat;
    case LF_PixelFormat_ARGB64: return Depth::k16;
    case LF_PixelFormat_ARGB32: return Depth::k8;
    default: return (world.world_flags & LF_WorldFlag_DEEP) ? Depth::k16 : Depth::k8;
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

int32_t DownsampledLength(int32_t size, int32_t downsample) {
  const int64_t ds = std::max(1, downsample);
  // Adding ds - 1 before the division rounds up: 1081 pixels at 1/4 give (1081 + 3) / 4 = 271.
  return static_cast<int32_t>((int64_t{size} + ds - 1) / ds);
}

// The checks build on one another: the width limit makes the row fit 32 bits, and only then is the
// row used to bound the height. For 100 x 50 pixels at 16 bits the row is 800 bytes and the total
// 50 * 800 + 16 = 40016. A height of 0 is valid and gives just the 16 bytes of slack.
std::optional<WorldBytes> BytesOfWorld(int64_t width, int64_t height, Depth depth) {
  constexpr int64_t kSlack = 16;
  if (width < 0 || height < 0) return std::nullopt;
  if (width > std::numeric_limits<int32_t>::max() / BytesPerPixel(depth)) return std::nullopt;
  const int64_t row = width * BytesPerPixel(depth);
  // Dividing the limit tests the product without computing it, and taking the slack off first
  // keeps the later addition in range as well.
  if (height > 0 && row > (std::numeric_limits<int64_t>::max() - kSlack) / height) return std::nullopt;
  const int64_t total = row * height + kSlack;
  // This matters where size_t is narrower than 64 bits.
  if (static_cast<uint64_t>(total) > std::numeric_limits<size_t>::max()) return std::nullopt;
  return WorldBytes{static_cast<int32_t>(row), static_cast<size_t>(total)};
}

int32_t PixelFormatOf(Depth depth) {
  switch (depth) {
    case Depth::k8: return LF_PixelFormat_ARGB32;
    case Depth::k16: return LF_PixelFormat_ARGB64;
    case Depth::kFloat: return LF_PixelFormat_ARGB128;
  }
  return LF_PixelFormat_ARGB32;
}

// Adding 127, half of 255 rounded down, makes the integer division round to nearest: 255 gives
// 32768 and 128 gives 16448.
uint16_t To16(uint8_t v) { return static_cast<uint16_t>((v * 32768 + 127) / 255); }
// Values above 32768 are limited first so that the result cannot pass 255. Halves round up: 16384
// is exactly 127.5 and gives 128.
uint8_t To8(uint16_t v) { return static_cast<uint8_t>((std::min<uint32_t>(v, 32768) * 255 + 16384) / 32768); }

// The bytes are copied into a local pixel, so the address needs no particular alignment. Nothing
// is clamped here: a 16-bit channel above 32768 reads as more than 1.0.
LF_PixelFloat Read(const LF_World& world, int32_t x, int32_t y) {
  const uint8_t* p = PixelAddress(world, x, y);
  switch (DepthOf(world)) {
    case Depth::k8: {
      LF_Pixel8 px;
      std::memcpy(&px, p, sizeof px);
      return {px.alpha / 255.0f, px.red / 255.0f, px.green / 255.0f, px.blue / 255.0f};
    }
    case Depth::k16: {
      LF_Pixel16 px;
      std::memcpy(&px, p, sizeof px);
      return {px.alpha / 32768.0f, px.red / 32768.0f, px.green / 32768.0f, px.blue / 32768.0f};
    }
    case Depth::kFloat: {
      LF_PixelFloat px;
      std::memcpy(&px, p, sizeof px);
      return px;
    }
  }
  return {};
}

// The integer depths clamp to [0, 1] before rounding, while a float world stores the values as
// they are, so channels below 0 or above 1 survive there.
void Write(LF_World& world, int32_t x, int32_t y, const LF_PixelFloat& v) {
  uint8_t* p = PixelAddress(world, x, y);
  switch (DepthOf(world)) {
    case Depth::k8: {
      // lround takes halves away from zero, so 0.5 * 255 = 127.5 is stored as 128. The encoders
      // used by the row templates must round the same way.
      const auto q = [](float c) { return static_cast<uint8_t>(std::lround(Clamp01(c) * 255.0f)); };
      const LF_Pixel8 px{q(v.alpha), q(v.red), q(v.green), q(v.blue)};
      std::memcpy(p, &px, sizeof px);
      break;
    }
    case Depth::k16: {
      const auto q = [](float c) { return static_cast<uint16_t>(std::lround(Clamp01(c) * 32768.0f)); };
      const LF_Pixel16 px{q(v.alpha), q(v.red), q(v.green), q(v.blue)};
      std::memcpy(p, &px, sizeof px);
      break;
    }
    case Depth::kFloat:
      std::memcpy(p, &v, sizeof v);
      break;
  }
}

namespace {

// --- Pixels of one type, converted exactly as Write(Read(...)) converts them:
// channels read as v / 255 or v / 32768, clamped to [0, 1] and rounded half
// away from zero on the way back.

// lround of a value in [0, 255] or [0, 32768], or of NaN (0 once narrowed).
inline uint32_t RoundHalfUp(float c) { return c >= 0.0f ? static_cast<uint32_t>(static_cast<double>(c) + 0.5) : 0u; }
// The clamp has to come before the narrowing cast: 1.2 would otherwise scale to 306 and wrap to 50
// instead of stopping at 255.
inline uint8_t Encode8(float v) { return static_cast<uint8_t>(RoundHalfUp(Clamp01(v) * 255.0f)); }
inline uint16_t Encode16(float v) { return static_cast<uint16_t>(RoundHalfUp(Clamp01(v) * 32768.0f)); }

const std::array<float, 256>& Decode8Table() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    // This is the same division that Read does, so a table lookup gives the identical float.
    for (int v = 0; v < 256; ++v) t[v] = v / 255.0f;
    return t;
  }();
  return table;
}

inline float Decode8(uint8_t v) { return Decode8Table()[v]; }
inline float Decode16(uint16_t v) { return v / 32768.0f; }

// The branch is chosen at compile time from the pixel type; float pixels pass through without any
// change.
template <class P>
LF_PixelFloat Decode(const P& p) {
  if constexpr (std::is_same_v<P, LF_Pixel8>) {
    return {Decode8(p.alpha), Decode8(p.red), Decode8(p.green), Decode8(p.blue)};
  } else if constexpr (std::is_same_v<P, LF_Pixel16>) {
    return {Decode16(p.alpha), Decode16(p.red), Decode16(p.green), Decode16(p.blue)};
  } else {
    return p;
  }
}

template <class P>
P Encode(const LF_PixelFloat& v) {
  if constexpr (std::is_same_v<P, LF_Pixel8>) {
    return {Encode8(v.alpha), Encode8(v.red), Encode8(v.green), Encode8(v.blue)};
  } else if constexpr (std::is_same_v<P, LF_Pixel16>) {
    return {Encode16(v.alpha), Encode16(v.red), Encode16(v.green), Encode16(v.blue)};
  } else {
    return v;
  }
}

const std::array<uint16_t, 256>& To16Table() {
  static const std::array<uint16_t, 256> table = [] {
    std::array<uint16_t, 256> t{};
    // Filled through Encode16 rather than To16, so that the table agrees with Write(Read(...)) by
    // construction.
    for (int v = 0; v < 256; ++v) t[v] = Encode16(v / 255.0f);
    return t;
  }();
  return table;
}

const std::vector<uint8_t>& To8Table() {
  static const std::vector<uint8_t> table = [] {
    // There is an entry for every uint16_t, so a lookup needs no range check. Encode8 clamps, so
    // the entries above 32768 all hold 255.
    std::vector<uint8_t> t(65536);
    for (int v = 0; v < 65536; ++v) t[v] = Encode8(v / 32768.0f);
    return t;
  }();
  return table;
}

// One pixel of S as a pixel of D.
template <class S, class D>
D Convert(const S& p) {
  if constexpr (std::is_same_v<S, D> && !std::is_same_v<S, LF_Pixel16>) {
    return p;
  } else if constexpr (std::is_same_v<S, LF_Pixel16> && std::is_same_v<D, LF_Pixel16>) {
    // Copying 16-bit to 16-bit is not the identity: a channel of 40000 becomes 32768, just as a
    // pass through Read and Write would make it. This is why kCopiesBytes leaves this pair out.
    const auto c = [](uint16_t v) { return static_cast<uint16_t>(std::min<uint16_t>(v, 32768)); };
    return {c(p.alpha), c(p.red), c(p.green), c(p.blue)};
  } else if constexpr (std::is_same_v<S, LF_Pixel8> && std::is_same_v<D, LF_Pixel16>) {
    const auto& t = To16Table();
    return {t[p.alpha], t[p.red], t[p.green], t[p.blue]};
  } else if constexpr (std::is_same_v<S, LF_Pixel16> && std::is_same_v<D, LF_Pixel8>) {
    const auto& t = To8Table();
    return {t[p.alpha], t[p.red], t[p.green], t[p.blue]};
  } else {
    return Encode<D>(Decode(p));
  }
}

// A row copy is exact only where the conversion is the identity.
template <class S, class D>
inline constexpr bool kCopiesBytes = std::is_same_v<S, D> && !std::is_same_v<S, LF_Pixel16>;

// Rows are stepped by rowbytes, not by width times pixel size, so padding at the end of a row is
// allowed for. The 64-bit y keeps the product from overflowing.
template <class P>
P* RowOf(const LF_World& world, int64_t y) {
  return reinterpret_cast<P*>(static_cast<uint8_t*>(world.data) + y * world.rowbytes);
}

template <class P>
bool AlphaIsZero(const P& p) {
  return p.alpha == 0;
}

// The full value depends on the type, so a plain comparison with one constant would not do.
// TransferRows uses this to skip blending.
template <class P>
bool AlphaIsFull(const P& p) {
  if constexpr (std::is_same_v<P, LF_Pixel8>) return p.alpha == 255;
  else if constexpr (std::is_same_v<P, LF_Pixel16>) return p.alpha == 32768;
  else return p.alpha == 1.0f;
}

// Calls f with the world's pixel type as a value of that type.
template <class F>
void WithPixelType(Depth depth, F&& f) {
  // The value passed to f only carries a type: the callers take its decltype and ignore its
  // contents.
  switch (depth) {
    case Depth::k8: f(LF_Pixel8{}); break;
    case Depth::k16: f(LF_Pixel16{}); break;
    case Depth::kFloat: f(LF_PixelFloat{}); break;
  }
}

// Needs a non-empty destination rectangle, since the scales divide by its size; Copy makes sure of
// that. The column mapping is worked out once and reused for each row, and only destination pixels
// inside both the rectangle and the world are visited.
template <class S, class D>
void CopyRows(const LF_World& src, LF_World& dst, const LF_Rect& s, const LF_Rect& d) {
  // In doubles: rectangles far apart would overflow 32-bit differences.
  const double sx_scale = (double(s.right) - s.left) / (double(d.right) - d.left);
  const double sy_scale = (double(s.bottom) - s.top) / (double(d.bottom) - d.top);
  const int32_t x0 = std::max(d.left, 0), x1 = std::min(d.right, dst.width);
  if (x0 >= x1) return;
  // The source column of each destination column, or -1 outside the source.
  std::vector<int32_t> columns(static_cast<size_t>(x1 - x0));
  int32_t first = -1, last = -1;
  for (int32_t x = x0; x < x1; ++x) {
    // The sample is taken at the pixel's centre, hence the 0.5. Shrinking 4 columns to 2 has a
    // scale of 2 and reads columns 1 and 3; stretching 2 to 4 has a scale of 0.5 and reads 0, 0,
    // 1, 1. The scale comes from the unclipped rectangles, so clipping does not shift the picture.
    const double sx = s.left + std::floor((double(x) - d.left + 0.5) * sx_scale);
    const bool inside = sx >= 0 && sx < src.width;
    columns[x - x0] = inside ? static_cast<int32_t>(sx) : -1;
    if (inside && first < 0) first = x;
    if (inside) last = x;
  }
  // No column falls inside the source, so the destination stays untouched.
  if (first < 0) return;
  // Unscaled, the inside columns are one run of consecutive source columns.
  const bool run = sx_scale == 1.0;
  for (int32_t y = std::max(d.top, 0); y < std::min(d.bottom, dst.height); ++y) {
    const double sy = s.top + std::floor((double(y) - d.top + 0.5) * sy_scale);
    if (!(sy >= 0 && sy < src.height)) continue;
    const S* from = RowOf<S>(src, static_cast<int64_t>(sy));
    D* to = RowOf<D>(dst, y);
    if (run) {
      const S* begin = from + columns[first - x0];
      if constexpr (kCopiesBytes<S, D>) {
        // memmove rather than memcpy, because source and destination may be the same world with
        // overlapping columns.
        std::memmove(to + first, begin, static_cast<size_t>(last - first + 1) * sizeof(D));
      } else {
        for (int32_t x = first; x <= last; ++x) to[x] = Convert<S, D>(begin[x - first]);
      }
    } else {
      for (int32_t x = first; x <= last; ++x) {
        const int32_t sx = columns[x - x0];
        if (sx >= 0) to[x] = Convert<S, D>(from[sx]);
      }
    }
  }
}

template <class P>
void FillRows(LF_World& world, const LF_Rect& r, const LF_PixelFloat& v) {
  // The colour is encoded once for the whole fill. An inverted rectangle needs no check of its
  // own: either x0 >= x1 or the row loop does not run.
  const P value = Encode<P>(v);
  const int32_t x0 = std::max(r.left, 0), x1 = std::min(r.right, world.width);
  if (x0 >= x1) return;
  for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, world.height); ++y)
    std::fill(RowOf<P>(world, y) + x0, RowOf<P>(world, y) + x1, value);
}

// Straight-alpha source over destination, both read as floats.
inline LF_PixelFloat Over(const LF_PixelFloat& a, const LF_PixelFloat& b) {
  // White at alpha 0.5 over opaque black gives alpha 0.5 + 1 * 0.5 = 1 and channels (1 * 0.5 + 0)
  // / 1 = 0.5.
  const float out_alpha = a.alpha + b.alpha * (1.0f - a.alpha);
  LF_PixelFloat out{out_alpha, 0, 0, 0};
  // With both alphas at zero the division in mix would be 0 / 0; the colour stays black instead.
  if (out_alpha > 0) {
    const auto mix = [&](float ca, float cb) { return (ca * a.alpha + cb * b.alpha * (1.0f - a.alpha)) / out_alpha; };
    out.red = mix(a.red, b.red);
    out.green = mix(a.green, b.green);
    out.blue = mix(a.blue, b.blue);
  }
  return out;
}

template <class S, class D>
void TransferRows(const LF_World& src, const LF_Rect& s, int32_t dest_x, int32_t dest_y, LF_World& dst) {
  // Source pixels inside the source whose destination lies inside the
  // destination.
  const int64_t shift_x = int64_t{dest_x} - s.left, shift_y = int64_t{dest_y} - s.top;
  // All bounds are in source coordinates. With s.left = 0 and dest_x = -3 the shift is -3, so x0
  // becomes 3 and the three columns that would land left of the destination are skipped. The shift
  // uses the unclipped s.left, so clipping never moves the remaining pixels.
  const int64_t x0 = std::max<int64_t>({s.left, 0, -shift_x});
  const int64_t x1 = std::min<int64_t>({s.right, src.width, dst.width - shift_x});
  const int64_t y0 = std::max<int64_t>({s.top, 0, -shift_y});
  const int64_t y1 = std::min<int64_t>({s.bottom, src.height, dst.height - shift_y});
  for (int64_t y = y0; y < y1; ++y) {
    const S* from = RowOf<S>(src, y);
    // The row pointer is offset by the shift so that one x indexes both rows: with s.left = 10 and
    // dest_x = 2, source column 10 lands in column 2.
    D* to = RowOf<D>(dst, y + shift_y) + shift_x;
    for (int64_t x = x0; x < x1; ++x) {
      const S& a = from[x];
      D& b = to[x];
      if (AlphaIsZero(a)) {
        // Over a visible pixel nothing changes; a transparent one ends cleared.
        if (AlphaIsZero(b)) b = D{};
      } else if (AlphaIsFull(a)) {
        // A full source alpha hides the destination completely, so the pixel is only converted and
        // the blend is skipped.
        b = Convert<S, D>(a);
      } else {
        b = Encode<D>(Over(Decode(a), Decode(b)));
      }
    }
  }
}

// The premultiplication of an 8-bit channel of alpha a, value v, by table.
const std::vector<uint8_t>& Premultiply8Table(bool forward) {
  const auto make = [](bool to_premultiplied) {
    std::vector<uint8_t> t(256 * 256);
    for (int a = 0; a < 256; ++a) {
      const float alpha = a / 255.0f;
      // Alpha 0 gives a factor of 0 rather than an infinite one, so going back to straight alpha
      // turns such pixels black.
      const float k = to_premultiplied ? alpha : (alpha > 0 ? 1.0f / alpha : 0.0f);
      for (int v = 0; v < 256; ++v) {
        float c = v / 255.0f;
        c *= k;
        // Indexed by alpha, then value. Forward, alpha 128 takes 200 to 100; back again, 100
        // becomes 199, so a round trip can lose a step. Going back, a value above its alpha is
        // clamped to 255.
        t[a * 256 + v] = Encode8(c);
      }
    }
    return t;
  };
  // Both tables are built on the first call, whichever direction it asks for.
  static const std::vector<uint8_t> to_premultiplied = make(true);
  static const std::vector<uint8_t> to_straight = make(false);
  return forward ? to_premultiplied : to_straight;
}

template <class P>
void PremultiplyRows(LF_World& world, bool forward) {
  for (int32_t y = 0; y < world.height; ++y) {
    P* row = RowOf<P>(world, y);
    if constexpr (std::is_same_v<P, LF_Pixel8>) {
      const uint8_t* t = Premultiply8Table(forward).data();
      for (int32_t x = 0; x < world.width; ++x) {
        LF_Pixel8& p = row[x];
        if ((p.alpha | p.red | p.green | p.blue) == 0) continue;  // cleared pixels stay cleared
        const uint8_t* line = t + p.alpha * 256;
        p = {p.alpha, line[p.red], line[p.green], line[p.blue]};
      }
    } else {
      for (int32_t x = 0; x < world.width; ++x) {
        // 16-bit and float pixels are computed directly. Undoing alpha 0.25 on a channel of 0.5
        // gives 2.0, which a float world keeps and a 16-bit one limits to 32768.
        LF_PixelFloat v = Decode(row[x]);
        const float k = forward ? v.alpha : (v.alpha > 0 ? 1.0f / v.alpha : 0.0f);
        v.red *= k;
        v.green *= k;
        v.blue *= k;
        row[x] = Encode<P>(v);
      }
    }
  }
}

}  // namespace

LF_Err Copy(const LF_World* src, LF_World* dst, const LF_Rect* src_rect, const LF_Rect* dst_rect) {
  if (src == nullptr || dst == nullptr || src->data == nullptr || dst->data == nullptr) return LF_Err_BAD_PARAMETER;
  const LF_Rect s = src_rect ? *src_rect : WholeWorld(*src);
  const LF_Rect d = dst_rect ? *dst_rect : WholeWorld(*dst);
  // An empty destination would make CopyRows divide by zero. A world without width or height
  // counts as empty too, and neither case is an error.
  if (IsEmpty(s) || IsEmpty(d)) return LF_Err_NONE;
  // The nested calls select one CopyRows instance for each pair of source and destination types.
  WithPixelType(DepthOf(*src), [&](auto source_pixel) {
    WithPixelType(DepthOf(*dst), [&](auto destination_pixel) {
      CopyRows<decltype(source_pixel), decltype(destination_pixel)>(*src, *dst, s, d);
    });
  });
  return LF_Err_NONE;
}

LF_Err Fill(LF_World* world, const LF_Pixel8* color, const LF_Rect* rect) {
  if (world == nullptr || world->data == nullptr) return LF_Err_BAD_PARAMETER;
  const LF_Rect r = rect ? *rect : WholeWorld(*world);
  LF_PixelFloat v{};
  if (color) v = {color->alpha / 255.0f, color->red / 255.0f, color->green / 255.0f, color->blue / 255.0f};
  WithPixelType(DepthOf(*world), [&](auto pixel) { FillRows<decltype(pixel)>(*world, r, v); });
  return LF_Err_NONE;
}

LF_Err Transfer(const LF_Rect* src_rect, const LF_World* src, int32_t mode, int32_t dest_x, int32_t dest_y,
                LF_World* dst) {
  if (src == nullptr || dst == nullptr || src->data == nullptr || dst->data == nullptr) return LF_Err_BAD_PARAMETER;
  // Checked after the pointers, so a null world is reported as a bad parameter whatever the mode.
  if (mode != LF_Transfer_IN_FRONT) return LF_Err_BAD_MODE;
  const LF_Rect s = src_rect ? *src_rect : WholeWorld(*src);
  WithPixelType(DepthOf(*src), [&](auto source_pixel) {
    WithPixelType(DepthOf(*dst), [&](auto destination_pixel) {
      TransferRows<decltype(source_pixel), decltype(destination_pixel)>(*src, s, dest_x, dest_y, *dst);
    });
  });
  return LF_Err_NONE;
}

LF_Err Premultiply(LF_World* world, bool forward) {
  if (world == nullptr || world->data == nullptr) return LF_Err_BAD_PARAMETER;
  WithPixelType(DepthOf(*world), [&](auto pixel) { PremultiplyRows<decltype(pixel)>(*world, forward); });
  return LF_Err_NONE;
}

LF_Pixel8 HlsToRgb(const LF_PixelHLS& hls) {
  // fmod keeps the sign of its argument, so 360 is added and the remainder taken again: a hue of
  // -30 degrees becomes 330.
  const double h = std::fmod(std::fmod(hls.hue / 65536.0, 360.0) + 360.0, 360.0);
  const double l = std::clamp(hls.lightness / 65536.0, 0.0, 1.0);
  const double s = std::clamp(hls.saturation / 65536.0, 0.0, 1.0);
  // c is the spread between the largest and smallest channel. It is widest at lightness 0.5 and
  // zero at black and white, where saturation has no effect.
  const double c = (1.0 - std::abs(2.0 * l - 1.0)) * s;
  const double hp = h / 60.0;
  const double x = c * (1.0 - std::abs(std::fmod(hp, 2.0) - 1.0));
  double r = 0, g = 0, b = 0;
  // Each 60-degree sector has one channel at c, one at x and one at 0. Hue 30 at lightness 0.5 and
  // full saturation has hp = 0.5, c = 1 and x = 0.5, which gives red 255, green 128 and blue 0.
  if (hp < 1) { r = c; g = x; }
  else if (hp < 2) { r = x; g = c; }
  else if (hp < 3) { g = c; b = x; }
  else if (hp < 4) { g = x; b = c; }
  else if (hp < 5) { r = x; b = c; }
  else { r = c; b = x; }
  // m lifts all three channels equally, so that the middle between the largest and the smallest is
  // the lightness.
  const double m = l - c / 2.0;
  const auto q = [&](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v + m, 0.0, 1.0) * 255.0)); };
  return {255, q(r), q(g), q(b)};
}

}  // namespace lumora::host::images
