// The host with the interface and drawing libraries: scripted menu choices
// and the suppliers behind the analysis host suite.
#include <gtest/gtest.h>

#include <cstdio>

#include "host/Footage.h"
#include "host/InterfaceLibraries.h"
#include "lumora/LF_Constants.h"
#include "lumora/host/Host.h"
#include "lumora/suites/AnalysisSuites.h"
#include "lumora/suites/EffectSuites.h"
#include "teskcore/utility/TextConversion.h"
#include "teskui/testing/ScriptedUi.h"
#include "teskui/ui/OSMenu.h"

namespace lumora::testing {
namespace {

using teskcore::utility::UTF8to16;

// The tracker's context menu shape: items, separators at 4, 8 and 10, and
// two disabled items.
boost::shared_ptr<teskui::ui::OSMenu> TrackerLikeMenu() {
  auto menu = teskui::ui::CreateOSMenu();
  const auto add = [&](const char* text, int32_t id) { menu->AppendItem(UTF8to16(text), id, {}); };
  add("Create Text", 202);
  add("Create Solid", 200);
  add("Create Null", 201);
  add("Create Shadow Catcher", 103);
  // Positions count from 0 and separators take one too. Four items fill 0 to 3, so this separator
  // lands at 4, the next three items at 5 to 7, and the last item at 11.
  menu->InsertSeparator(4);
  add("Create Texts", 202);
  add("Create Solids", 200);
  add("Create Nulls", 201);
  menu->InsertSeparator(8);
  add("Set Ground Plane and Origin", 212);
  menu->InsertSeparator(10);
  add("Delete Selected Point", 210);
  // EnableItem goes by position, not by id: 3 is "Create Shadow Catcher" (id 103) and 9 is "Set
  // Ground Plane and Origin" (id 212). The menu cases below rely on these two being disabled.
  menu->EnableItem(3, false);
  menu->EnableItem(9, false);
  return menu;
}

struct MenuCase {
  // Becomes the suffix of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* label;
  const char* verb_args;  // for "menu", or "" for no answer queued
  int32_t expected;
};

// ScriptedUi is one instance shared by the whole process. Resetting it before and after each case
// keeps queued answers and recorded menus from reaching the next test.
class ScriptedMenuTest : public ::testing::TestWithParam<MenuCase> {
 protected:
  void SetUp() override { teskui::testing::ScriptedUi::Instance().Reset(); }
  void TearDown() override { teskui::testing::ScriptedUi::Instance().Reset(); }
};

TEST_P(ScriptedMenuTest, TheChosenIdOrZeroComesBackAndTheMenuIsRecorded) {
  const MenuCase& c = GetParam();
  // The answer has to be queued before the menu opens, because UI_DoContextMenu returns it at once
  // instead of waiting for a user. The "Unscripted" case skips this step and expects 0.
  if (c.verb_args[0] != '\0') driver::InterfaceLibraries::QueueAnswer("menu", c.verb_args);
  const auto menu = TrackerLikeMenu();
  // Only the address of node matters: the record must hold the same pointer that was passed in.
  int node = 0;
  EXPECT_EQ(teskui::ui::UI_DoContextMenu(menu, &node, {30.0f, 40.0f}), c.expected);

  const auto menus = teskui::testing::ScriptedUi::Instance().Menus();
  // A fatal check, since menus[0] is read straight after it.
  ASSERT_EQ(menus.size(), 1u);
  const auto& recorded = menus[0];
  EXPECT_EQ(recorded.answer, c.expected);
  EXPECT_EQ(recorded.node, &node);
  EXPECT_EQ(recorded.position.x, 30.0f);
  EXPECT_EQ(recorded.position.y, 40.0f);
  // Nine items and three separators; the separators count as entries, which is why the indices
  // below match the positions used to build the menu.
  ASSERT_EQ(recorded.items.size(), 12u);
  for (const int separator : {4, 8, 10}) EXPECT_TRUE(recorded.items[separator].separator) << separator;
  EXPECT_FALSE(recorded.items[3].enabled);
  EXPECT_FALSE(recorded.items[9].enabled);
  EXPECT_TRUE(recorded.items[11].enabled);
  EXPECT_EQ(recorded.items[11].id, 210);
}

// Ids 200, 201 and 202 each stand on two items, so a returned id doesn't tell which of the two was
// picked. A disabled item gives 0 whether it is chosen by id or by text, the same as no choice, no
// queued answer or an id the menu lacks.
INSTANTIATE_TEST_SUITE_P(
    Answers, ScriptedMenuTest,
    ::testing::Values(MenuCase{"ById", "200", 200}, MenuCase{"ByText", "text Create Null", 201},
                      MenuCase{"DisabledItem", "103", 0}, MenuCase{"DisabledByText", "text Set Ground Plane and Origin", 0},
                      MenuCase{"None", "none", 0}, MenuCase{"Unscripted", "", 0}, MenuCase{"UnknownId", "999", 0}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

TEST(ScriptedAnswers, OtherVerbsQueueOrRefuse) {
  teskui::testing::ScriptedUi::Instance().Reset();
  EXPECT_NO_THROW(driver::InterfaceLibraries::QueueAnswer("confirm", "yes"));
  EXPECT_NO_THROW(driver::InterfaceLibraries::QueueAnswer("savefile", "/tmp/tracks.trk"));
  // "cancel" is an accepted answer of its own, whereas the empty path below is refused.
  EXPECT_NO_THROW(driver::InterfaceLibraries::QueueAnswer("savefile", "cancel"));
  EXPECT_THROW(driver::InterfaceLibraries::QueueAnswer("confirm", "maybe"), std::runtime_error);
  // Trailing letters after the number are refused. The check takes the base class std::exception,
  // so it doesn't pin the exact type as its neighbours do.
  EXPECT_THROW(driver::InterfaceLibraries::QueueAnswer("menu", "12abc"), std::exception);
  EXPECT_THROW(driver::InterfaceLibraries::QueueAnswer("savefile", ""), std::runtime_error);
  teskui::testing::ScriptedUi::Instance().Reset();
}

TEST(DrawingSuppliers, AnalysisHostHandsOutTheChosenSupplier) {
  host::Host host;
  driver::InterfaceLibraries libraries(host);
  const void* table = nullptr;
  ASSERT_EQ(host.BasicSuite()->AcquireSuite(ANALYSISHOSTSUITE2_NAME, 2, &table), LF_Err_NONE);
  const auto* suite = static_cast<const AnalysisHostSuite2*>(table);
  // Starts as a non-null value, so finding nullptr afterwards proves that the call wrote its
  // result.
  void* none = reinterpret_cast<void*>(1);
  void* raster = nullptr;
  void* recording = nullptr;
  ASSERT_EQ(suite->get_drawing_supplier(&none), LF_Err_NONE);
  // The mode is changed after the suite was acquired, and the same table then gives another
  // result: the setting is read at each call, not fixed at acquisition.
  host.GetSettings().supplier = host::SupplierMode::kRaster;
  ASSERT_EQ(suite->get_drawing_supplier(&raster), LF_Err_NONE);
  host.GetSettings().supplier = host::SupplierMode::kRecording;
  ASSERT_EQ(suite->get_drawing_supplier(&recording), LF_Err_NONE);
  EXPECT_EQ(none, nullptr);
  // Fatal, because raster is dereferenced below.
  ASSERT_NE(raster, nullptr);
  ASSERT_NE(recording, nullptr);
  EXPECT_NE(raster, recording);
  // Each travels as its SupplierInterface*; a receiver that keeps one takes
  // its own reference.
  auto* supplier = static_cast<teskui::pennix::SupplierInterface*>(raster);
  // The pair is balanced and leaves the reference count as it was found.
  supplier->AddRef();
  supplier->Release();
  host.BasicSuite()->ReleaseSuite(ANALYSISHOSTSUITE2_NAME, 2);
}

}  // namespace
}  // namespace lumora::testing

namespace lumora::testing {
namespace {

TEST(PanelDrawing, EachContextHasItsOwnDrawingHandleOnTheRecordingSupplier) {
  host::Host host;
  driver::InterfaceLibraries libraries(host);
  const void* table = nullptr;
  ASSERT_EQ(host.BasicSuite()->AcquireSuite(LF_EFFECTCUSTOMUISUITE1_NAME, 1, &table), LF_Err_NONE);
  const auto* suite = static_cast<const LF_EffectCustomUISuite1*>(table);
  // Both records are zeroed and so look alike. Asking twice for a must give one handle, while b
  // must get another.
  LF_ContextRecord a{}, b{};
  void* first = nullptr;
  void* again = nullptr;
  void* other = nullptr;
  ASSERT_EQ(suite->get_drawing_reference(&a, &first), LF_Err_NONE);
  ASSERT_EQ(suite->get_drawing_reference(&a, &again), LF_Err_NONE);
  ASSERT_EQ(suite->get_drawing_reference(&b, &other), LF_Err_NONE);
  // Without this check, two null handles would pass the equality test that follows.
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
  const auto* pennix = static_cast<const teskui::pennix::Pennix*>(first);
  ASSERT_NE(pennix->GetSurface(), nullptr);
  ASSERT_NE(pennix->GetSupplier(), nullptr);
  host.BasicSuite()->ReleaseSuite(LF_EFFECTCUSTOMUISUITE1_NAME, 1);
}

}  // namespace
}  // namespace lumora::testing

namespace lumora::testing {
namespace {

// An effect that asks for the event's interface objects on each click and
// drag, and reports what it got.
LF_Err MouseEntry(int32_t command, LF_InData* in, LF_OutData* out, LF_ParamDef**, LF_LayerWorld*, void* extra) {
  // Other commands, and events other than click and drag, succeed without a message, so the driver
  // can apply and remove the effect normally.
  if (command != LF_Command_EVENT) return LF_Err_NONE;
  const auto* event = static_cast<LF_EventExtra*>(extra);
  if (event->event_type != LF_Event_CLICK && event->event_type != LF_Event_DRAG) return LF_Err_NONE;
  const void* table = nullptr;
  // LF_Err_NONE counts as false here, so the branch is taken on an error code.
  if (in->basic_suite->AcquireSuite(QX_PRIVATEEFFECTUISUITE1_NAME, 1, &table)) return LF_Err_CANNOT_ACQUIRE_SUITE;
  void* panel = nullptr;
  void* mouse = nullptr;
  const LF_Err e = static_cast<const QX_PrivateEffectUISuite1*>(table)->get_event_objects(&panel, &mouse);
  // Released before the error is looked at, so both the failing and the succeeding path give the
  // suite back.
  in->basic_suite->ReleaseSuite(QX_PRIVATEEFFECTUISUITE1_NAME, 1);
  if (e) return e;
  // With either object absent the effect still reports success but writes no message, which the
  // test then sees as a text that doesn't match.
  if (panel == nullptr || mouse == nullptr) return LF_Err_NONE;
  const auto* m = static_cast<const teskui::ui::MouseEvent*>(mouse);
  // %g prints whole coordinates without decimals, so 12.0 appears as "12" in the expected strings.
  // sizeof gives the full buffer because return_msg is an array.
  std::snprintf(out->return_msg, sizeof out->return_msg, "%g %g action %d button %d clicks %d menu %d",
                m->GetPosition().x, m->GetPosition().y, m->GetAction(), m->GetButton(), m->GetClickCount(),
                m->IsContextMenuClick() ? 1 : 0);
  return LF_Err_NONE;
}

LF_Err MouseRegistration(void* host, LF_RegisterCallback callback, void*, void*) {
  return callback(host, "$$$/Mouse=Mouse", "ZNTR Mouse", "$$$/Category=Test", "MouseEntry", 0x65464b54, 13, 17, 9);
}

TEST(MouseEvents, ClicksAndDragsCarryTheInterfaceLibrarysMouseEvent) {
  host::Host host;
  driver::InterfaceLibraries libraries(host);
  std::string error;
  // The module is built from the two functions directly, with no library to load. It is declared
  // before the driver that refers to it, and so outlives it.
  const auto module = driver::Module::FromPointers(&MouseRegistration, &MouseEntry, &error);
  ASSERT_NE(module, nullptr) << error;
  driver::Driver d(host, *module);
  libraries.Attach(d);
  driver::Instance& instance = d.Apply(driver::AddFootageLayer(host, 4, 4, 1, 25));
  // The fourth argument is the button and the fifth the click count, 1 if left out. Button 2 is
  // also what makes the event a context menu click.
  EXPECT_EQ(d.Click(instance, 12, 7, 0, 2).message, "12 7 action 1 button 2 clicks 1 menu 1");
  EXPECT_EQ(d.Click(instance, 3, 4, 0, 1, 2).message, "3 4 action 1 button 1 clicks 2 menu 0");
  // The flag tells whether this is the last drag: false arrives as action 3 and true as action 2,
  // while a click is action 1.
  EXPECT_EQ(d.Drag(instance, 5, 6, false).message, "5 6 action 3 button 1 clicks 1 menu 0");
  EXPECT_EQ(d.Drag(instance, 8, 9, true).message, "8 9 action 2 button 1 clicks 1 menu 0");
  EXPECT_TRUE(d.Remove(instance).Ok());
}

}  // namespace
}  // namespace lumora::testing
