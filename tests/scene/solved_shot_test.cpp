// The solved shot the scene tests stand on: the tracker's own solve path
// keeps the truth, a camera per row, a point per track, on the frames and
// times the layer gives.
#include <gtest/gtest.h>

#include "plugin/effect/Vistrel/scene/SceneGeometry.h"
#include "tests/scene/scene_fixture.h"

namespace vistrel::testing {
namespace {

using SolvedShotTest = SceneTest;

M_Point3 Times(const M_Point3& p, const M_Matrix4& m) {
  return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
          p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
          p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
}

TEST_F(SolvedShotTest, TheStateHoldsTheTruthOnTheLayersFrames) {
  support::SolvedShot& shot = Solve();
  ASSERT_EQ(S().GetCameras()->size(), static_cast<std::size_t>(shot.Rows()));
  EXPECT_EQ(S().GetCameras()->begin()->first, 0u);
  EXPECT_EQ(S().GetFirstAnalyzedFrame(), support::SolvedShot::kFirstFrame);
  EXPECT_EQ(S().GetSolveMethodUsed(), kTypical);
  const ScenePointVector& points = *S().GetScenePoints();
  ASSERT_GT(points.size(), 100u);
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(points[i].x, shot.TruePoint(i).x());
    EXPECT_EQ(points[i].z, shot.TruePoint(i).z());
  }
  // Row 5 is layer frame 15; the host's time there finds its camera.
  const int row = 5;
  shot.GoToRow(row);
  const auto r = Effect();
  EXPECT_EQ(qel::analysis::effect::AnalysisEffect::TimeFromFrame(S(), support::SolvedShot::kFirstFrame + row),
            qel::analysis::effect::RationalTime(15 * 1001, 30000));
  const boost::shared_ptr<CameraMatrices> m = r->effect->GetCurrentCameraMatrices(1.0f, 1.0f);
  ASSERT_TRUE(m);
  const std::vector<std::uint32_t> seen = shot.PointsSeenIn(row);
  ASSERT_GT(seen.size(), 20u);
  for (const std::uint32_t i : seen) {
    const std::array<double, 3> layer = ScenePointToLayerSpace({points[i].x, points[i].y, points[i].z}, 1920, 1080,
                                                               1080.0, S().GetMaxFocalLength());
    M_Point3 projected;
    ASSERT_EQ(m->projection.TransformPointAndDivide(Times({layer[0], layer[1], layer[2]}, m->view), projected), 0);
    const M_Point3 pixel = Times(projected, m->viewport);
    const Eigen::Vector2d truth = shot.TruePixel(i, row);
    EXPECT_NEAR(pixel.x, truth.x(), 1e-6);
    EXPECT_NEAR(pixel.y, truth.y(), 1e-6);
  }
}

}  // namespace
}  // namespace vistrel::testing
