// A layer's matrix as the host derives it from the layer's streams.
#include <cmath>
#include <numbers>

#include "lumora/host/CompositionHandles.h"

namespace lumora::host {
namespace {

// Builds a layer's 4x4 matrix for one composition time by sampling its transform streams and
// multiplying simple matrices together. Vectors are rows, so the left factor of a Product acts
// first and a translation sits in the last row. LayerToWorldFromStreams relies on that order:
// anchor, scale, turns about x, y and z, then position.
Matrix4 Identity() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }

Matrix4 Product(const Matrix4& a, const Matrix4& b) {
  Matrix4 r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r[i][j] += a[i][k] * b[k][j];
  return r;
}

// The turn by `degrees` about axis `axis` (0 x, 1 y, 2 z), for row vectors.
Matrix4 Turn(int axis, double degrees) {
  const double a = degrees * std::numbers::pi / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  // The two axes that turn, in cyclic order: for axis 2, i is 0 and j is 1, so 90 degrees takes
  // the row (1, 0, 0) to (0, 1, 0).
  const int i = (axis + 1) % 3, j = (axis + 2) % 3;
  Matrix4 m = Identity();
  m[i][i] = c;
  m[i][j] = s;
  m[j][i] = -s;
  m[j][j] = c;
  return m;
}

Matrix4 Translation(double x, double y, double z) {
  Matrix4 m = Identity();
  m[3] = {x, y, z, 1};
  return m;
}

}  // namespace

Matrix4 LayerToWorldFromStreams(const Layer& layer, const Rational& comp_time) {
  const Rational t = comp_time - layer.time_offset;
  const auto value = [&](int32_t number) {
    const auto found = layer.streams.find(number);
    return found == layer.streams.end() ? std::array<double, 4>{} : detail::StreamAt(found->second, t).value;
  };
  Matrix4 m = Identity();
  const bool has_extent = layer.object_type != QXGP_ObjectType_CAMERA && layer.object_type != QXGP_ObjectType_LIGHT;
  if (has_extent) {
    const auto anchor = value(kAnchorStream);
    m = Translation(-anchor[0], -anchor[1], -anchor[2]);
    // A missing stream reads as zeros, which as a scale would shrink the layer to a point, so
    // scale is applied only when the stream exists.
    if (layer.streams.count(kScaleStream) != 0) {
      const auto scale = value(kScaleStream);
      Matrix4 s = Identity();
      for (int k = 0; k < 3; ++k) s[k][k] = scale[k] / 100.0;
      m = Product(m, s);
    }
  }
  const auto orientation = value(kOrientationStream);
  m = Product(m, Product(Product(Turn(0, orientation[0]), Turn(1, orientation[1])), Turn(2, orientation[2])));
  const auto position = value(kPositionStream);
  return Product(m, Translation(position[0], position[1], position[2]));
}

}  // namespace lumora::host
