// The tracker's context menu: its items by what is highlighted, the camera,
// the light, the frame and the solve; the chosen item's command under its
// undo name; and a whole context click through the simulated host.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/Driver.h"
#include "lumora/suites/CompositionSuites.h"
#include "plugin/effect/Vistrel/commands/TrackerParams.h"
#include "teskcore/utility/UTF16String.h"
#include "teskui/testing/ScriptedUi.h"
#include "tests/scene/scene_fixture.h"

namespace vistrel::testing {
namespace {

using qel::analysis::effect::AnalysisUIContext;
using teskui::testing::ScriptedUi;

// Opens the tracker's context menu with a scripted answer, turns the items into short strings and
// compares them, or checks which layers and undo entries the chosen command leaves behind. The
// fixture solves a shot, goes to row 3 and opens the panel; a test then changes the selection,
// lights, camera or frame and calls ShowMenu. ShowMenu queues the answer, runs the menu code
// directly and reads back the last menu shown, while the final test sends a click through the
// driver instead. Narrow copies character by character, which suits the plain ASCII labels used
// here.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// "text|id|+" for an enabled item, "-" for a disabled one, "---" for a
// separator.
std::vector<std::string> Render(const std::vector<teskui::ui::OSMenuItem>& items) {
  std::vector<std::string> rendered;
  for (const auto& item : items) {
    rendered.push_back(item.separator ? "---"
                                      : Narrow(item.text) + "|" + std::to_string(item.id) + (item.enabled ? "|+" : "|-"));
  }
  return rendered;
}

class ContextMenuTest : public SceneTest {
 protected:
  void SetUp() override {
    Solve();
    Shot().GoToRow(3);
    OpenPanel();
    // The points seen on row 3, from which the tests take their selections. They are indices into
    // the shot, not screen positions; ScreenPointsOf does that conversion.
    seen = Shot().PointsSeenIn(3);
    ASSERT_GE(seen.size(), 12u);
  }

  // n must not exceed the number of seen points. SetUp guarantees 12, and the tests take at most
  // 3.
  std::vector<std::uint32_t> First(std::size_t n) const { return {seen.begin(), seen.begin() + n}; }

  // Opens the menu at function level and answers `choice` (0: nothing).
  std::vector<std::string> ShowMenu(std::int32_t choice = 0) {
    // The answer has to be queued before DoContextMenu, because the menu is shown and answered
    // inside that call.
    if (choice == 0) {
      ScriptedUi::Instance().QueueMenuNone();
    } else {
      ScriptedUi::Instance().QueueMenuChoice(choice);
    }
    LF_EventExtra event = lumora::driver::MakePanelEvent(Instance(), LF_Event_CLICK);
    const auto r = PanelEffect(event);
    const teskui::ui::MouseEvent mouse({10.0f, 10.0f}, teskui::ui::ModKeys{}, teskui::ui::kMouseActionDown,
                                       teskui::ui::kMouseButtonRight, 1);
    EXPECT_TRUE(r->effect->DoContextMenu(libraries->PanelNode(), mouse));
    // A test may open several menus, so the last one recorded is the one this call opened. With
    // none recorded the result is an empty list, which fails a comparison instead of reading past
    // the end.
    const auto menus = ScriptedUi::Instance().Menus();
    return menus.empty() ? std::vector<std::string>{} : Render(menus.back().items);
  }

  void MakeCamera() {
    // Neither optional argument is given, so the camera is made without any selected points. A
    // camera layer id of 0 means that there is none.
    Effect()->effect->CreateCameraAndLayers(true, std::nullopt, std::nullopt, {0.0, 0.0}, SceneObjectKind::kNull);
    ASSERT_NE(S().GetCameraLayerId(), 0u);
  }

  void AddLight(std::int32_t flags, double intensity) {
    lumora::host::Layer light;
    light.object_type = QXGP_ObjectType_LIGHT;
    light.flags = flags;
    // Stream 28 holds the light's intensity. With flags 1 and an intensity above 0 the light
    // counts for the menu; with flags 0 or an intensity of 0 it does not.
    light.streams[28].value = {intensity, 0, 0, 0};
    host.Comp().AddLayer(light);
  }

  std::size_t CountOf(std::int32_t type) {
    return static_cast<std::size_t>(std::count_if(host.Comp().layers.begin(), host.Comp().layers.end(),
                                                  [&](const lumora::host::Layer& l) { return l.object_type == type; }));
  }
  // Null layers carry the host's null flag.
  std::size_t Nulls() {
    return static_cast<std::size_t>(std::count_if(host.Comp().layers.begin(), host.Comp().layers.end(),
                                                  [](const lumora::host::Layer& l) { return (l.flags & 0x800) != 0; }));
  }

