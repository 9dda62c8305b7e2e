/*
 * Builds the matrices of a solved camera and fits the target plane, working only from its
 * arguments. ScenePointToLayerSpace defines layer space, and BuildCameraMatrices starts its view
 * by undoing those same offsets, so both need the same height and depth offset.
 * ComputeTargetMatrix takes points already in that space and, if given, the matrices of one frame
 * to choose the plane's facing side and upright direction. Failed matrix operations are thrown as
 * integers, while a singular camera is an ordinary false result.
 */
#include "plugin/effect/Vistrel/scene/SceneGeometry.h"

#include <numbers>
#include <random>
#include <vector>

#include "kibo/M_MatrixOps.h"
#include "kibo/M_Orientation.h"
#include "kibo/M_Plane.h"
#include "solvix/math/plane_fitting.h"

namespace vistrel {
namespace {

void ThrowIfFailed(int result) {
  if (result != 0) throw static_cast<std::int32_t>(result);
}

M_Matrix4 Identity() {
  M_Matrix4 m;
  ThrowIfFailed(M_IdentityMatrix4(m));
  return m;
}

// (p, 1) times an affine matrix.
M_Point3 TransformAffine(const M_Point3& p, const M_Matrix4& m) {
  // Ignores the fourth column, so it does not suit the projection matrix, which needs the division
  // by w.
  return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
          p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
          p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
}

}  // namespace

CameraMatrices::CameraMatrices() : view(Identity()), projection(Identity()), viewport(Identity()) {}

std::array<double, 3> ScenePointToLayerSpace(const std::array<double, 3>& point, std::int32_t width,
                                             std::int32_t height, double scale, double depth_offset) {
  // With a 1920 x 1080 layer, scale 1080 and depth offset 1500, the point (0.1, 0, 2) becomes
  // (1068, 540, 660).
  return {point[0] * scale + width * 0.5, point[1] * scale + height * 0.5, point[2] * scale - depth_offset};
}

bool BuildCameraMatrices(double pixel_aspect, float scale_x, float scale_y, std::int32_t width, std::int32_t height,
                         double depth, const CameraTransform& camera, CameraMatrices& matrices) {
  M_Matrix4 k = Identity();
  // k places the camera in the scene: rotate, narrow x, then move by the position scaled to
  // pixels. Its inverse therefore takes scene points to the camera.
  ThrowIfFailed(M_RotateMatrix4XYZPlus(camera.rotationX, camera.rotationY, camera.rotationZ, 0, k));
  ThrowIfFailed(M_ScaleMatrix4(1.0 / pixel_aspect, 1.0, 1.0, k));
  ThrowIfFailed(M_TranslateMatrix4(camera.positionX * height, camera.positionY * height, camera.positionZ * height, k));
  M_Matrix4 inverse;
  const int inverted = M_InverseMatrix4Quiet(k, inverse);
  // The caller's matrices are assigned only at the end, so they are unchanged on this return.
  if (inverted == kKibo_SingularMatrix) return false;
  ThrowIfFailed(inverted);

  // The inverse widens x by the aspect, and this brings camera x back to layer pixels: for an
  // unrotated camera with aspect 2, x is scaled by 2 and then by 0.5.
  ThrowIfFailed(M_ScaleMatrix4(1.0 / pixel_aspect, 1.0, 1.0, inverse));
  M_Matrix4 view = Identity();
  // Undoes the centring and depth shift of ScenePointToLayerSpace before the inverse camera is
  // applied.
  ThrowIfFailed(M_TranslateMatrix4(-width / 2.0, -height / 2.0, depth, view));
  ThrowIfFailed(M_ConcatMatrix4(view, inverse, view));

  M_Matrix4 projection = Identity();
  // w becomes z / focal length, so x = 300 at z = 2000 with focal length 1000 projects to 150. A
  // zero focal length keeps the identity, which avoids dividing by zero.
  if (camera.focalLength != 0.0) {
    projection[2][3] = 1.0 / camera.focalLength;
    projection[3][2] = -1.0;
    projection[3][3] = 0.0;
  }

  M_Matrix4 viewport = Identity();
  // Moves the centre back first, then scales, so the scale covers the whole pixel coordinate: (150
  // + 960) at scale 0.5 gives 555.
  ThrowIfFailed(M_TranslateMatrix4(width / 2.0, height / 2.0, 0.0, viewport));
  ThrowIfFailed(M_ScaleMatrix4(scale_x, scale_y, 1.0, viewport));

  matrices.view = view;
  matrices.projection = projection;
  matrices.viewport = viewport;
  return true;
}

void ComputeTargetMatrix(M_Matrix4& target, const CameraMatrices* matrices, double pixel_aspect,
                         const std::array<double, 3>* points, std::size_t count, std::array<double, 3>& centre) {
  const double a = pixel_aspect;
  std::vector<M_Point3> q(count);
  std::vector<double> xs(count), ys(count), zs(count), weights(count, 0.0);
  for (std::size_t i = 0; i < count; ++i) {
    // Widening x by the aspect gives the three axes the same unit, which the plane fit and its
    // normal rely on.
    q[i] = {points[i][0] * a, points[i][1], points[i][2]};
    xs[i] = q[i].x;
    ys[i] = q[i].y;
    zs[i] = q[i].z;
  }
  M_Plane host_plane;
  M_Point3 c;
  ThrowIfFailed(M_GetPlaneEquation(q.data(), static_cast<int>(count), host_plane, c));

  M_Plane plane;
  // A fixed seed on each call makes the same selection give the same plane again.
  std::mt19937 rng(5489u);
  solvix::plane_fitting_robust(&plane.a, &plane.b, &plane.c, &plane.d, count, xs.data(), ys.data(), zs.data(), 20,
                               weights.data(), rng);
  const M_Point3 normal{plane.a, plane.b, plane.c};

  // Moves the centre from the first fit along the normal onto the robustly fitted plane. Without a
  // hit it stays where it was.
  M_Ray ray;
  ray.origin = {c.x, c.y, c.z, 0.0};
  ray.direction = {normal.x, normal.y, normal.z, 0.0};
  M_Point3 on_plane;
  bool hit = false;
  ThrowIfFailed(M_RayIntersectPlane(plane, nullptr, ray, on_plane, 0, hit));
  if (hit) c = on_plane;

  M_Point3 eye{c.x / a, c.y, c.z};
  M_Point3 look{eye.x + normal.x, eye.y + normal.y, eye.z + normal.z};
  const M_Point3 up{0.0, 1.0, 0.0};
  c.x /= a;

  M_Matrix4 correction = Identity();
  if (matrices != nullptr) {
    eye = TransformAffine(eye, matrices->view);
    look = TransformAffine(look, matrices->view);
    const M_Point3 d{look.x - eye.x, look.y - eye.y, look.z - eye.z};
    // The camera sits at zero in its own space, so a negative product means the normal points
    // towards it and is reversed: eye (0, 0, 100) with direction (0, 0, -1) looks at (0, 0, 101).
    if (eye.x * d.x + eye.y * d.y + eye.z * d.z < 0.0) look = {eye.x - d.x, eye.y - d.y, eye.z - d.z};
    // The look-at frame is built in camera space and must be turned back to layer space. The
    // view's linear part is S(a) R^-1 S(1/a), with R the camera's rotation; scaling by a,
    // transposing and scaling by 1/a leaves R alone.
    correction = matrices->view;
    ThrowIfFailed(M_ScaleMatrix4(a, 1.0, 1.0, correction));
    ThrowIfFailed(M_TransposeMatrix4(correction, correction));
    // Transposing moved the view's translation into the fourth column, where it would alter w.
    correction[0][3] = correction[1][3] = correction[2][3] = 0.0;
    correction[3][3] = 1.0;
    ThrowIfFailed(M_ScaleMatrix4(1.0 / a, 1.0, 1.0, correction));
  }

  ThrowIfFailed(M_LookAtMatrix(eye, look, up, target));
  ThrowIfFailed(M_ConcatMatrix4(target, correction, target));

  if (matrices != nullptr) {
    M_Matrix4 placed = target;
    ThrowIfFailed(M_TranslateMatrix4(c.x, c.y, c.z, placed));
    // The frame's centre and a point one unit along its y axis are projected to pixels; if the
    // axis runs against the pixels' y direction, the target gets a half turn about z.
    M_Point3 ends[2] = {{0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}};
    for (M_Point3& p : ends) {
      p = TransformAffine(TransformAffine(p, placed), matrices->view);
      M_Point3 projected;
      ThrowIfFailed(matrices->projection.TransformPointAndDivide(p, projected));
      p = TransformAffine(projected, matrices->viewport);
      p.z = 0.0;
    }
    const double up_along = up.x * (ends[1].x - ends[0].x) + up.y * (ends[1].y - ends[0].y) +
                            up.z * (ends[1].z - ends[0].z);
    if (up_along < 0.0) ThrowIfFailed(M_RotateMatrix4XYZPlus(0.0, 0.0, std::numbers::pi, 0, target));
  }
  centre = {c.x, c.y, c.z};
}

}  // namespace vistrel
