// Scene creation at function level: the camera's keys and zoom, the size
// and scale of an object on the target plane, its light companion, the
// progress dialog and its polls, cancelling, undo, and every failure ending
// what it began.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <Eigen/Dense>
#include <boost/make_shared.hpp>

#include "lumora/suites/CompositionSuites.h"
#include "plugin/effect/Vistrel/commands/TrackerParams.h"
#include "plugin/effect/Vistrel/scene/SceneGeometry.h"
#include "teskui/testing/ScriptedUi.h"
#include "tests/scene/scene_fixture.h"

namespace vistrel::testing {
namespace {

using teskui::testing::DialogCall;
using teskui::testing::ScriptedUi;

class SceneCreationTest : public SceneTest {
 protected:
  void SetUp() override {
    Solve();
    Shot().GoToRow(3);
    seen = Shot().PointsSeenIn(3);
    // The largest request in these tests is First(20), so fewer points would make First read past
    // the end.
    ASSERT_GE(seen.size(), 20u);
  }
  // `points` asks for one object per index, while `plane` asks for a single object placed from all
  // its indices together. An empty optional leaves that part out, and `camera` is independent of
  // both.
  void Create(bool camera, std::optional<std::vector<std::uint32_t>> points,
              std::optional<std::vector<std::uint32_t>> plane, SceneObjectKind kind,
              std::pair<double, double> offset = {0.0, 0.0}) {
    Effect()->effect->CreateCameraAndLayers(camera, points, plane, offset, kind);
  }
  std::vector<std::uint32_t> First(std::size_t n) const { return {seen.begin(), seen.begin() + n}; }
  // The shot's own layer is left out because it would otherwise be counted among the layers that a
  // test made. The newest layer comes first, which the camera and solid tests rely on when they
  // take element 0. The pointers refer to the host's own layers, so fetch them again after another
  // Create.
  std::vector<const lumora::host::Layer*> Layers(std::int32_t type) {
    std::vector<const lumora::host::Layer*> found;
    for (const auto& layer : host.Comp().layers) {
      if (layer.object_type == type && layer.id != Shot().LayerId()) found.push_back(&layer);
    }
    return found;
  }
  // Returns the first layer with the name, or null, so tests can also check that an object was not
  // made.
  const lumora::host::Layer* Named(const std::u16string& name) {
    for (const auto& layer : host.Comp().layers) {
      if (layer.name == name) return &layer;
    }
    return nullptr;
  }
  // Keeps the order of the calls and covers everything since the last Reset, including earlier
  // Create calls in the same test.
  std::vector<DialogCall> Calls(const std::string& operation) {
    std::vector<DialogCall> found;
    for (const DialogCall& call : ScriptedUi::Instance().DialogCalls()) {
      if (call.operation == operation) found.push_back(call);
    }
    return found;
  }
  // Gives frames 0 up to focals.size() - 1 the same transform, so only the focal length can make
  // one frame's camera differ from another's.
  void SetCameras(const std::vector<double>& focals) {
    auto cameras = boost::make_shared<CameraTransformMap>();
    for (std::size_t k = 0; k < focals.size(); ++k) {
      (*cameras)[k] = CameraTransform{0.0, 0.0, -1.0, 0.0, 0.0, 0.0, focals[k]};
    }
    S().SetCameras(cameras);
  }

