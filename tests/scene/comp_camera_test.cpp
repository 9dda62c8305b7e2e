// The test support's reading of the composition agrees with the host's own
// matrix derived from the same streams, for every kind of layer.
#include <gtest/gtest.h>

#include <random>

#include <Eigen/Dense>

#include "lumora/host/Host.h"
#include "lumora/LF_Constants.h"
#include "lumora/suites/CompositionSuites.h"
#include "tests/support/comp_camera.h"

namespace vistrel::testing {
namespace {

using lumora::host::Rational;

// Builds layers with random or hand-picked stream values and checks the support functions that
// turn them into world points, camera points and pixels. DerivedMatrix fetches the host's
// layer-to-world matrix through the layer suite, pairing the acquire with a release, and RowTimes
// applies it to a point. The parameterised test compares the two readings for each layer kind, and
// the last test checks the projection against numbers worked out by hand.
Eigen::Matrix4d DerivedMatrix(lumora::host::Host& host, std::int32_t id, const LF_Time& t) {
  const void* table = nullptr;
  EXPECT_EQ(host.BasicSuite()->AcquireSuite(QXGP_LAYERSUITE13_NAME, 13, &table), LF_Err_NONE);
  LF_Matrix4 m{};
  EXPECT_EQ(static_cast<const QXGP_LayerSuite13*>(table)->get_layer_to_world_xform(
                reinterpret_cast<QXGP_LayerH>(static_cast<intptr_t>(id)), &t, &m),
            LF_Err_NONE);
  host.BasicSuite()->ReleaseSuite(QXGP_LAYERSUITE13_NAME, 13);
  Eigen::Matrix4d out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out(r, c) = m[r][c];
  return out;
}

// The point is a row vector with w = 1, so row 3 of the matrix adds the translation: with no
// rotation and a row 3 of (10, 0, 0, 1), the point (1, 2, 3) becomes (11, 2, 3). There is no
// division by w, so this suits affine matrices but not projections.
Eigen::Vector3d RowTimes(const Eigen::Vector3d& p, const Eigen::Matrix4d& m) {
  return (Eigen::RowVector4d(p.x(), p.y(), p.z(), 1.0) * m).head<3>().transpose();
}

class CompCameraTest : public ::testing::TestWithParam<std::int32_t> {
 protected:
  CompCameraTest() { host.GetSettings().layer_transform_from_streams = true; }
  lumora::host::Host host;
};

TEST_P(CompCameraTest, LayerPointsAgreeWithTheHostsDerivedMatrix) {
  // The fixed seed repeats the same values on each run, and adding the parameter gives each layer
  // kind its own sequence.
  std::mt19937 rng(17 + GetParam());
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  lumora::host::Layer layer;
  layer.object_type = GetParam();
  layer.time_offset = Rational(3, 2);
  layer.streams[lumora::host::kAnchorStream].value = {300 * u(rng), 200 * u(rng), 10 * u(rng), 0};
  // The scales lie between 20 and 180, so none is zero and the matrix can be inverted.
  layer.streams[lumora::host::kScaleStream].value = {100 + 80 * u(rng), 100 + 80 * u(rng), 100 + 80 * u(rng), 0};
  layer.streams[lumora::host::kOrientationStream].keys = {
      {Rational(0), {180 * u(rng), 80 * u(rng), 180 * u(rng), 0}, {}},
      {Rational(1), {180 * u(rng), 80 * u(rng), 180 * u(rng), 0}, {}}};
  layer.streams[lumora::host::kPositionStream].value = {1000 * u(rng), 1000 * u(rng), 1000 * u(rng), 0};
  const std::int32_t id = host.Comp().AddLayer(layer).id;
  // Less the layer's offset of 3/2, these are layer times 0, 3/4 and 7/2: on the first orientation
  // key, between the two keys, and past the last one.
  for (const LF_Time t : {LF_Time{3, 2}, LF_Time{9, 4}, LF_Time{5, 1}}) {
    const Eigen::Matrix4d m = DerivedMatrix(host, id, t);
    for (int k = 0; k < 5; ++k) {
      const Eigen::Vector3d local(500 * u(rng), 500 * u(rng), 50 * u(rng));
      EXPECT_LT((support::LayerPointToWorld(host, id, t, local) - RowTimes(local, m)).norm(), 1e-9);
      if (GetParam() == QXGP_ObjectType_CAMERA) {
        // The world point comes from the host's matrix and not from LayerPointToWorld, so an error
        // shared by the two support functions cannot cancel out.
        const Eigen::Vector3d world = RowTimes(local, m);
        EXPECT_LT((support::WorldToCompCamera(host, id, t, world) - local).norm(), 1e-9);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, CompCameraTest,
                         ::testing::Values(QXGP_ObjectType_AV, QXGP_ObjectType_CAMERA, QXGP_ObjectType_LIGHT),
                         [](const auto& param_info) { return std::to_string(param_info.param); });

TEST(CompCamera, ACameraShowsItsPointsWithItsZoomAboutTheCompositionCentre) {
  lumora::host::Host host;
  lumora::host::Layer camera;
  camera.object_type = QXGP_ObjectType_CAMERA;
  camera.streams[lumora::host::kPositionStream].value = {960, 540, -2000, 0};
  camera.streams[lumora::host::kZoomStream].value = {1500, 0, 0, 0};
  const std::int32_t id = host.Comp().AddLayer(camera).id;
  const LF_Time t{0, 1};
  // This point lies straight ahead of the camera, so the zoom has no effect on it and the result
  // is the composition's centre alone.
  const Eigen::Vector2d centre = support::ProjectThroughCompCamera(host, id, t, {960, 540, 0});
  EXPECT_NEAR(centre.x(), 960, 1e-12);
  EXPECT_NEAR(centre.y(), 540, 1e-12);
  // 100 to the right and 50 down at depth 2000: 1500 * 100 / 2000 = 75 px.
  const Eigen::Vector2d p = support::ProjectThroughCompCamera(host, id, t, {1060, 590, 0});
  EXPECT_NEAR(p.x(), 960 + 75, 1e-12);
  // Likewise 1500 * 50 / 2000 = 37.5, added because y grows downwards.
  EXPECT_NEAR(p.y(), 540 + 37.5, 1e-12);
}

}  // namespace
}  // namespace vistrel::testing