  std::vector<std::uint32_t> seen;
};

// The label follows the number of selected points: none gives the singular and a disabled item,
// two give the plural and an enabled one.
TEST_F(ContextMenuTest, InTwoDimensionsOnlyTheDeleteItemIsOffered) {
  ASSERT_TRUE(driver->SetParam(Instance(), kShowTrackPointsParam, kShow2DSource).Ok());
  EXPECT_EQ(ShowMenu(), (std::vector<std::string>{"Delete Selected Point|210|-"}));
  Select(First(2));
  EXPECT_EQ(ShowMenu(), (std::vector<std::string>{"Delete Selected Points|210|+"}));
}

// With one point the first block carries the per-point ids 200 to 202, and the counted block below
// repeats them as disabled items, so an id alone does not identify a line. Ids 103 and 212 stay
// disabled, as a single point defines no plane. The labels name the camera and the light because
// neither exists yet.
TEST_F(ContextMenuTest, OneSelectedPointOffersPerPointLayersWithTheCamera) {
  Select(First(1));
  EXPECT_EQ(ShowMenu(), (std::vector<std::string>{"Create Text and Camera|202|+",
                                                  "Create Solid and Camera|200|+",
                                                  "Create Null and Camera|201|+",
                                                  "Create Shadow Catcher, Camera and Light|103|-",
                                                  "---",
                                                  "Create Multiple Text Layers|202|-",
                                                  "Create Multiple Solids|200|-",
                                                  "Create Multiple Nulls|201|-",
                                                  "---",
                                                  "Set Ground Plane and Origin|212|-",
                                                  "---",
                                                  "Delete Selected Point|210|+"}));
}

// Two points still define no plane, so the first block, now with the target ids 100 to 103, is
// disabled and the per-point block is enabled. Since a camera and a lit light exist, the labels no
// longer offer to create them.
TEST_F(ContextMenuTest, TwoSelectedPointsWithACameraAndALightOfferCountedLayersOnly) {
  MakeCamera();
  AddLight(1, 100.0);
  Select(First(2));
  EXPECT_EQ(ShowMenu(), (std::vector<std::string>{"Create Text|102|-",
                                                  "Create Solid|100|-",
                                                  "Create Null|101|-",
                                                  "Create Shadow Catcher|103|-",
                                                  "---",
                                                  "Create 2 Text Layers|202|+",
                                                  "Create 2 Solids|200|+",
                                                  "Create 2 Nulls|201|+",
                                                  "---",
                                                  "Set Ground Plane and Origin|212|-",
                                                  "---",
                                                  "Delete Selected Points|210|+"}));
}

TEST_F(ContextMenuTest, ThreeSelectedPointsAfterATripodPanEnableAllButTheShadowCatcher) {
  // With this solve method, id 103 stays disabled even though three points are selected. In the
  // hovered group test below, which leaves the method alone, three points enable it.
  S().SetSolveMethodUsed(5);
  // Neither a light switched off nor one at intensity 0 counts.
  AddLight(0, 100.0);
  AddLight(1, 0.0);
  Select(First(3));
  EXPECT_EQ(ShowMenu(), (std::vector<std::string>{"Create Text and Camera|102|+",
                                                  "Create Solid and Camera|100|+",
                                                  "Create Null and Camera|101|+",
                                                  "Create Shadow Catcher, Camera and Light|103|-",
                                                  "---",
                                                  "Create 3 Text Layers and Camera|202|+",
                                                  "Create 3 Solids and Camera|200|+",
                                                  "Create 3 Nulls and Camera|201|+",
                                                  "---",
                                                  "Set Ground Plane and Origin|212|+",
                                                  "---",
                                                  "Delete Selected Points|210|+"}));
}

TEST_F(ContextMenuTest, AHoveredGroupEnablesTheTargetItemsButNotThePerPointOnes) {
  AddLight(1, 100.0);
  // Fills the panel's hovered points directly and leaves the selection empty. That is enough for
  // ids 100, 103 and 212, which work on a group, but not for the per-point ids, although their
  // labels still count the three points.
  AnalysisUIContext::SetPoints(ScreenPointsOf(First(3)), Panel().hoveredPoints);
  const auto items = ShowMenu();
  ASSERT_EQ(items.size(), 12u);
  EXPECT_EQ(items[1], "Create Solid and Camera|100|+");
  EXPECT_EQ(items[3], "Create Shadow Catcher and Camera|103|+");
  EXPECT_EQ(items[6], "Create 3 Solids and Camera|200|-");
  EXPECT_EQ(items[9], "Set Ground Plane and Origin|212|+");
}

TEST_F(ContextMenuTest, OnAFrameThatIsNotAnalysedOnlyTheGroundPlaneAndDeleteAreEnabled) {
  Select(First(3));
  // Row -5 lies before the first solved row, while the selection made on row 3 stays in place.
  Shot().GoToRow(-5);
  const auto items = ShowMenu();
  ASSERT_EQ(items.size(), 12u);
  // Indices 4, 8 and 10 are separators and are left out: "---" also ends in '-', so it would pass
  // without proving anything.
  for (const std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 7u}) EXPECT_EQ(items[i].back(), '-') << items[i];
  EXPECT_EQ(items[9], "Set Ground Plane and Origin|212|+");
  EXPECT_EQ(items[11], "Delete Selected Points|210|+");
}

TEST_F(ContextMenuTest, ADeletedOrUndoneCameraBringsBackTheCameraForms) {
  Select(First(3));
  MakeCamera();
  EXPECT_EQ(ShowMenu()[1], "Create Solid|100|+");
  // Removes the layer from the composition directly, not through the effect. The menu must
  // therefore find out that the layer is gone and not rely on a remembered id.
  ASSERT_TRUE(host.Comp().RemoveLayer(static_cast<std::int32_t>(S().GetCameraLayerId())));
  EXPECT_EQ(ShowMenu()[1], "Create Solid and Camera|100|+");

  MakeCamera();
  EXPECT_EQ(ShowMenu()[1], "Create Solid|100|+");
  // One undo takes back the second camera, and the label has to follow this just as it follows a
  // deletion.
  ASSERT_TRUE(host.Undo());
  EXPECT_EQ(ShowMenu()[1], "Create Solid and Camera|100|+");
}

TEST_F(ContextMenuTest, EachChoiceRunsItsCommandUnderItsUndoName) {
  Select(First(3));
  // Counted beforehand so that the check below covers only what the command adds, whatever nulls
  // the composition already holds.
  const std::size_t nulls_before = Nulls();
  ShowMenu(201);
  EXPECT_EQ(Nulls(), nulls_before + 3) << "one null per point";
  EXPECT_EQ(CountOf(QXGP_ObjectType_CAMERA), 1u);
  EXPECT_EQ(host.Journal().History(), (std::vector<std::string>{"Create Vistrel Point"}));
  // A depth of 0 shows that the command closed each undo group it opened.
  EXPECT_EQ(host.Journal().Depth(), 0);

  ShowMenu(100);
  // The second command works with the camera left by the first. Its history entry names a plane,
  // so the undo name depends on the kind of layer chosen.
  EXPECT_EQ(CountOf(QXGP_ObjectType_CAMERA), 1u) << "the camera exists already";
  EXPECT_EQ(host.Journal().History(), (std::vector<std::string>{"Create Vistrel Point", "Create Vistrel Plane"}));

  // Nothing chosen runs nothing.
  const std::size_t layers = host.Comp().layers.size();
  ShowMenu(0);
  EXPECT_EQ(host.Comp().layers.size(), layers);
  EXPECT_EQ(host.Journal().History().size(), 2u);
}

TEST_F(ContextMenuTest, AnUnknownIdRunsOnlyTheParameterRefresh) {
  const std::size_t layers = host.Comp().layers.size();
  const auto r = Effect(LF_Command_EVENT);
  host.Trace() = {};
  // Neither 0 nor 104 appears as an item id in the menus above; 104 comes just after the shadow
  // catcher's 103. Both must leave the layers alone and add no undo entry.
  r->effect->RunContextMenuCommand({}, {0.0, 0.0}, 0);
  r->effect->RunContextMenuCommand({}, {0.0, 0.0}, 104);
  EXPECT_EQ(host.Comp().layers.size(), layers);
  EXPECT_TRUE(host.Journal().History().empty());
}

TEST_F(ContextMenuTest, AContextClickCreatesASolidAndCameraThatOneUndoRemoves) {
  const std::vector<std::uint32_t> chosen = First(3);
  Select(chosen);
  const auto points = ScreenPointsOf(chosen);
  float cx = 0.0f, cy = 0.0f;
  for (const auto& p : points) {
    // Averages the three points to click in the middle of the selected group: x values of 90, 120
    // and 150 add 30, 40 and 50 and give 120. The cast at the click drops any fraction.
    cx += p.x / 3.0f;
    cy += p.y / 3.0f;
  }
  // A copy, not a reference, so it keeps the layers as they were while the click and the undo
  // change the composition.
  const auto before = host.Comp().layers;
  ScriptedUi::Instance().QueueMenuChoiceByText(u"Create Solid and Camera");
  const auto result = driver->Click(Instance(), static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy), 0, 2);
  ASSERT_TRUE(result.Ok());
  EXPECT_EQ(CountOf(QXGP_ObjectType_CAMERA), 1u);
  // The two new layers are the solid and the camera. Both must belong to one undo step, since the
  // single Undo below has to remove them together.
  EXPECT_EQ(host.Comp().layers.size(), before.size() + 2);
  ASSERT_TRUE(host.Undo());
  ASSERT_EQ(host.Comp().layers.size(), before.size());
  // Comparing the ids position by position shows that the undo also restored the order of the
  // layers, not just their number.
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(host.Comp().layers[i].id, before[i].id);
}

}  // namespace
}  // namespace vistrel::testing