  std::vector<std::uint32_t> seen;
};

TEST_F(SceneCreationTest, AConstantZoomIsAValueWithoutKeysAndAZeroFocalGetsNoKey) {
  SetCameras({1500.0, 1500.0, 1500.0});
  // Emptying the trace makes sure that last_created_layer comes from the command below.
  host.Trace() = {};
  Create(true, std::nullopt, std::nullopt, SceneObjectKind::kNull);
  ASSERT_EQ(Layers(QXGP_ObjectType_CAMERA).size(), 1u);
  const lumora::host::Layer& constant = *Layers(QXGP_ObjectType_CAMERA)[0];
  // Three equal focal lengths collapse into one plain value on stream 11, while stream 1 still
  // gets a key for each of the three frames.
  EXPECT_TRUE(constant.streams.at(11).keys.empty());
  EXPECT_EQ(constant.streams.at(11).value[0], 1500.0);
  EXPECT_EQ(constant.streams.at(1).keys.size(), 3u);
  EXPECT_EQ(constant.flags & 0x2000, 0);
  EXPECT_EQ(S().GetCameraLayerId(), static_cast<std::uint32_t>(constant.id));
  EXPECT_EQ(host.Trace().last_created_layer, reinterpret_cast<QXGP_LayerH>(static_cast<intptr_t>(constant.id)));

  // Frame 1 has a focal length of zero. It keeps its keys on streams 1 and 10 but gets none on
  // stream 11, so four frames give three zoom keys.
  SetCameras({1500.0, 0.0, 1600.0, 1550.0});
  Create(true, std::nullopt, std::nullopt, SceneObjectKind::kNull);
  ASSERT_EQ(Layers(QXGP_ObjectType_CAMERA).size(), 2u) << "a second camera at function level";
  const lumora::host::Layer& zooming = *Layers(QXGP_ObjectType_CAMERA)[0];
  EXPECT_EQ(zooming.streams.at(1).keys.size(), 4u);
  EXPECT_EQ(zooming.streams.at(10).keys.size(), 4u);
  const auto& zoom = zooming.streams.at(11).keys;
  ASSERT_EQ(zoom.size(), 3u);
  EXPECT_EQ(zoom[0].value[0], 1500.0);
  EXPECT_EQ(zoom[1].value[0], 1600.0);
  // The third zoom key belongs to frame 3, so leaving out frame 1 must not move later keys to
  // earlier times.
  EXPECT_EQ(zoom[2].time, zooming.streams.at(1).keys[3].time);
}

// One target size with the layer it must produce. The divisor matters only for text, and the other
// rows pass 1.
struct SizeCase {
  const char* label;
  SceneObjectKind kind;
  double target_percent;
  double divisor;
  std::int32_t side;   // of the solid; 0 for a text layer
  double scale;        // stream 2, per cent
};

class PlaneObjectSizeTest : public SceneCreationTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(PlaneObjectSizeTest, FollowsTheTargetWithinTheLayersBounds) {
  const SizeCase& c = GetParam();
  // The slider and the divisor are set before Create because the size is worked out during that
  // command.
  Instance().effect->params[kTargetSizeParam].def.u.slider.value = c.target_percent;
  host.GetSettings().text_scale_divisor = c.divisor;
  Create(false, std::nullopt, First(5), c.kind);
  const std::int32_t type = c.kind == SceneObjectKind::kText ? QXGP_ObjectType_TEXT : QXGP_ObjectType_AV;
  const auto made = Layers(type);
  ASSERT_EQ(made.size(), 1u);
  // A side of 0 marks a text layer, for which only the scale is checked.
  if (c.side != 0) {
    EXPECT_EQ(made[0]->width, c.side);
    EXPECT_EQ(made[0]->height, c.side);
  }
  for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(made[0]->streams.at(2).value[k], c.scale) << k;
}

// NaN compares false with everything, so a plain test for zero or below would let it through to
// the division.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The target is a percentage of the frame height of 1080, so 50 gives a side of 540. At 200 the
// side would be 2160, which is held at 1920 and made up by a scale of 2160 / 1920, or 112.5 per
// cent. A shadow catcher doubles the scale, giving 225. A target of 15 pixels is raised to 20 and
// not scaled back down. Text has no side: 1080 / 4 is 270, or 27000 per cent, and a divisor that
// is not positive leaves 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaneObjectSizeTest,
    ::testing::Values(SizeCase{"TinySolidIsTwentyPixels", SceneObjectKind::kSolid, 15.0 / 1080.0 * 100.0, 1, 20, 100},
                      SizeCase{"EvenSideOfTheTarget", SceneObjectKind::kSolid, 50.0, 1, 540, 100},
                      SizeCase{"SolidBeyondTheLayer", SceneObjectKind::kSolid, 200.0, 1, 1920, 112.5},
                      SizeCase{"ShadowCatcherTwice", SceneObjectKind::kShadowCatcher, 100.0, 1, 1080, 200},
                      SizeCase{"ShadowCatcherBeyondTheLayer", SceneObjectKind::kShadowCatcher, 200.0, 1, 1920, 225},
                      SizeCase{"NullAlwaysTwenty", SceneObjectKind::kNull, 200.0, 1, 20, 100},
                      SizeCase{"TextByTheDivisor", SceneObjectKind::kText, 100.0, 4.0, 0, 27000},
                      SizeCase{"TextZeroDivisor", SceneObjectKind::kText, 100.0, 0.0, 0, 100},
                      SizeCase{"TextNegativeDivisor", SceneObjectKind::kText, 100.0, -1.0, 0, 100},
                      SizeCase{"TextNaNDivisor", SceneObjectKind::kText, 100.0, kNaN, 0, 100}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// A shadow catcher brings a light unless the composition has one that is on
// with a non-zero stream 28.
TEST_F(SceneCreationTest, AShadowCatcherBringsALightWhereNoneShines) {
  struct Case {
    std::int32_t flags;
    double intensity;
    bool light_made;
  };
  // The four rounds are no light at all, a light that shines, one switched off, and one switched
  // on with zero intensity. Only the second keeps a new light from being made.
  for (const Case c : {Case{0, 0, true}, Case{1, 100.0, false}, Case{0, 100.0, true}, Case{1, 0.0, true}}) {
    // Each round starts with the shot's layer alone; otherwise the light made in one round would
    // still shine in the next.
    host.Comp().layers.erase(std::remove_if(host.Comp().layers.begin(), host.Comp().layers.end(),
                                            [&](const lumora::host::Layer& l) { return l.id != Shot().LayerId(); }),
                             host.Comp().layers.end());
    // The round with both values zero adds no layer, so it stands for a composition without
    // lights.
    if (c.intensity != 0.0 || c.flags != 0) {
      lumora::host::Layer light;
      light.object_type = QXGP_ObjectType_LIGHT;
      light.flags = c.flags;
      light.streams[28].value = {c.intensity, 0, 0, 0};
      host.Comp().AddLayer(light);
    }
    const std::size_t lights_before = Layers(QXGP_ObjectType_LIGHT).size();
    Create(false, std::nullopt, First(5), SceneObjectKind::kShadowCatcher);
    // The count is relative because the light added above, even one that does not shine, is still
    // in the composition.
    EXPECT_EQ(Layers(QXGP_ObjectType_LIGHT).size(), lights_before + (c.light_made ? 1 : 0)) << c.flags << c.intensity;
    if (!c.light_made) continue;
    const lumora::host::Layer& made = *Named(u"Light 1");
    // The light is made after the catcher, so it is the light that the trace names last.
    EXPECT_EQ(host.Trace().last_created_layer, reinterpret_cast<QXGP_LayerH>(static_cast<intptr_t>(made.id)));
    // At the frame's camera-space (W, -H, 0), in layer space.
    const boost::shared_ptr<CameraMatrices> m = Effect()->effect->GetCurrentCameraMatrices(1.0f, 1.0f);
    Eigen::Matrix4d view;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) view(i, j) = m->view[i][j];
    // Points are row vectors here, so the inverse view matrix multiplies from the right and turns
    // camera space back into layer space.
    const Eigen::RowVector4d expected = Eigen::RowVector4d(1920.0, -1080.0, 0.0, 1.0) * view.inverse();
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(made.streams.at(1).value[k], expected(k), 1e-6) << k;
  }
}

TEST_F(SceneCreationTest, TenObjectsNeedNoDialogAndElevenShowOneOfTwelveSteps) {
  // The limit counts objects and not steps: a camera and ten objects still run without a dialog.
  Create(true, First(10), std::nullopt, SceneObjectKind::kNull);
  EXPECT_TRUE(ScriptedUi::Instance().DialogCalls().empty());
  Create(true, First(11), std::nullopt, SceneObjectKind::kNull);
  // The first Create made no dialog calls, so these all belong to the second one.
  const auto calls = ScriptedUi::Instance().DialogCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().operation, "Create");
  EXPECT_EQ(calls.front().title, u"Creating Vistrel Objects");
  EXPECT_EQ(calls.front().text, u"Creating Camera");
  EXPECT_EQ(calls.front().values[0], 0);  // not modal
  EXPECT_EQ(calls.front().values[1], 1);  // cancellable
  const auto steps = Calls("SetStep");
  // The total is eleven objects and one camera step, 12, and counting starts from 0, which gives
  // thirteen calls.
  ASSERT_EQ(steps.size(), 13u);  // 0, the camera's 1, then one per object
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].values[0], static_cast<int>(i));
    EXPECT_EQ(steps[i].values[1], 12);
  }
  // The dialog opens with the camera's text and changes it once, when the objects begin.
  ASSERT_EQ(Calls("SetExtraText").size(), 1u);
  EXPECT_EQ(Calls("SetExtraText")[0].text, u"Creating Vistrel Objects");
  EXPECT_EQ(Calls("Show").size(), 1u);
  EXPECT_EQ(Calls("Close").size(), 1u);
  EXPECT_EQ(calls.back().operation, "Close");
  // One poll per camera and one per object below fifteen steps.
  EXPECT_EQ(Calls("ProcessPendingInput").size(), static_cast<std::size_t>(Shot().Rows()) + 11);
}

