#pragma once

namespace teskcore::geom {

// A 2D point or offset, as panels, lassos and hulls use it.
template <class T>
struct PointT {
  T x{};
  T y{};

  constexpr PointT() = default;
  constexpr PointT(T x_value, T y_value) : x(x_value), y(y_value) {}

  friend constexpr PointT operator+(PointT a, PointT b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr PointT operator-(PointT a, PointT b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr PointT operator*(PointT a, T s) { return {a.x * s, a.y * s}; }
  friend constexpr bool operator==(PointT, PointT) = default;
};

}  // namespace teskcore::geom
