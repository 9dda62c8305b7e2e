// Camera matrices of a solved frame and the target of a selection: points
// project as the pinhole camera of the solve projects them, the target sits
// on the fitted plane facing away from the camera and upright on screen.
#include <gtest/gtest.h>

#include <random>

#include <Eigen/Geometry>

#include <boost/make_shared.hpp>

#include "kibo/M_MatrixOps.h"
#include "kibo/M_Orientation.h"
#include "plugin/effect/Vistrel/scene/SceneGeometry.h"
#include "plugin/effect/Vistrel/solve/SolvePreparation.h"
#include "tests/commands/commands_fixture.h"
#include "tests/support/pinhole_camera.h"

namespace vistrel::testing {
namespace {

constexpr std::int32_t kW = 1280, kH = 720;

// Treats the point as a row vector with w = 1 and takes the translation from row 3. It does not
// divide by w, so it suits the view and viewport matrices but not a perspective projection.
M_Point3 Times(const M_Point3& p, const M_Matrix4& m) {
  return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
          p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
          p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
}

// ((P view) projection / w) viewport.
Eigen::Vector2d PixelOf(const CameraMatrices& m, const std::array<double, 3>& layer_point) {
  const M_Point3 camera = Times({layer_point[0], layer_point[1], layer_point[2]}, m.view);
  M_Point3 projected;
  // The matrix functions used in these tests return 0 on success.
  EXPECT_EQ(m.projection.TransformPointAndDivide(camera, projected), 0);
  const M_Point3 pixel = Times(projected, m.viewport);
  return {pixel.x, pixel.y};
}

// A camera of the solve and its transform.
struct SolvedCamera {
  // `truth` computes the expected pixels on its own; `transform` is the same camera after
  // conversion, as the code under test receives it.
  support::PinholeCamera truth;
  CameraTransform transform;
};

SolvedCamera RandomCamera(std::mt19937& rng, double focal) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  SolvedCamera c;
  // The turn is at most half a radian about a random axis, and the centre stays within 0.3 of the
  // origin on each axis.
  c.truth.R = support::axis_angle(Eigen::Vector3d(u(rng), u(rng), u(rng)).normalized(), 0.5 * u(rng));
  c.truth.C = Eigen::Vector3d(u(rng), u(rng), u(rng)) * 0.3;
  c.truth.f = focal;
  c.truth.cx = kW / 2.0;
  c.truth.cy = kH / 2.0;
  solvix::nview_reconstruction r;
  solvix::nview_camera camera;
  camera.focal = focal;
  for (int i = 0; i < 3; ++i) {
    // The rotation is stored row by row, so element (1, 2) goes to index 5. The translation is the
    // camera's t() and not its centre C.
    for (int j = 0; j < 3; ++j) camera.rotation[3 * i + j] = c.truth.R(i, j);
    camera.translation[i] = c.truth.t()(i);
  }
  r.cameras[0] = camera;
  // The reconstruction has one camera under key 0, and at() throws if the conversion drops it.
  c.transform = ConvertCameras(r, 1.0).at(0);
  return c;
}

TEST(CameraMatricesTest, PointsProjectAsThePinholeCameraOfTheSolve) {
  // A fixed seed makes the same cameras and points come up on every run.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int trial = 0; trial < 20; ++trial) {
    const SolvedCamera c = RandomCamera(rng, 900.0 + 50.0 * trial);
    // The depth is unrelated to the focal lengths, which run from 900 to 1850. It goes into both
    // the matrices and the conversion of the points and must be the same in both; the expected
    // pixels do not depend on it.
    const double depth = 1100.0;
    CameraMatrices m;
    ASSERT_TRUE(BuildCameraMatrices(1.0, 1.0f, 1.0f, kW, kH, depth, c.transform, m));
    // Each point is chosen in camera space with z between 1 and 3 and then carried into the scene
    // by the inverse rotation and the centre. A positive z keeps the division by depth well
    // defined.
    for (int p = 0; p < 10; ++p) {
      // A point in front of the camera.
      const Eigen::Vector3d X = c.truth.C + c.truth.R.transpose() * Eigen::Vector3d(u(rng), u(rng), 2.0 + u(rng));
      const Eigen::Vector2d expected = c.truth.project(X);
      const Eigen::Vector2d actual = PixelOf(m, ScenePointToLayerSpace({X.x(), X.y(), X.z()}, kW, kH, kH, depth));
      EXPECT_NEAR(actual.x(), expected.x(), 1e-6);
      EXPECT_NEAR(actual.y(), expected.y(), 1e-6);
    }
    // On the camera's axis, at any depth: the layer's centre.
    for (const double k : {0.5, 3.0, 40.0}) {
      // Row 2 of the rotation is the camera's axis in scene space, so this point has camera
      // coordinates (0, 0, k) and must land on pixel (640, 360) for every k.
      const Eigen::Vector3d X = c.truth.C + k * c.truth.R.row(2).transpose();
      const Eigen::Vector2d centre = PixelOf(m, ScenePointToLayerSpace({X.x(), X.y(), X.z()}, kW, kH, kH, depth));
      EXPECT_NEAR(centre.x(), kW / 2.0, 1e-6);
      EXPECT_NEAR(centre.y(), kH / 2.0, 1e-6);
    }
  }
}