TEST_F(SceneCreationTest, FromFifteenStepsOnlyEveryTenthObjectPolls) {
  struct Case {
    std::size_t objects;
    std::size_t polls;
  };
  // The total is the number of objects plus one, even without a camera. Thirteen objects make 14
  // steps, and each object polls. Fourteen make 15, so only every tenth polls, which gives one
  // poll; twenty give two.
  for (const Case c : {Case{13, 13}, Case{14, 1}, Case{20, 2}}) {
    // Without the reset the polls of earlier rounds would be added to this one's.
    ScriptedUi::Instance().Reset();
    Create(false, First(c.objects), std::nullopt, SceneObjectKind::kNull);
    EXPECT_EQ(Calls("ProcessPendingInput").size(), c.polls) << c.objects;
    EXPECT_EQ(Calls("SetStep").back().values[1], static_cast<int>(c.objects + 1));
  }
}

TEST_F(SceneCreationTest, ACancelDuringTheCameraStopsItsKeysAndStillMakesTheFirstObject) {
  // Twelve objects are enough to bring up the dialog, and the camera polls once per frame, so the
  // third poll falls within its keys.
  ScriptedUi::Instance().QueueProgressCancelAtPoll(3);
  Create(true, First(12), std::nullopt, SceneObjectKind::kNull);
  const lumora::host::Layer& camera = *Layers(QXGP_ObjectType_CAMERA).at(0);
  // The frame whose poll reports the cancel still gets its keys, so three polls leave three keys
  // on each stream.
  EXPECT_EQ(camera.streams.at(1).keys.size(), 3u);
  EXPECT_EQ(camera.streams.at(11).keys.size(), 3u);
  // The cancel is acted on only after an object has been made, so the first one exists and the
  // second does not.
  EXPECT_NE(Named(u"Track Null 1"), nullptr);
  EXPECT_EQ(Named(u"Track Null 2"), nullptr);
  EXPECT_EQ(Calls("Close").size(), 1u);
  // Everything made stays, in one group that one undo takes back.
  EXPECT_EQ(host.Journal().History(), std::vector<std::string>{"Create Vistrel Scene"});
}

