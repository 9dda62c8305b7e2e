// "Set Ground Plane and Origin": asked only while the tracker camera is in
// the composition, answered as the user answers, and all or nothing.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "kibo/KiboErrors.h"
#include "plugin/effect/Vistrel/commands/TrackerParams.h"
#include "teskui/testing/ScriptedUi.h"
#include "tests/scene/scene_fixture.h"

namespace vistrel::testing {
namespace {

using teskui::testing::ScriptedUi;

// Every test starts with a solved shot at row 2 and with no camera layer, because only MakeCamera
// presses the button that creates one.
class GroundPlaneTest : public SceneTest {
 protected:
  void SetUp() override {
    Solve();
    Shot().GoToRow(2);
    const std::vector<std::uint32_t> seen = Shot().PointsSeenIn(2);
    // Row 2 must show at least five points, as five indices are copied without a check.
    chosen.assign(seen.begin(), seen.begin() + 5);
  }
  Matrix4 Origin() {
    Matrix4 m{};
    S().GetOriginMatrix(m);
    return m;
  }
  void SetGround(const std::vector<std::uint32_t>& indices) {
    // Each call builds new command records, so consecutive calls share only what the state and the
    // host keep.
    Effect()->effect->SetGroundPlaneAndOrigin(indices, {0.0, 0.0});
  }
  void MakeCamera() {
    ASSERT_TRUE(driver->PressButton(Instance(), kCreateCameraParam).Ok());
    ASSERT_NE(S().GetCameraLayerId(), 0u);
  }

  std::vector<std::uint32_t> chosen;
  const Matrix4 identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

TEST_F(GroundPlaneTest, WithoutTheTrackerCameraNothingIsAsked) {
  SetGround(chosen);
  EXPECT_TRUE(ScriptedUi::Instance().DialogCalls().empty());
  EXPECT_NE(Origin(), identity);
  // A camera the user deleted is no camera either.
  MakeCamera();
  // The layer goes from the composition alone; this test leaves the id recorded in the state as it
  // is.
  host.Comp().RemoveLayer(static_cast<std::int32_t>(S().GetCameraLayerId()));
  const Matrix4 before = Origin();
  // Three other indices are used, so a plane that is really computed again differs from `before`.
  SetGround({chosen[1], chosen[2], chosen[3]});
  EXPECT_TRUE(ScriptedUi::Instance().DialogCalls().empty());
  EXPECT_NE(Origin(), before);
}

TEST_F(GroundPlaneTest, DecliningKeepsOriginAndCameraAgreeingReplacesAndForgetsTheCamera) {
  MakeCamera();
  const std::uint32_t camera = S().GetCameraLayerId();
  // The answer is queued before the call because the question comes up inside it.
  ScriptedUi::Instance().QueueConfirmation(false);
  SetGround(chosen);
  const auto calls = ScriptedUi::Instance().DialogCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].title, u"Set 3D Ground Plane");
  EXPECT_EQ(calls[0].text,
            u"Objects already created with the Vistrel will not use this origin and ground plane.  Would you like to "
            u"continue?");
  EXPECT_EQ(Origin(), identity);
  EXPECT_EQ(S().GetCameraLayerId(), camera);

  ScriptedUi::Instance().QueueConfirmation(true);
  // The points are the same as in the declined run, so only the answer can explain a different
  // result.
  SetGround(chosen);
  EXPECT_NE(Origin(), identity);
  EXPECT_EQ(S().GetCameraLayerId(), 0u);
}

TEST_F(GroundPlaneTest, TooFewPointsOrNoneChangeNothing) {
  SetGround({});
  SetGround({chosen[0], chosen[1]});
  // The index 1000000 names no point, which leaves two usable ones where three are needed.
  SetGround({chosen[0], chosen[1], 1000000u});
  EXPECT_EQ(Origin(), identity);
}

TEST_F(GroundPlaneTest, AnOriginThatCannotBeInvertedFailsWithTheLibrarysCodeAndChangesNothing) {
  MakeCamera();
  const std::uint32_t camera = S().GetCameraLayerId();
  // Points so far away that the plane's frame has no usable inverse.
  auto far = boost::make_shared<ScenePointVector>(*S().GetScenePoints());
  // The copy is changed and not the vector the state holds, and only the three points passed below
  // are moved.
  for (std::size_t k = 0; k < 3; ++k) (*far)[chosen[k]].x += 1e12;
  S().SetScenePoints(far);
  S().SetCameraLayerId(camera);  // a new solve's mark forgets it
  ScriptedUi::Instance().QueueConfirmation(true);
  try {
    SetGround({chosen[0], chosen[1], chosen[2]});
    FAIL() << "no failure";
  } catch (std::int32_t code) {
    EXPECT_EQ(code, kKibo_SingularMatrix);
  }
  // The user agreed, yet neither the origin nor the camera id may change once the inversion has
  // failed.
  EXPECT_EQ(Origin(), identity);
  EXPECT_EQ(S().GetCameraLayerId(), camera);
}

}  // namespace
}  // namespace vistrel::testing
