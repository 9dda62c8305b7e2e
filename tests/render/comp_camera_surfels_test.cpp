// The camera the surfels are seen through when "Use Comp Camera For Surfels"
// is on: the composition's camera layer read through the host's suites, or
// the solved camera when the composition has none; and the camera that
// scene creation puts in the composition places every surfel where the
// solved camera does, also once the scene has an origin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "lumora/LF_Constants.h"
#include "lumora/suites/CompositionSuites.h"
#include "plugin/effect/Vistrel/commands/TrackerParams.h"
#include "plugin/effect/Vistrel/render/SurfelRenderer.h"
#include "tests/support/render_scene.h"

namespace vistrel::testing {
namespace {

using support::RenderScene;
using Rows = Eigen::Matrix<double, 4, 4, Eigen::RowMajor>;

// Reads camera matrices and surfel positions straight from a SurfelRenderer, over a small solved
// scene in a simulated host. The fixture turns surfels and the composition camera on; a test may
// then add a camera layer or have the effect create one. Matrices are checked against hand-built
// ones or those of the solved camera. Positions are compared by switching the camera parameter
// between two runs at the same row.
constexpr int kRow = 12;

// The map views the sixteen doubles from m[0][0] on, so they must lie row after row without gaps;
// returning Rows copies them out, and the result can outlive m.
Rows RowsOf(const M_Matrix4& m) { return Eigen::Map<const Rows>(&m[0][0]); }

class CompCameraTest : public ::testing::Test {
 protected:
  CompCameraTest() : scene(RenderScene::Options{.experimental = true}) {
    scene.Solve(support::SmallRenderScene());
    scene.Shot().GoToRow(kRow);
    scene.SetParam(kRenderAsSurfelsParam, 1);
    scene.SetParam(kSurfelRadiusParam, 3);
    scene.SetParam(kUseCompCameraForSurfelsParam, 1);
  }

  // A camera layer over the whole shot: layer-to-world `to_world` (row
  // vectors), its type and zoom.
  void AddCamera(const Rows& to_world, std::int32_t type, double zoom) {
    lumora::host::Layer camera;
    camera.name = u"Camera";
    camera.object_type = QXGP_ObjectType_CAMERA;
    camera.duration = lumora::host::Rational(1000);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) camera.layer_to_world[r][c] = to_world(r, c);
    camera.camera_type = type;
    camera.streams[11].value = {zoom, 0, 0, 0};
    scene.host.Comp().AddLayer(camera);
  }

  // Runs the smart render command to get a live effect, then asks a fresh renderer for the
  // matrices at kRow. The effect is reached through records, which therefore stays in scope for
  // the call.
  boost::shared_ptr<CameraMatrices> Matrices() {
    const auto records = scene.Effect(LF_Command_SMART_RENDER);
    SurfelRenderer<LF_Pixel8> renderer;
    return renderer.GetCameraMatrices(*records->effect, kRow);
  }