TEST_F(SceneCreationTest, OneUndoTakesBackEverythingACommandMade) {
  const std::size_t before = host.Comp().layers.size();
  // One camera and four solids make five layers.
  Create(true, First(4), std::nullopt, SceneObjectKind::kSolid);
  // Six plane points still give one catcher, and the light it brings makes two layers. The first
  // undo therefore removes two layers and the second removes five.
  Create(false, std::nullopt, First(6), SceneObjectKind::kShadowCatcher);
  EXPECT_EQ(host.Comp().layers.size(), before + 5 + 2);
  ASSERT_TRUE(host.Undo());
  EXPECT_EQ(host.Comp().layers.size(), before + 5);
  ASSERT_TRUE(host.Undo());
  EXPECT_EQ(host.Comp().layers.size(), before);
}

TEST_F(SceneCreationTest, IndicesThatNameNoPointArePassedOver) {
  const std::uint32_t none = 1000000;
  Create(false, std::vector<std::uint32_t>{seen[0], none, seen[1]}, std::nullopt, SceneObjectKind::kNull);
  EXPECT_NE(Named(u"Track Null 1"), nullptr);
  // The second valid point is third in the list but is named 2, so an index that is passed over
  // uses up no number.
  EXPECT_NE(Named(u"Track Null 2"), nullptr);
  EXPECT_EQ(Named(u"Track Null 3"), nullptr);
  // The plane object takes its colour from the first point that exists.
  std::vector<std::uint32_t> plane = First(4);
  // The bad index goes in front, where taking the first entry unchecked would pick it.
  plane.insert(plane.begin(), none);
  Create(false, std::nullopt, plane, SceneObjectKind::kSolid);
  std::vector<std::uint32_t> valid = First(4);
  Create(false, std::nullopt, valid, SceneObjectKind::kSolid);
  const auto solids = Layers(QXGP_ObjectType_AV);
  ASSERT_GE(solids.size(), 2u);
  EXPECT_EQ(solids[0]->color, solids[1]->color);
  // Stream 1 must match as well, so the bad index affects neither the colour nor the placement.
  EXPECT_EQ(solids[0]->streams.at(1).value, solids[1]->streams.at(1).value);
}

