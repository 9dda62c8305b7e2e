/*
 * Splits a transform into translation, scale, shear and rotation angles, and builds a rotation
 * that faces a target. Both reading functions go through decompose, which orthonormalises the
 * three upper rows in turn, keeps what it removes as shear and scale, and passes the remaining
 * frame to angles_of. Results reach the caller only after the checks have passed. The aiming
 * function shares just the vector helpers with them.
 */
#include "kibo/M_Orientation.h"

#include <array>
#include <cmath>

namespace {

using Vec3 = std::array<double, 3>;

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const Vec3& a) { return std::sqrt(dot(a, a)); }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec3 scaled(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
Vec3 minus(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// A scale this small next to the largest row counts as zero.
constexpr double kZeroScale = 1e-12;

struct Parts {
  Vec3 translation;
  Vec3 scale;
  Vec3 shear;  // xy, xz, yz
  Vec3 angles;
};

// Rotation angles of an orthonormal row-vector matrix R = Rx * Ry * Rz, where
// R[0] = (cy cz, cy sz, -sy), R[1][2] = sx cy, R[2][2] = cx cy.
Vec3 angles_of(const Vec3 (&r)[3]) {
  const double cy = std::hypot(r[0][0], r[0][1]);
  const double ry = std::atan2(-r[0][2], cy);
  // Both arguments of each atan2 carry the same positive factor cy, so it cancels.
  if (cy > 1e-12) return {std::atan2(r[1][2], r[2][2]), ry, std::atan2(r[0][1], r[0][0])};
  // Gimbal lock: only rx +- rz is determined; take rz = 0, where
  // R[1][1] = cx and R[2][1] = -sx.
  return {std::atan2(-r[2][1], r[1][1]), ry, 0.0};
}

bool decompose(const M_Matrix4& m, Parts& parts) {
  Vec3 row[3];
  double largest = 0.0;
  for (int i = 0; i < 3; ++i) {
    row[i] = {m[i][0], m[i][1], m[i][2]};
    largest = std::fmax(largest, norm(row[i]));
  }
  if (!(largest > 0.0) || !std::isfinite(largest)) return false;
  const double tiny = kZeroScale * largest;

  Vec3 scale, shear;
  scale[0] = norm(row[0]);
  // Written as a negated comparison so that a NaN length fails too.
  if (!(scale[0] > tiny)) return false;
  row[0] = scaled(row[0], 1.0 / scale[0]);

  // Rows (2, 0, 0) and (3, 4, 0) give a raw shear of 3, a remainder of (0, 4, 0) and a scale of 4,
  // so the stored shear is 3 / 4 = 0.75; 4 * (0.75 * row 0 + row 1) rebuilds (3, 4, 0).
  shear[0] = dot(row[0], row[1]);
  row[1] = minus(row[1], scaled(row[0], shear[0]));
  scale[1] = norm(row[1]);
  if (!(scale[1] > tiny)) return false;
  row[1] = scaled(row[1], 1.0 / scale[1]);
  shear[0] /= scale[1];

  shear[1] = dot(row[0], row[2]);
  row[2] = minus(row[2], scaled(row[0], shear[1]));
  shear[2] = dot(row[1], row[2]);
  row[2] = minus(row[2], scaled(row[1], shear[2]));
  scale[2] = norm(row[2]);
  if (!(scale[2] > tiny)) return false;
  row[2] = scaled(row[2], 1.0 / scale[2]);
  shear[1] /= scale[2];
  shear[2] /= scale[2];

  // A left-handed frame is not a rotation. Negating all three rows makes it right-handed, and
  // negating the scales as well keeps the products, so the shears need no change.
  if (dot(row[0], cross(row[1], row[2])) < 0.0) {
    for (int i = 0; i < 3; ++i) {
      scale[i] = -scale[i];
      row[i] = scaled(row[i], -1.0);
    }
  }
  parts = Parts{{m[3][0], m[3][1], m[3][2]}, scale, shear, angles_of(row)};
  return true;
}

}  // namespace

int M_DecomposeMatrix4(const M_Matrix4& m, double out[12], int flags) {
  if (flags != 0 || out == nullptr) return kKibo_BadArgument;
  Parts parts;
  if (!decompose(m, parts)) return kKibo_DegenerateInput;
  for (int i = 0; i < 3; ++i) {
    out[i] = parts.translation[i];
    out[3 + i] = parts.scale[i];
    out[6 + i] = parts.shear[i];
    out[9 + i] = parts.angles[i];
  }
  return kKibo_NoError;
}

int M_GetOrderedXYZRotationFromMatrix(const M_Matrix4& m, double angles[3]) {
  if (angles == nullptr) return kKibo_BadArgument;
  Parts parts;
  if (!decompose(m, parts)) return kKibo_DegenerateInput;
  for (int i = 0; i < 3; ++i) angles[i] = parts.angles[i];
  return kKibo_NoError;
}

int M_LookAtMatrix(const M_Point3& eye, const M_Point3& target, const M_Point3& up,
                   M_Matrix4& out) {
  const Vec3 view{target.x - eye.x, target.y - eye.y, target.z - eye.z};
  const double length = norm(view);
  if (!(length > 0.0) || !std::isfinite(length)) return kKibo_DegenerateInput;
  const Vec3 z = scaled(view, 1.0 / length);

  Vec3 upward{up.x, up.y, up.z};
  Vec3 x = cross(upward, z);
  const double up_length = norm(upward);
  // The cross product's length is |up| times the sine of its angle to the view, so comparing
  // against |up| makes the test independent of how long `up` is.
  if (!(norm(x) > 1e-9 * up_length)) {  // up is zero or parallel to the view
    int least = 0;
    // The smallest component of a unit vector is at most 1/sqrt(3), so the chosen axis cannot be
    // parallel to z. Ties keep the lower index: a view along +z picks the x axis.
    for (int i = 1; i < 3; ++i)
      if (std::fabs(z[i]) < std::fabs(z[least])) least = i;
    upward = {0.0, 0.0, 0.0};
    upward[least] = 1.0;
    x = cross(upward, z);
  }
  x = scaled(x, 1.0 / norm(x));
  // z and x are perpendicular unit vectors, so y needs no normalising.
  const Vec3 y = cross(z, x);

  M_Matrix4 r{};
  for (int j = 0; j < 3; ++j) {
    r[0][j] = x[j];
    r[1][j] = y[j];
    r[2][j] = z[j];
  }
  r[3][3] = 1.0;
  out = r;
  return kKibo_NoError;
}