  RenderScene scene;
};

// A camera turned a little about y and moved back.
Rows CameraPlacement() {
  Rows m = Rows::Identity();
  const double a = 0.3;
  // Filled row by row: with a = 0.3 the first row is about (0.955, 0, -0.296) and the third
  // (0.296, 0, 0.955), a pure rotation, so the matrix can be inverted.
  m.block<3, 3>(0, 0) << std::cos(a), 0, -std::sin(a), 0, 1, 0, std::sin(a), 0, std::cos(a);
  m.row(3) << 240, 135, -800, 1;
  return m;
}

TEST_F(CompCameraTest, WithoutACameraLayerTheSolvedCameraIsUsed) {
  const auto comp = Matrices();
  scene.SetParam(kUseCompCameraForSurfelsParam, 0);
  const auto solved = Matrices();
  ASSERT_TRUE(comp && solved);
  EXPECT_TRUE(RowsOf(comp->view).isApprox(RowsOf(solved->view)));
  EXPECT_TRUE(RowsOf(comp->projection).isApprox(RowsOf(solved->projection)));
  EXPECT_TRUE(RowsOf(comp->viewport).isApprox(RowsOf(solved->viewport)));
  // Two identity matrices would also agree, so this shows that a real camera was compared.
  EXPECT_FALSE(RowsOf(solved->projection).isIdentity());
}

// Worked for a camera-space row vector (80, 0, 1600, 1): the projection gives w = 1600 / 800 = 2,
// so x becomes 40, and the viewport adds 240 for a final 280. At depth 800 w is 1 and sizes are
// kept.
TEST_F(CompCameraTest, APerspectiveCameraDividesByDepthOverItsZoomAboutTheLayerCentre) {
  AddCamera(CameraPlacement(), 0, 800.0);
  scene.host.Log().Clear();
  const auto m = Matrices();
  ASSERT_TRUE(m);
  EXPECT_TRUE((RowsOf(m->view) * CameraPlacement()).isIdentity(1e-12));
  Rows projection = Rows::Identity();
  projection(2, 3) = 1.0 / 800.0, projection(3, 2) = -1.0, projection(3, 3) = 0.0;
  EXPECT_TRUE(RowsOf(m->projection).isApprox(projection));
  Rows viewport = Rows::Identity();
  viewport.row(3) << 240, 135, 0, 1;
  EXPECT_TRUE(RowsOf(m->viewport).isApprox(viewport));

  // The suites go back in the reverse order of their acquisition.
  std::vector<std::string> acquired, released;
  for (const std::string& line : scene.host.Log().Entries()) {
    if (line.rfind("acquire QXGP", 0) == 0) acquired.push_back(line.substr(8));
    if (line.rfind("release QXGP", 0) == 0) released.push_back(line.substr(8));
  }
  // Two empty lists would be equal too; the fixed count rules that out.
  ASSERT_EQ(acquired.size(), 4u);
  std::reverse(released.begin(), released.end());
  EXPECT_EQ(released, acquired);
}

struct CameraCase {
  const char* name;
  Rows to_world;
  std::int32_t type;
  double zoom;
  bool view_identity;  // else the inverse of the placement
};

class CompCameraCase : public CompCameraTest, public ::testing::WithParamInterface<CameraCase> {};

// A singular placement leaves all three matrices at identity, although its type and zoom are fine.
// Type 1 still gets its view, but no projection or viewport. A zoom of zero, which cannot be
// divided by, costs the projection alone.
TEST_P(CompCameraCase, LeavesWhatItCannotReadAsIdentity) {
  const CameraCase& c = GetParam();
  AddCamera(c.to_world, c.type, c.zoom);
  const auto m = Matrices();
  ASSERT_TRUE(m);
  if (c.view_identity) {
    EXPECT_TRUE(RowsOf(m->view).isIdentity());
  } else {
    EXPECT_TRUE((RowsOf(m->view) * c.to_world).isIdentity(1e-12));
  }
  EXPECT_TRUE(RowsOf(m->projection).isIdentity());
  const bool whole = !c.view_identity && c.type == 0;
  EXPECT_EQ(RowsOf(m->viewport).isIdentity(), !whole);
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, CompCameraCase,
    ::testing::Values(CameraCase{"NotAPerspectiveCamera", CameraPlacement(), 1, 800.0, false},
                      CameraCase{"Singular", Rows::Zero(), 0, 800.0, true},
                      CameraCase{"ZoomZero", CameraPlacement(), 0, 0.0, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The injected 7 does not come through: a refused suite is reported as 13, already in the first
// phase, and suites taken before it must still be given back.
TEST_F(CompCameraTest, ARefusedSuiteEndsTheRenderWithTheSuiteError) {
  AddCamera(CameraPlacement(), 0, 800.0);
  scene.host.Injector().Fail("acquire QXGP Camera Suite 2", 1, 7);
  const support::RenderRun run = scene.Render(true, 8);
  EXPECT_EQ(run.first.error, 13);
  EXPECT_TRUE(run.first.unbalanced.empty());
  EXPECT_TRUE(run.flags.empty()) << run.flags.front();
}

// --- The camera scene creation makes.

class CreatedCameraTest : public CompCameraTest {
 protected:
  // The visible surfels' destinations at the current frame.
  std::vector<Eigen::Vector2d> Destinations() {
    const auto records = scene.Effect(LF_Command_SMART_PRE_RENDER);
    SurfelRenderer<LF_Pixel8> renderer;
    renderer.BuildSurfels(*records->effect);
    std::vector<Eigen::Vector2d> out;
    for (const auto& s : renderer.Surfels()) out.emplace_back(s->DestinationX(), s->DestinationY());
    return out;
  }

  // Creates the camera once, then compares at three rows so that more than a single pose is
  // covered. Points are paired by index, so both runs must yield the same surfels in the same
  // order.
  void ExpectCompCameraAgrees() {
    scene.host.GetSettings().layer_transform_from_streams = true;
    ASSERT_TRUE(scene.driver->PressButton(scene.Instance(), kCreateCameraParam).Ok());
    for (const int row : {3, kRow, 20}) {
      SCOPED_TRACE(row);
      scene.Shot().GoToRow(row);
      scene.SetParam(kUseCompCameraForSurfelsParam, 0);
      const std::vector<Eigen::Vector2d> solved = Destinations();
      scene.SetParam(kUseCompCameraForSurfelsParam, 1);
      const std::vector<Eigen::Vector2d> comp = Destinations();
      ASSERT_GT(solved.size(), 10u);
      ASSERT_EQ(comp.size(), solved.size());
      for (std::size_t k = 0; k < solved.size(); ++k)
        EXPECT_LT((comp[k] - solved[k]).norm(), 1e-3) << k << ": " << comp[k].transpose() << " vs "
                                                      << solved[k].transpose();
    }
  }
};

TEST_F(CreatedCameraTest, PlacesSurfelsWhereTheSolvedCameraDoes) { ExpectCompCameraAgrees(); }

TEST_F(CreatedCameraTest, PlacesSurfelsWhereTheSolvedCameraDoesAfterTheOriginMoved) {
  const std::vector<std::uint32_t> seen = scene.Shot().PointsSeenIn(kRow);
  // Five ids are read from the list below, so a shorter one has to end the test here.
  ASSERT_GE(seen.size(), 5u);
  scene.Effect(LF_Command_USER_CHANGED_PARAM)
      ->effect->SetGroundPlaneAndOrigin({seen[0], seen[1], seen[2], seen[3], seen[4]}, {0.0, 0.0});
  Matrix4 origin{};
  scene.Shot().State().GetOriginMatrix(origin);
  // With an identity origin this would merely repeat the test above. The inner parentheses keep
  // the commas of the braces from splitting the macro's arguments.
  ASSERT_NE(origin, (Matrix4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  ExpectCompCameraAgrees();
}

}  // namespace
}  // namespace vistrel::testing