TEST_F(SceneCreationTest, WithoutACameraLayerThereIsNoCameraPhase) {
  // The host answers the camera's creating call without a layer, which is not treated as an error.
  host.Injector().AnswerNone("QXGP Comp Suite 18 fn17", 1);
  host.Log().Clear();
  Create(true, First(2), std::nullopt, SceneObjectKind::kNull);
  EXPECT_TRUE(Layers(QXGP_ObjectType_CAMERA).empty());
  EXPECT_EQ(S().GetCameraLayerId(), 0u);
  // No keyframe call may be made at all, since there is no layer to put keys on.
  EXPECT_EQ(host.Log().Count("QXGP Keyframe Suite 4"), 0u);
  EXPECT_NE(Named(u"Track Null 2"), nullptr);
}

TEST_F(SceneCreationTest, ASolveWithoutPointsStillMakesTheCameraAndOneWithoutCamerasThePoints) {
  // The points are kept so that they can be put back for the second half of the test.
  const boost::shared_ptr<ScenePointVector> points = S().GetScenePoints();
  S().SetScenePoints(nullptr);
  Create(true, First(2), std::nullopt, SceneObjectKind::kNull);
  EXPECT_EQ(Layers(QXGP_ObjectType_CAMERA).size(), 1u);
  EXPECT_EQ(Named(u"Track Null 1"), nullptr);
  S().SetScenePoints(points);
  S().SetCameras(nullptr);
  Create(true, First(2), std::nullopt, SceneObjectKind::kNull);
  // The count is still one from the first Create, so the run without cameras added none.
  EXPECT_EQ(Layers(QXGP_ObjectType_CAMERA).size(), 1u);
  EXPECT_NE(Named(u"Track Null 2"), nullptr);
  S().SetScenePoints(nullptr);
  host.Log().Clear();
  Create(true, First(2), std::nullopt, SceneObjectKind::kNull);
  // With neither points nor cameras the command must return before it acquires anything from the
  // host.
  EXPECT_EQ(host.Log().Count("acquire"), 0u) << "neither: nothing at all";
}

