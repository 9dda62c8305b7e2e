// Shapes: rectangles to outlines, bounds, and the projection to the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fenn/Fenn_Shape.h"
#include "kibo/M_MatrixOps.h"

namespace {

// Takes shapes from construction to the screen: a rectangle is switched to the Bezier kind, its
// points or bounds are read back, and Fenn_TransformShapeToScreenSpace maps it through a view
// matrix and a projection matrix. Pinhole describes one camera twice, as matrices for the call
// under test and as plain arithmetic for the expected positions. Bounds are computed on request,
// so Fenn_RecalcBounds comes between editing or projecting points and GetBounds. The last test
// works the Chai sequence alone, the container that also holds a shape's points.
TEST(FennShape, RectangleBecomesClosedCornerOutline) {
  Fenn_Shape shape(M_FloatShortRect{1.0f, 2.0f, 5.0f, 7.0f});
  EXPECT_EQ(shape.Kind(), kFenn_KindRect);
  ASSERT_EQ(Fenn_SetShapeType(&shape, kFenn_KindBezier), kFenn_NoError);
  EXPECT_EQ(shape.Kind(), kFenn_KindBezier);
  EXPECT_TRUE(shape.IsClosed());
  std::vector<Fenn_BezTriple> points;
  ASSERT_EQ(Fenn_ShapeGetBezPoints(&shape, &points), kFenn_NoError);
  // Corners run left-top, right-top, right-bottom, left-bottom. In the check below both tangents
  // of each triple equal its vertex, which is what makes the edges straight.
  const Fenn_Point corners[4] = {{1, 2}, {5, 2}, {5, 7}, {1, 7}};
  ASSERT_EQ(points.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(points[i], (Fenn_BezTriple{corners[i], corners[i], corners[i]})) << i;
  M_FloatShortRect bounds;
  ASSERT_EQ(shape.GetBounds(&bounds), kFenn_NoError);
  EXPECT_EQ(bounds.left, 1.0f);
  EXPECT_EQ(bounds.bottom, 7.0f);
}

TEST(FennShape, BoundsFollowEditsOnlyAfterRecalc) {
  Fenn_Shape shape;
  M_FloatShortRect bounds;
  EXPECT_EQ(shape.GetBounds(&bounds), kFenn_BoundsNotComputed);
  const Fenn_BezTriple a{{0, 0}, {0, 0}, {2, -3}};
  const Fenn_BezTriple b{{4, 1}, {5, 2}, {4, 1}};
  // The insert sees only the point sequence and not the shape, so no bounds appear by themselves;
  // GetBounds keeps answering kFenn_BoundsNotComputed until the recalculation.
  ASSERT_EQ(Chai_Insert(&shape.Points(), 0, a), kChai_NoError);
  ASSERT_EQ(Chai_Insert(&shape.Points(), 1, b), kChai_NoError);
  EXPECT_EQ(shape.GetBounds(&bounds), kFenn_BoundsNotComputed);
  ASSERT_EQ(Fenn_RecalcBounds(&shape), kFenn_NoError);
  ASSERT_EQ(shape.GetBounds(&bounds), kFenn_NoError);
  // The box spans the control points, not the curve: x takes 0, 2, 4 and 5, y takes 0, -3, 1 and
  // 2. Right comes from a tangent of b, top from a tangent of a.
  EXPECT_EQ(bounds.left, 0.0f);
  EXPECT_EQ(bounds.top, -3.0f);  // tangent points count
  EXPECT_EQ(bounds.right, 5.0f);
  EXPECT_EQ(bounds.bottom, 2.0f);
  EXPECT_FALSE(shape.IsClosed());
  EXPECT_EQ(Fenn_SetShapeType(&shape, 4), kFenn_BadArgument);
  EXPECT_EQ(Fenn_SetShapeType(nullptr, 2), kFenn_BadArgument);
  EXPECT_EQ(Fenn_RecalcBounds(nullptr), kFenn_BadArgument);
  EXPECT_EQ(Fenn_ShapeGetBezPoints(&shape, nullptr), kFenn_BadArgument);
}

// A plane placed by a rotation about y and a translation (M), seen by a
// pinhole camera of focal length f whose image centre is (cx, cy) (Q, as a
// projection followed by a viewport).
struct Pinhole {
  // The angle is in radians. The initialiser lists below depend on this order of fields.
  double angle, tx, ty, tz, f, cx, cy;

  // Points are row vectors multiplied from the left, so the translation sits in row 3. For a point
  // (x, y, 0) this gives x' = cos·x + tx and z' = -sin·x + tz, the same values ProjectByHand
  // computes.
  M_Matrix4 View() const {
    M_Matrix4 m;
    M_IdentityMatrix4(m);
    m[0][0] = std::cos(angle);
    m[0][2] = -std::sin(angle);
    m[2][0] = std::sin(angle);
    m[2][2] = std::cos(angle);
    m[3][0] = tx;
    m[3][1] = ty;
    m[3][2] = tz;
    return m;
  }
  M_Matrix4 ProjectionThenViewport() const {
    M_Matrix4 projection;
    M_IdentityMatrix4(projection);
    projection[2][3] = 1.0;  // w = z
    // The identity leaves a 1 here, which would make w = z + 1 and spoil the divide.
    projection[3][3] = 0.0;
    M_Matrix4 viewport;
    M_IdentityMatrix4(viewport);
    viewport[0][0] = f;
    viewport[1][1] = f;
    viewport[3][0] = cx;
    viewport[3][1] = cy;
    M_Matrix4 q;
    // The projection must come first. The viewport's centre is then multiplied by w = z and
    // survives the divide: (f·x + cx·z) / z = f·x / z + cx.
    M_ConcatMatrix4(projection, viewport, q);
    return q;
  }
  // The same camera worked by hand: rotate and move the point, then divide.
  bool ProjectByHand(double x, double y, double& u, double& v) const {
    // The shape lies in the plane z = 0, so the z terms of the rotation drop out.
    const double cam_x = std::cos(angle) * x + tx;
    const double cam_y = y + ty;
    const double cam_z = -std::sin(angle) * x + tz;
    // A point at or behind the camera has no image; u and v are left unset.
    if (cam_z <= 0.0) return false;
    u = f * cam_x / cam_z + cx;
    v = f * cam_y / cam_z + cy;
    return true;
  }
};

TEST(FennProjection, RectangleBoundsMatchAnIndependentPinhole) {
  // For the first camera z is 10 throughout, so x = -2 lands at 800·(-2)/10 + 320 = 160 and x = 3
  // at 560, while y runs from 120 to 440. The other two are rotated, so z differs between the left
  // and right edges.
  const Pinhole cameras[] = {{0.0, 0.0, 0.0, 10.0, 800.0, 320.0, 240.0},
                             {0.6, 1.5, -2.0, 12.0, 1000.0, 960.0, 540.0},
                             {-1.1, -3.0, 0.5, 20.0, 500.0, 0.0, 0.0}};
  const M_FloatShortRect rect{-2.0f, -1.5f, 3.0f, 2.5f};
  // Taken before the loop, so that the shapes made in each round must all be gone again at the
  // final comparison.
  const std::size_t live_before = Kibo_MemTrackedObject::LiveObjectCount();
  for (const Pinhole& cam : cameras) {
    Fenn_Shape shape(rect);
    ASSERT_EQ(Fenn_SetShapeType(&shape, kFenn_KindBezier), kFenn_NoError);
    const auto screen = Fenn_TransformShapeToScreenSpace(1.0 / 255.0, &shape, cam.View(), cam.ProjectionThenViewport());
    ASSERT_TRUE(screen);
    ASSERT_EQ(Fenn_RecalcBounds(screen.get()), kFenn_NoError);
    M_FloatShortRect bounds;
    ASSERT_EQ(screen->GetBounds(&bounds), kFenn_NoError);

    // The four corners are enough for the expected box: with z positive at each of them, straight
    // edges stay straight on screen and the extremes fall on corners.
    double l = INFINITY, t = INFINITY, r = -INFINITY, b = -INFINITY;
    for (double x : {rect.left, rect.right}) {
      for (double y : {rect.top, rect.bottom}) {
        double u = 0, v = 0;
        ASSERT_TRUE(cam.ProjectByHand(x, y, u, v));
        l = std::min(l, u);
        r = std::max(r, u);
        t = std::min(t, v);
        b = std::max(b, v);
      }
    }
    EXPECT_NEAR(bounds.left, l, 1e-3);
    EXPECT_NEAR(bounds.top, t, 1e-3);
    EXPECT_NEAR(bounds.right, r, 1e-3);
    EXPECT_NEAR(bounds.bottom, b, 1e-3);
    EXPECT_TRUE(screen->IsClosed());
    std::vector<Fenn_BezTriple> points;
    ASSERT_EQ(Fenn_ShapeGetBezPoints(screen.get(), &points), kFenn_NoError);
    EXPECT_EQ(points.size(), 4u);  // straight edges are not split
  }
  EXPECT_EQ(Kibo_MemTrackedObject::LiveObjectCount(), live_before);  // screen shapes are tracked and freed
}

TEST(FennProjection, PointBehindTheCameraGivesNone) {
  // The right edge swings behind the camera: z = -sin(1.2)·6 + 5 < 0.
  const Pinhole cam{1.2, 0.0, 0.0, 5.0, 800.0, 0.0, 0.0};
  // With the first camera the left edge stays in front, at z = sin(1.2)·6 + 5, about 10.6. One
  // hidden edge is thus enough to refuse the whole shape; no clipped part is returned.
  Fenn_Shape shape(M_FloatShortRect{-6.0f, -1.0f, 6.0f, 1.0f});
  EXPECT_FALSE(Fenn_TransformShapeToScreenSpace(1.0 / 255.0, &shape, cam.View(), cam.ProjectionThenViewport()));
  const Pinhole behind{0.0, 0.0, 0.0, -5.0, 800.0, 0.0, 0.0};
  EXPECT_FALSE(Fenn_TransformShapeToScreenSpace(1.0 / 255.0, &shape, behind.View(), behind.ProjectionThenViewport()));
  // The same shape in front of the camera succeeds, which ties the refusals above to the camera.
  // The two calls after it keep this camera and fail on a zero tolerance and a null shape.
  const Pinhole front{0.0, 0.0, 0.0, 5.0, 800.0, 0.0, 0.0};
  EXPECT_TRUE(Fenn_TransformShapeToScreenSpace(1.0 / 255.0, &shape, front.View(), front.ProjectionThenViewport()));
  EXPECT_FALSE(Fenn_TransformShapeToScreenSpace(0.0, &shape, front.View(), front.ProjectionThenViewport()));
  EXPECT_FALSE(Fenn_TransformShapeToScreenSpace(1.0, nullptr, front.View(), front.ProjectionThenViewport()));
}

TEST(FennProjection, CurvedEdgesUnderPerspectiveStayWithinTolerance) {
  const Pinhole cam{0.9, 0.0, 0.0, 6.0, 800.0, 0.0, 0.0};
  Fenn_Shape shape;
  // A quarter of a unit circle as one cubic, open.
  const float k = 0.5523f;
  // A triple holds the vertex, the incoming tangent and the outgoing tangent. The two triples give
  // the control points (1, 0), (1, k), (k, 1), (0, 1), which the sampling loop below uses again.
  ASSERT_EQ(Chai_Insert(&shape.Points(), 0, Fenn_BezTriple{{1, 0}, {1, 0}, {1, k}}), kChai_NoError);
  ASSERT_EQ(Chai_Insert(&shape.Points(), 1, Fenn_BezTriple{{0, 1}, {k, 1}, {0, 1}}), kChai_NoError);
  const double tolerance = 0.01;
  const auto screen = Fenn_TransformShapeToScreenSpace(tolerance, &shape, cam.View(), cam.ProjectionThenViewport());
  ASSERT_TRUE(screen);
  std::vector<Fenn_BezTriple> points;
  ASSERT_EQ(Fenn_ShapeGetBezPoints(screen.get(), &points), kFenn_NoError);
  // More points than the two that went in shows that the curve was split.
  ASSERT_GT(points.size(), 2u);
  // Every vertex of the split curve is a true projection of a point on the arc.
  for (const Fenn_BezTriple& p : points) {
    bool on_arc = false;
    // Neighbouring samples land about 0.01 apart on screen, well inside the 0.05 allowed, so a
    // vertex on the arc cannot slip between them.
    for (int i = 0; i <= 20000 && !on_arc; ++i) {
      const double t = i / 20000.0, s = 1.0 - t;
      const double x = s * s * s * 1 + 3 * s * s * t * 1 + 3 * s * t * t * k;
      const double y = 3 * s * s * t * k + 3 * s * t * t * 1 + t * t * t * 1;
      double u = 0, v = 0;
      ASSERT_TRUE(cam.ProjectByHand(x, y, u, v));
      on_arc = std::hypot(u - p.vertex.x, v - p.vertex.y) < 0.05;
    }
    EXPECT_TRUE(on_arc) << p.vertex.x << ", " << p.vertex.y;
  }
}

TEST(Chai, InsertAndRemoveByIndex) {
  Chai_Sequence list(sizeof(int));
  EXPECT_EQ(Chai_Insert(&list, 0, 2), kChai_NoError);
  EXPECT_EQ(Chai_Insert(&list, 1, 3), kChai_NoError);  // index = count appends
  EXPECT_EQ(Chai_Insert(&list, 0, 1), kChai_NoError);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Get<int>(0), 1);
  EXPECT_EQ(list.Get<int>(1), 2);
  EXPECT_EQ(list.Get<int>(2), 3);
  // With three elements, 0 to 3 are valid for inserting but only 0 to 2 for removing.
  EXPECT_EQ(Chai_Insert(&list, 4, 9), kChai_BadIndex);
  EXPECT_EQ(Chai_Insert(&list, -1, 9), kChai_BadIndex);
  // The element size was fixed at sizeof(int) by the constructor, and a double does not match it.
  EXPECT_EQ(Chai_Insert(&list, 0, 1.0), kChai_WrongElementSize);
  EXPECT_EQ(Chai_Insert<int>(nullptr, 0, 1), kChai_BadArgument);
  const int four = 4;
  // A pointer argument is read through: the pointed-to int is stored, not the address.
  EXPECT_EQ(Chai_Insert(&list, 3, &four), kChai_NoError);  // by address
  EXPECT_EQ(list.Get<int>(3), 4);
  EXPECT_EQ(Chai_Remove(&list, 3), kChai_NoError);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(Chai_Remove(&list, 3), kChai_BadIndex);
  EXPECT_EQ(Chai_Remove(&list, -1), kChai_BadIndex);
  // Removing from the middle closes the gap: 1, 2, 3 becomes 1, 3, so index 1 now holds 3.
  EXPECT_EQ(Chai_Remove(&list, 1), kChai_NoError);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Get<int>(1), 3);
  EXPECT_EQ(Chai_Remove(&list, 1), kChai_NoError);
  EXPECT_EQ(Chai_Remove(&list, 0), kChai_NoError);
  EXPECT_EQ(Chai_Remove(&list, 0), kChai_BadIndex);
}

}  // namespace
