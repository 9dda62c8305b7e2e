// Value types of the Pennix drawing library: colours, rectangles, points and
// the affine transform of a surface.
#pragma once

#include "teskcore/utility/PointT.h"

namespace teskui::pennix {

using Point = teskcore::geom::PointT<float>;

// Straight (not premultiplied) colour, each component 0..1.
struct Color {
  float red = 0.0f;
  float green = 0.0f;
  float blue = 0.0f;
  float alpha = 1.0f;
  friend bool operator==(const Color&, const Color&) = default;
};

// x, y, width, height in surface units.
struct Rect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Pixel rectangle, right and bottom exclusive.
struct IntRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool IsEmpty() const { return right <= left || bottom <= top; }
  friend bool operator==(const IntRect&, const IntRect&) = default;
};

// Column-vector affine map: (x, y) -> (a·x + c·y + tx, b·x + d·y + ty).
struct Affine {
  double a = 1.0, b = 0.0, c = 0.0, d = 1.0, tx = 0.0, ty = 0.0;

  static Affine Translation(double x, double y) { return {1.0, 0.0, 0.0, 1.0, x, y}; }
  static Affine Scaling(double sx, double sy) { return {sx, 0.0, 0.0, sy, 0.0, 0.0}; }
  // Scaling by (sx, sy) that keeps `centre` in place.
  static Affine ScalingAbout(double sx, double sy, Point centre) {
    return {sx, 0.0, 0.0, sy, centre.x - sx * centre.x, centre.y - sy * centre.y};
  }

  // The map that applies `first`, then this one.
  Affine After(const Affine& first) const {
    return {a * first.a + c * first.b, b * first.a + d * first.b,
            a * first.c + c * first.d, b * first.c + d * first.d,
            a * first.tx + c * first.ty + tx, b * first.tx + d * first.ty + ty};
  }

  void Apply(double x, double y, double& out_x, double& out_y) const {
    out_x = a * x + c * y + tx;
    out_y = b * x + d * y + ty;
  }
  Point Apply(Point p) const {
    double x = 0.0, y = 0.0;
    Apply(p.x, p.y, x, y);
    return {static_cast<float>(x), static_cast<float>(y)};
  }

  bool IsIdentity() const { return a == 1.0 && b == 0.0 && c == 0.0 && d == 1.0 && tx == 0.0 && ty == 0.0; }
  friend bool operator==(const Affine&, const Affine&) = default;
};

// Pixel byte orders of surfaces over caller memory: 5 is alpha, red, green,
// blue (the host's pixel order); 7 is the reverse.
inline constexpr int kLayoutARGB = 5;
inline constexpr int kLayoutBGRA = 7;

// Fill rules of Fill and ClipToPath.
inline constexpr int kFillEvenOdd = 0;
inline constexpr int kFillNonZero = 1;

// Text alignment about the origin of DrawText.
inline constexpr int kAlignLeft = 0;
inline constexpr int kAlignCentre = 1;
inline constexpr int kAlignRight = 2;

}  // namespace teskui::pennix
