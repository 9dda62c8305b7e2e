// The tracker camera and the objects as the composition holds them, read
// back from their streams and seen through the camera layer, against the
// truth of the solved synthetic shot: a camera off by a frame, an axis or a
// unit would miss the true pixels.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include "lumora/suites/CompositionSuites.h"
#include "plugin/effect/Vistrel/commands/TrackerParams.h"
#include "plugin/effect/Vistrel/scene/SceneGeometry.h"
#include "plugin/effect/Vistrel/scene/SceneSpace.h"
#include "qel/analysis/src/HostTime.h"
#include "tests/scene/scene_fixture.h"
#include "tests/support/comp_camera.h"

namespace vistrel::testing {
namespace {

using lumora::host::Rational;
using qel::analysis::RationalFromHostTime;

// Solves a synthetic shot, has the effect build a camera, nulls or a ground plane in the simulated
// composition, and compares what the camera layer shows with the shot's known pixels. InLayerSpace
// turns a shot point into composition units, and ExpectTruePixels sends it through an optional
// origin matrix and then the camera layer, at the time of one row. Matrices act on row vectors
// here, so the point stands on the left and the translation is in row 3. Solve() comes first, then
// GoToRow() where the effect works on the current frame, and CameraLayer() needs a camera already
// made.
constexpr double kPixelTolerance = 1e-6;

class CameraTruthTest : public SceneTest {
 protected:
  // The only camera layer of the composition.
  const lumora::host::Layer& CameraLayer() {
    // Scans the whole list instead of stopping at the first match, so that a command that made two
    // cameras is reported.
    const lumora::host::Layer* found = nullptr;
    for (const auto& layer : host.Comp().layers) {
      if (layer.object_type == QXGP_ObjectType_CAMERA) {
        EXPECT_EQ(found, nullptr) << "a second camera";
        found = &layer;
      }
    }
    EXPECT_NE(found, nullptr);
    return *found;
  }
  // A world point of the shot in the composition's space before any origin.
  Eigen::Vector3d InLayerSpace(const Eigen::Vector3d& X) {
    // One shot unit is 1080 pixels, and the shot's origin lands on the composition's centre,
    // pulled back by the longest focal length. For example (0.5, 0, 2) becomes (1500, 540, 2160 -
    // longest focal length). The scale and the shift must match the effect's own, or the pixel
    // checks fail.
    return X * 1080.0 + Eigen::Vector3d(960.0, 540.0, -S().GetMaxFocalLength());
  }
  // Every true point in front of row `row`'s camera shows at its true pixel
  // through the camera layer; `to_world` maps layer space to the world.
  void ExpectTruePixels(int row, const Eigen::Matrix4d& to_world = Eigen::Matrix4d::Identity()) {
    const support::Shot& truth = Shot().Truth();
    const support::PinholeCamera& camera = truth.cameras[static_cast<std::size_t>(row)];
    const LF_Time t = Shot().CompTimeOfRow(row);
    int seen = 0;
    for (const Eigen::Vector3d& X : truth.points) {
      // A point behind the camera has no true pixel, so it is neither compared nor counted.
      if (!camera.in_front(X)) continue;
      const Eigen::Vector3d layer = InLayerSpace(X);
      const Eigen::Vector3d world = (Eigen::RowVector4d(layer.x(), layer.y(), layer.z(), 1.0) * to_world).head<3>();
      const Eigen::Vector2d pixel = support::ProjectThroughCompCamera(host, CameraLayer().id, t, world);
      const Eigen::Vector2d expected = camera.project(X);
      ASSERT_NEAR(pixel.x(), expected.x(), kPixelTolerance) << row;
      ASSERT_NEAR(pixel.y(), expected.y(), kPixelTolerance) << row;
      ++seen;
    }
    // Without this count the check would pass on a row where the loop skipped every point.
    EXPECT_GT(seen, 50) << row;
  }
};

TEST_F(CameraTruthTest, TheCreatedCameraShowsEveryTruePointAtItsTruePixelOnEverySolvedFrame) {
  support::SolvedShot& shot = Solve();
  ASSERT_TRUE(driver->PressButton(Instance(), kCreateCameraParam).Ok());
  const lumora::host::Layer& camera = CameraLayer();
  EXPECT_EQ(camera.name, u"Vistrel Camera");
  EXPECT_EQ(S().GetCameraLayerId(), static_cast<std::uint32_t>(camera.id));
  EXPECT_EQ(camera.in_point, RationalFromHostTime(shot.CompTimeOfRow(0)));
  // The layer ends at the time of row Rows(), one past the last, so the last solved frame is still
  // covered for its full length.
  EXPECT_EQ(camera.in_point + camera.duration, RationalFromHostTime(shot.CompTimeOfRow(shot.Rows())));
  for (const std::int32_t stream : {1, 10, 11}) {
    const auto& keys = camera.streams.at(stream).keys;
    ASSERT_EQ(keys.size(), static_cast<std::size_t>(shot.Rows())) << stream;
    for (int row = 0; row < shot.Rows(); ++row) {
      // Keys are stored in layer time, hence the subtraction: with a time offset of 1/2, a row at
      // composition time 2 has its key at 3/2. Both sides are rationals, so a key must hit its
      // frame exactly.
      EXPECT_EQ(keys[static_cast<std::size_t>(row)].time, RationalFromHostTime(shot.CompTimeOfRow(row)) - camera.time_offset);
    }
  }
  for (int row = 0; row < shot.Rows(); ++row) {
    // The focal length has to reach stream 11 unchanged, so this is an exact comparison and not
    // one within a tolerance.
    EXPECT_EQ(camera.streams.at(11).keys[static_cast<std::size_t>(row)].value[0],
              shot.Truth().cameras[static_cast<std::size_t>(row)].f);
    ExpectTruePixels(row);
  }
}

TEST_F(CameraTruthTest, TheHostsMatrixOfTheCameraIsTheInverseOfTheSolvesView) {
  support::SolvedShot& shot = Solve();
  // Makes the host work out the layer's matrix from its streams; it has to be set before the
  // matrix is asked for below.
  host.GetSettings().layer_transform_from_streams = true;
  ASSERT_TRUE(driver->PressButton(Instance(), kCreateCameraParam).Ok());
  const void* table = nullptr;
  ASSERT_EQ(host.BasicSuite()->AcquireSuite(QXGP_LAYERSUITE13_NAME, 13, &table), LF_Err_NONE);
  const auto* v13 = static_cast<const QXGP_LayerSuite13*>(table);
  for (int row = 0; row < shot.Rows(); ++row) {
    shot.GoToRow(row);
    // These matrices belong to the current frame, so GoToRow has to come first, and t below must
    // name the same row for the two sides to be comparable.
    const boost::shared_ptr<CameraMatrices> m = Effect()->effect->GetCurrentCameraMatrices(1.0f, 1.0f);
    ASSERT_TRUE(m);
    const LF_Time t = shot.CompTimeOfRow(row);
    LF_Matrix4 f38{};
    ASSERT_EQ(v13->get_layer_to_world_xform(
                  reinterpret_cast<QXGP_LayerH>(static_cast<intptr_t>(CameraLayer().id)), &t, &f38),
              LF_Err_NONE);
    Eigen::Matrix4d layer_to_world, view;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        layer_to_world(i, j) = f38[i][j];
        view(i, j) = m->view[i][j];
      }
    // The host gives camera to world and the solve's view goes from world to camera, so one of
    // them has to be inverted before they can be compared.
    const Eigen::Matrix4d inverse = layer_to_world.inverse();
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        // Relative to the translation's size, about 1e3 pixels.
        const double scale = i == 3 ? 1e3 : 1.0;
        EXPECT_NEAR(inverse(i, j) / scale, view(i, j) / scale, 1e-9) << row << " " << i << j;
      }
  }
  host.BasicSuite()->ReleaseSuite(QXGP_LAYERSUITE13_NAME, 13);
}