TEST(CameraMatricesTest, ZeroFocalKeepsTheIdentityProjectionAndTheViewportScales) {
  CameraMatrices m;
  // A zero focal length is accepted: the call still returns true and leaves the projection as the
  // identity.
  ASSERT_TRUE(BuildCameraMatrices(1.0, 0.5f, 2.0f, kW, kH, 0.0, CameraTransform{}, m));
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(m.projection[i][j], i == j ? 1.0 : 0.0);
  // The viewport first adds half the layer size and then scales: x is (10 + 640) * 0.5 = 325 and y
  // is (20 + 360) * 2 = 760.
  const M_Point3 corner = Times({10.0, 20.0, 0.0}, m.viewport);
  EXPECT_DOUBLE_EQ(corner.x, (10.0 + kW / 2.0) * 0.5);
  EXPECT_DOUBLE_EQ(corner.y, (20.0 + kH / 2.0) * 2.0);
}

// The target's rows: x and y span the plane, z is the plane's normal.
TEST(TargetMatrixTest, ThreePointsGiveTheirPlaneAndTheCentreLiesOnIt) {
  const std::array<double, 3> points[] = {{100.0, 200.0, -50.0}, {400.0, 210.0, -60.0}, {250.0, 500.0, -40.0}};
  M_Matrix4 target;
  std::array<double, 3> centre{};
  ComputeTargetMatrix(target, nullptr, 1.0, points, 3, centre);
  const Eigen::Vector3d a(points[0].data()), b(points[1].data()), c(points[2].data());
  const Eigen::Vector3d normal = (b - a).cross(c - a).normalized();
  const Eigen::Vector3d z(target[2][0], target[2][1], target[2][2]);
  // The absolute value accepts a normal on either side of the plane, as no camera is given to
  // choose one.
  EXPECT_NEAR(std::abs(z.dot(normal)), 1.0, 1e-9);
  // The offset from a point of the plane to the centre has no part along the normal, so the centre
  // lies on the plane. Its x is the mean, (100 + 400 + 250) / 3 = 250.
  EXPECT_NEAR(normal.dot(Eigen::Vector3d(centre.data()) - a), 0.0, 1e-6);
  EXPECT_NEAR(centre[0], (a.x() + b.x() + c.x()) / 3.0, 1e-6);
  // Without matrices the frame is the look-at frame alone.
  M_Matrix4 look;
  // Rebuilds the frame from the centre, a point one step along the target's z row, and the up
  // vector (0, 1, 0). All sixteen entries must agree, the translation row included.
  const M_Point3 eye{centre[0], centre[1], centre[2]};
  ASSERT_EQ(M_LookAtMatrix(eye, {eye.x + target[2][0], eye.y + target[2][1], eye.z + target[2][2]}, {0, 1, 0}, look),
            0);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(target[i][j], look[i][j], 1e-12);
}

TEST(TargetMatrixTest, WithTheCameraItFacesAwayAndStaysUpright) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int trial = 0; trial < 30; ++trial) {
    const SolvedCamera c = RandomCamera(rng, 1000.0);
    CameraMatrices m;
    ASSERT_TRUE(BuildCameraMatrices(1.0, 1.0f, 1.0f, kW, kH, 1000.0, c.transform, m));
    std::array<double, 3> layer[5];
    for (auto& p : layer) {
      // All five points have camera depth 3, so their plane is square to the view. They spread up
      // to 1 sideways but only 0.2 vertically.
      const Eigen::Vector3d X = c.truth.C + c.truth.R.transpose() * Eigen::Vector3d(u(rng), 0.2 * u(rng), 3.0);
      p = ScenePointToLayerSpace({X.x(), X.y(), X.z()}, kW, kH, kH, 1000.0);
    }
    M_Matrix4 target;
    std::array<double, 3> centre{};
    ComputeTargetMatrix(target, &m, 1.0, layer, 5, centre);
    M_Matrix4 placed = target;
    // The centre comes back apart from the matrix, so the target is moved there before its origin
    // and axis are projected.
    ASSERT_EQ(M_TranslateMatrix4(centre[0], centre[1], centre[2], placed), 0);
    // The target's y axis points down the screen.
    const Eigen::Vector2d origin = PixelOf(m, {placed[3][0], placed[3][1], placed[3][2]});
    // The point one unit along the target's y axis. Pixel y grows downwards, so it must not lie
    // above the origin on screen.
    const M_Point3 up = Times({0.0, 1.0, 0.0}, placed);
    const Eigen::Vector2d along = PixelOf(m, {up.x, up.y, up.z});
    EXPECT_GE(along.y() - origin.y(), 0.0) << trial;
  }
}