// Names the host call that fails, which occurrence of it, and whether the objects are made per
// point or on the plane.
struct FailureCase {
  const char* label;
  const char* call;
  int nth;
  SceneObjectKind kind;
  bool on_plane;
};

class SceneCreationFailureTest : public SceneCreationTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SceneCreationFailureTest, EndsTheGroupTheBatchesAndTheDialog) {
  const FailureCase& c = GetParam();
  host.GetSettings().strict = true;
  // 77 is just a recognisable code; it must come out of Create unchanged as the thrown integer.
  host.Injector().Fail(c.call, c.nth, 77);
  try {
    if (c.on_plane) {
      Create(true, std::nullopt, First(5), c.kind);
    } else {
      // Twelve objects open the progress dialog, so these cases also check that a failure closes
      // it.
      Create(true, First(12), std::nullopt, c.kind);
    }
    FAIL() << "no failure";
  } catch (std::int32_t code) {
    EXPECT_EQ(code, 77);
  }
  // A depth of zero means that the undo group was closed although an exception left the command.
  EXPECT_EQ(host.Journal().Depth(), 0);
  EXPECT_TRUE(host.GetLedger().Outstanding(lumora::host::Ledger::PerCommandKinds()).empty());
  EXPECT_TRUE(host.GetLedger().Flags().empty());
  // The numbers are compared with each other because the plane cases make too few objects to open
  // a dialog.
  EXPECT_EQ(Calls("Create").size(), Calls("Close").size());
  // What was made before the failure goes with one undo.
  EXPECT_EQ(host.Journal().History(), std::vector<std::string>{"Create Vistrel Scene"});
}

// The failures are spread over the whole command: the camera's keys and span, an object, its
// streams, the companion light and the text divisor. In AnObject the third creation fails, so two
// nulls already exist and have to go with the undo.
INSTANTIATE_TEST_SUITE_P(
    Calls, SceneCreationFailureTest,
    ::testing::Values(FailureCase{"AKey", "QXGP Keyframe Suite 4 fn18", 7, SceneObjectKind::kNull, false},
                      FailureCase{"TheSpan", "QXGP Layer Suite 8 fn16", 1, SceneObjectKind::kNull, false},
                      FailureCase{"AnObject", "QXGP Comp Suite 19 fn16", 3, SceneObjectKind::kNull, false},
                      FailureCase{"AnObjectsStream", "QXGP Stream Suite 9 fn15", 10, SceneObjectKind::kSolid, false},
                      FailureCase{"TheLight", "QXGP Comp Suite 19 fn18", 1, SceneObjectKind::kShadowCatcher, true},
                      FailureCase{"TheTextDivisor", "Vistrel Host Suite 1 fn0", 1, SceneObjectKind::kText, true}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

TEST_F(SceneCreationTest, AFailingKeyFailsTheButtonsCommandWithItsCodeAndNothingHeld) {
  host.GetSettings().strict = true;
  host.Injector().Fail("QXGP Keyframe Suite 4 fn17", 5, 77);
  // The button goes through the driver, so the code is expected in the command's result and not as
  // an exception.
  const lumora::driver::CommandResult r = driver->PressButton(Instance(), kCreateCameraParam);
  EXPECT_EQ(r.error, 77);
  EXPECT_TRUE(r.unbalanced.empty());
}

}  // namespace
}  // namespace vistrel::testing