TEST_F(CameraTruthTest, APerPointNullLandsOnItsPointsTruePixel) {
  support::SolvedShot& shot = Solve();
  const int row = 6;
  const std::vector<std::uint32_t> chosen = shot.PointsSeenIn(row);
  ASSERT_GT(chosen.size(), 10u);
  const std::vector<std::uint32_t> nulls(chosen.begin(), chosen.begin() + 10);
  shot.GoToRow(row);
  Effect()->effect->CreateCameraAndLayers(true, nulls, std::nullopt, {0.0, 0.0}, SceneObjectKind::kNull);
  std::vector<std::int32_t> made;
  for (const auto& layer : host.Comp().layers) {
    // Inserting at the front reverses the layer list. The nulls stand there with the newest first,
    // so a list of third, second, first becomes first, second, third, and made[i] belongs to
    // nulls[i].
    if (layer.name.rfind(u"Track Null ", 0) == 0) made.insert(made.begin(), layer.id);
  }
  ASSERT_EQ(made.size(), nulls.size());
  const LF_Time t = shot.CompTimeOfRow(row);
  for (std::size_t i = 0; i < nulls.size(); ++i) {
    // Takes the null's own local origin through its whole transform instead of reading its
    // position stream, so a stray anchor offset would show as a pixel error.
    const Eigen::Vector3d world = support::LayerPointToWorld(host, made[i], t, Eigen::Vector3d::Zero());
    const Eigen::Vector2d pixel = support::ProjectThroughCompCamera(host, CameraLayer().id, t, world);
    const Eigen::Vector2d truth = shot.TruePixel(nulls[i], row);
    EXPECT_NEAR(pixel.x(), truth.x(), kPixelTolerance) << i;
    EXPECT_NEAR(pixel.y(), truth.y(), kPixelTolerance) << i;
  }
}