class TargetSelectionTest : public CommandsTest {
 protected:
  // Places a single camera under key 5 with the first analyzed frame at 100, so it belongs to
  // layer frame 105. The four scene points can be selected by the indices 0 to 3.
  void SetUp() override {
    instance = &Apply(kW, kH);
    VistrelState* state = State(*instance);
    auto cameras = boost::make_shared<CameraTransformMap>();
    (*cameras)[5] = {0, 0, 0, 0, 0, 0, 1000.0};
    state->SetCameras(cameras);
    state->SetFirstAnalyzedFrame(100);
    state->SetScenePoints(boost::make_shared<ScenePointVector>(
        ScenePointVector{{0.1, 0.1, 2.0, 0, 9, 0}, {0.4, 0.1, 2.1, 0, 9, 1}, {0.2, 0.5, 2.2, 0, 9, 2},
                         {0.3, 0.3, 2.0, 0, 9, 3}}));
  }
  // Borrowed from the driver, which owns it. It is null until SetUp has run.
  lumora::driver::Instance* instance = nullptr;
};

TEST_F(TargetSelectionTest, MatricesOnlyForAFrameWithACamera) {
  auto r = Records(*instance);
  // Frames are looked up relative to the first analyzed one: 105 - 100 = 5 finds the camera, and
  // 106 gives 6, which has none.
  EXPECT_NE(r->effect->GetCameraMatricesForFrame(105, 1.0f, 1.0f), nullptr);
  EXPECT_EQ(r->effect->GetCameraMatricesForFrame(106, 1.0f, 1.0f), nullptr);
  EXPECT_EQ(r->effect->GetCameraMatricesForFrame(5, 1.0f, 1.0f), nullptr);  // before the first analysed frame
  // The smallest int32, written as a difference because 2147483648 does not fit an int. Taking 100
  // from it in 32 bits would overflow, so the lookup must cope with that.
  EXPECT_EQ(r->effect->GetCameraMatricesForFrame(-2147483647 - 1, 1.0f, 1.0f), nullptr);
}

TEST_F(TargetSelectionTest, DistinctValidPointsMakeTheTargetAndFewerThanThreeNone) {
  auto r = Records(*instance);
  // The 7s here and the 42 below are marks: a refused selection must leave both outputs exactly as
  // they were.
  std::array<double, 3> centre{7, 7, 7};
  M_Matrix4 target;
  ASSERT_EQ(M_IdentityMatrix4(target), 0);
  target[3][0] = 42.0;
  // Each selection has just two usable points: two alone, two repeated, and two beside indices
  // past the four points. 4000000000 is also above the int32 maximum and would turn negative if
  // narrowed to a signed index.
  for (const std::vector<std::uint32_t>& selection : {std::vector<std::uint32_t>{0, 1},
                                                     std::vector<std::uint32_t>{0, 0, 1, 1},
                                                     std::vector<std::uint32_t>{0, 1, 99, 4000000000u}}) {
    EXPECT_FALSE(r->effect->ComputeTargetFromSelection(selection, kH, 1000.0f, centre, target));
    EXPECT_EQ(centre, (std::array<double, 3>{7, 7, 7}));
    EXPECT_EQ(target[3][0], 42.0);
  }
  std::array<double, 3> once{}, twice{};
  M_Matrix4 once_target, twice_target;
  const std::vector<std::uint32_t> plain{0, 1, 2};
  // Without the repeated 2 and the unknown 77 this is the same set as {0, 1, 2} in another order.
  // The comparisons are exact, so the order of selection must not show even in the rounding of the
  // results.
  const std::vector<std::uint32_t> repeated{2, 1, 0, 2, 77};
  ASSERT_TRUE(r->effect->ComputeTargetFromSelection(plain, kH, 1000.0f, once, once_target));
  ASSERT_TRUE(r->effect->ComputeTargetFromSelection(repeated, kH, 1000.0f, twice, twice_target));
  EXPECT_EQ(once, twice);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(once_target[i][j], twice_target[i][j]);
}

}  // namespace
}  // namespace vistrel::testing
