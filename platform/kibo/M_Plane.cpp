/*
 * Fits a plane to points, builds one from a point and a normal, and intersects it with a line. The
 * fit averages the points, gathers their spread about that mean in a 3x3 matrix, and lets LAPACK
 * find the direction of least spread. It then hands mean and direction to M_GetPlaneEquation2,
 * which normalises and computes d.
 */
#include "kibo/M_Plane.h"

#include <cmath>

#include "lapack/lapack_abi.h"

int M_GetPlaneEquation(const M_Point3* points, int count, M_Plane& plane, M_Point3& centroid) {
  if (points == nullptr || count < 3) return kKibo_DegenerateInput;
  M_Point3 mean;
  for (int i = 0; i < count; ++i) {
    mean.x += points[i].x;
    mean.y += points[i].y;
    mean.z += points[i].z;
  }
  mean = M_Point3{mean.x / count, mean.y / count, mean.z / count};

  double scatter[9] = {};  // symmetric, column-major
  for (int i = 0; i < count; ++i) {
    const double d[3] = {points[i].x - mean.x, points[i].y - mean.y, points[i].z - mean.z};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) scatter[c * 3 + r] += d[r] * d[c];
  }

  // dsyev needs a workspace of at least 3n - 1 = 8 doubles.
  const int n = 3, lwork = 64;
  double eigenvalues[3], work[64];
  int info = 0;
  const char vectors = 'V', upper = 'U';
  // Overwrites scatter with unit eigenvectors, one per column; the two trailing ones are the
  // hidden lengths of the character arguments.
  dsyev_(&vectors, &upper, &n, scatter, &n, eigenvalues, work, &lwork, &info, 1, 1);
  if (info != 0) return kKibo_LapackFailure;

  // Eigenvalues ascend, so column 0 is the normal.
  const M_Point3 normal{scatter[0], scatter[1], scatter[2]};
  centroid = mean;
  // The normal's sign is whichever the solver returned: points in z = 2 may give (0, 0, 1, -2) or
  // (0, 0, -1, 2).
  return M_GetPlaneEquation2(mean, normal, plane);
}

int M_GetPlaneEquation2(const M_Point3& point, const M_Point3& normal, M_Plane& plane) {
  const double length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
  if (!(length > 0.0) || !std::isfinite(length)) return kKibo_DegenerateInput;
  const double a = normal.x / length, b = normal.y / length, c = normal.z / length;
  plane = M_Plane{a, b, c, -(a * point.x + b * point.y + c * point.z)};
  return kKibo_NoError;
}

int M_RayIntersectPlane(const M_Plane& plane, const M_Matrix4* reserved, const M_Ray& ray,
                        M_Point3& point, int options, bool& hit) {
  if (reserved != nullptr || options != 0) return kKibo_BadArgument;
  const M_Point4& o = ray.origin;
  const M_Point4& d = ray.direction;
  const double along = plane.a * d.x + plane.b * d.y + plane.c * d.z;
  // Dividing out both lengths makes the test a limit on the cosine between normal and direction,
  // so neither has to be unit.
  const double normal_length = std::sqrt(plane.a * plane.a + plane.b * plane.b + plane.c * plane.c);
  const double direction_length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // Parallel to within round-off: no single meeting point.
  if (!(std::fabs(along) > 1e-12 * normal_length * direction_length)) {
    hit = false;
    return kKibo_NoError;
  }
  // For the plane (0, 0, 1, -5), origin (0, 0, 0) and direction (0, 0, 2), t = 5 / 2 = 2.5 and the
  // point is (0, 0, 5).
  const double t = -(plane.a * o.x + plane.b * o.y + plane.c * o.z + plane.d) / along;
  point = M_Point3{o.x + t * d.x, o.y + t * d.y, o.z + t * d.z};
  hit = true;
  return kKibo_NoError;
}