// A ground shot, its points on one plane: set as the ground, they lie at
// y = 0 with the moved target centre at the origin, and the camera made
// afterwards still shows the truth through the new origin.
class GroundPlaneTruthTest : public CameraTruthTest, public ::testing::WithParamInterface<std::pair<double, double>> {};

TEST_P(GroundPlaneTruthTest, ThePlaneBecomesTheGroundAndTheCameraStillShowsTheTruth) {
  support::SceneRecipe scene = support::SolvedShotScene();
  scene.kind = support::SceneKind::planar;
  support::SolvedShot& shot = Solve(scene);
  const int row = 4;
  shot.GoToRow(row);
  const std::vector<std::uint32_t> seen = shot.PointsSeenIn(row);
  ASSERT_GT(seen.size(), 12u);
  // Takes four points spread over the list of seen ones. With 13 seen points the indices are 0, 4,
  // 8 and 12; the size check above keeps them distinct.
  const std::vector<std::uint32_t> chosen = {seen[0], seen[seen.size() / 3], seen[2 * seen.size() / 3], seen.back()};
  const std::pair<double, double> offset = GetParam();
  auto r = Effect();
  r->effect->SetGroundPlaneAndOrigin(chosen, offset);
  Matrix4 rows{};
  S().GetOriginMatrix(rows);
  Eigen::Matrix4d g;
  // The stored matrix is a flat array in row order: element (3, 1), the translation's y, comes
  // from index 13.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) g(i, j) = rows[static_cast<std::size_t>(4 * i + j)];
  // An identity here would mean that no new origin was stored, and the checks that follow would
  // then say nothing about the ground plane.
  ASSERT_FALSE(g.isIdentity());
  for (const std::uint32_t i : chosen) {
    const Eigen::Vector3d layer = InLayerSpace(shot.TruePoint(i));
    EXPECT_LT(std::abs((Eigen::RowVector4d(layer.x(), layer.y(), layer.z(), 1.0) * g)(1)), 1e-6) << i;
  }
  // The target's centre moved by the offset within the plane is the origin.
  std::array<double, 3> centre{};
  M_Matrix4 target = MakeMatrix4(true);
  // Rebuilds the target from the same points, with the 1080 scale and focal length that
  // InLayerSpace also uses, so that its centre is in the space g maps from.
  ASSERT_TRUE(r->effect->ComputeTargetFromSelection(chosen, 1080.0f, static_cast<float>(S().GetMaxFocalLength()),
                                                    centre, target));
  M_Matrix4 t;
  BuildTargetTransform(t, offset, target, 1.0, centre);
  // Row 3 of the transform is its translation, which is the target's centre after the offset has
  // been applied.
  const Eigen::RowVector4d moved(t[3][0], t[3][1], t[3][2], 1.0);
  EXPECT_LT((moved * g).head<3>().norm(), 1e-6);

  ASSERT_TRUE(driver->PressButton(Instance(), kCreateCameraParam).Ok());
  // The camera was made after the ground was set, so the points have to go through g as well
  // before they are projected. The first row, the row used for the selection and the last row are
  // checked.
  for (const int k : {0, row, shot.Rows() - 1}) ExpectTruePixels(k, g);
}

INSTANTIATE_TEST_SUITE_P(Offsets, GroundPlaneTruthTest,
                         ::testing::Values(std::pair{0.0, 0.0}, std::pair{37.5, -12.0}),
                         [](const auto& param_info) {
                           // Test names must be unique within a suite, and any index above 0 gives
                           // "Moved", so a third offset would need a name of its own here.
                           return param_info.index == 0 ? std::string("Centred") : std::string("Moved");
                         });

}  // namespace
}  // namespace vistrel::testing
