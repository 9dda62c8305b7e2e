// The scripted user: context menus, dialogs and modifier keys.
#include <gtest/gtest.h>

#include "teskui/dialogs/ConfirmationBox.h"
#include "teskui/dialogs/FileDialogs.h"
#include "teskui/dialogs/ProgressDialog.h"
#include "teskui/testing/ScriptedUi.h"
#include "teskui/ui/OSMenu.h"
#include "teskui/ui/UIState.h"

namespace {

using teskui::testing::DialogKind;
using teskui::testing::ScriptedUi;
using teskui::ui::OSMenuItem;

// Plays the user for menus, dialogs and modifier keys. A test queues answers on the ScriptedUi
// singleton, makes the ordinary toolkit call, which takes the next answer of its kind, and then
// reads back what the singleton recorded. With nothing queued, a menu gives 0, a dialog is
// cancelled or answered no, and a progress dialog runs on. The singleton outlives a test, so the
// fixture resets it on both sides; the mouse event test needs no script and stands outside the
// fixture.
class ScriptedUiTest : public testing::Test {
 protected:
  void SetUp() override { ScriptedUi::Instance().Reset(); }
  // Answers left over by a test that stopped early would otherwise be taken by a later one.
  void TearDown() override { ScriptedUi::Instance().Reset(); }
};

// The overlay's menu shape: items around separators at 4, 8 and 10, some
// of them disabled.
boost::shared_ptr<teskui::ui::OSMenu> MakeOverlayMenu() {
  auto menu = teskui::ui::CreateOSMenu();
  menu->AppendItem(u"Create Text", 202, u"");
  menu->AppendItem(u"Create Solid", 200, u"");
  menu->AppendItem(u"Create Null", 201, u"");
  menu->AppendItem(u"Create Shadow Catcher", 103, u"");
  // Items are enabled by position and not by id, because the ids 202, 200 and 201 each occur twice
  // in this menu.
  menu->EnableItem(3, false);
  // Four items fill positions 0 to 3, so this puts the separator at the end, and the items
  // appended next take 5 to 7.
  menu->InsertSeparator(4);
  menu->AppendItem(u"Create Text Layers", 202, u"");
  menu->AppendItem(u"Create Solids", 200, u"");
  menu->AppendItem(u"Create Nulls", 201, u"");
  for (int position : {5, 6, 7}) menu->EnableItem(position, false);
  menu->InsertSeparator(8);
  menu->AppendItem(u"Set Ground Plane and Origin", 212, u"");
  menu->EnableItem(9, false);
  menu->InsertSeparator(10);
  menu->AppendItem(u"Delete Selected Point", 210, u"");
  return menu;
}

struct MenuCase {
  const char* name;
  // A plain function pointer is enough, because the lambdas in the table capture nothing.
  void (*script)();
  // 0 stands for no choice, whether the user picked nothing or the scripted choice was refused.
  std::int32_t expected;
};

// ScriptedUiTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ScriptedMenu : public ScriptedUiTest, public testing::WithParamInterface<MenuCase> {};

TEST_P(ScriptedMenu, AnswersTheIdOrNothingAndRecordsTheMenu) {
  const MenuCase& c = GetParam();
  // The answer has to be queued before the menu opens, since the menu call returns at once with
  // whatever is waiting.
  c.script();
  const auto menu = MakeOverlayMenu();
  int node = 0;
  EXPECT_EQ(teskui::ui::UI_DoContextMenu(menu, &node, {12.5f, 40.0f}), c.expected);

  const auto menus = ScriptedUi::Instance().Menus();
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].answer, c.expected);
  // The node is recorded by address and handed back as the same pointer.
  EXPECT_EQ(menus[0].node, &node);
  EXPECT_EQ(menus[0].position, (teskcore::geom::PointT<float>{12.5f, 40.0f}));
  const auto& items = menus[0].items;
  ASSERT_EQ(items.size(), 12u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(items[i].separator, i == 4 || i == 8 || i == 10) << i;
  EXPECT_EQ(items[0], (OSMenuItem{u"Create Text", 202, true, false}));
  EXPECT_EQ(items[3], (OSMenuItem{u"Create Shadow Catcher", 103, false, false}));
  EXPECT_EQ(items[9], (OSMenuItem{u"Set Ground Plane and Origin", 212, false, false}));
  EXPECT_EQ(items[11], (OSMenuItem{u"Delete Selected Point", 210, true, false}));
}

// A queued choice is checked against the menu shown: it must match an enabled item that is no
// separator, or the answer is 0. The text Create Null finds the item at position 2 and gives its
// id 201; id 212 exists, but its item is disabled.
INSTANTIATE_TEST_SUITE_P(
    Answers, ScriptedMenu,
    testing::Values(MenuCase{"EnabledId", [] { ScriptedUi::Instance().QueueMenuChoice(210); }, 210},
                    MenuCase{"EnabledText", [] { ScriptedUi::Instance().QueueMenuChoiceByText(u"Create Null"); }, 201},
                    // Id 202 also names a disabled item later on; the enabled one is chosen.
                    MenuCase{"SharedIdEnabledFirst", [] { ScriptedUi::Instance().QueueMenuChoice(202); }, 202},
                    MenuCase{"DisabledId", [] { ScriptedUi::Instance().QueueMenuChoice(212); }, 0},
                    MenuCase{"DisabledText", [] { ScriptedUi::Instance().QueueMenuChoiceByText(u"Create Solids"); }, 0},
                    MenuCase{"SeparatorText", [] { ScriptedUi::Instance().QueueMenuChoiceByText(u""); }, 0},
                    MenuCase{"AbsentId", [] { ScriptedUi::Instance().QueueMenuChoice(999); }, 0},
                    MenuCase{"None", [] { ScriptedUi::Instance().QueueMenuNone(); }, 0},
                    MenuCase{"Unscripted", [] {}, 0}),
    [](const testing::TestParamInfo<MenuCase>& param_info) { return param_info.param.name; });

TEST_F(ScriptedUiTest, AnswersAreTakenInQueueOrder) {
  ScriptedUi::Instance().QueueMenuChoice(200);
  ScriptedUi::Instance().QueueMenuNone();
  ScriptedUi::Instance().QueueMenuChoice(201);
  const auto menu = MakeOverlayMenu();
  EXPECT_EQ(teskui::ui::UI_DoContextMenu(menu, nullptr, {}), 200);
  EXPECT_EQ(teskui::ui::UI_DoContextMenu(menu, nullptr, {}), 0);
  EXPECT_EQ(teskui::ui::UI_DoContextMenu(menu, nullptr, {}), 201);
  // The queue is empty by now. The call answers 0 and is still recorded, which makes four menus.
  EXPECT_EQ(teskui::ui::UI_DoContextMenu(menu, nullptr, {}), 0);
  EXPECT_EQ(ScriptedUi::Instance().Menus().size(), 4u);
}

TEST_F(ScriptedUiTest, SaveAsGivesTheScriptedFileAndRecordsFiltersAndOptions) {
  // Two answers for three dialogs: the first gets the file, the second the cancel, and the third
  // finds nothing queued and behaves as if cancelled.
  ScriptedUi::Instance().QueueSaveAsFile(u"/tmp/tracks.trk");
  ScriptedUi::Instance().QueueSaveAsCancel();
  const std::vector<teskui::dialogs::FileDialogFilterInfo> filters = {{u"TRK Files (*.trk)", u"trk", u"trk"}};

  teskui::dialogs::OS_FileSaveAsDialog chosen;
  // Filters and options have to be set before RunModal to show up in its record. They make no
  // entries of their own, so three dialogs give three calls.
  chosen.SetFileFilters(filters);
  chosen.SetOptions(4);
  EXPECT_EQ(chosen.RunModal(), 1);
  EXPECT_EQ(chosen.GetFile().FullPath(), u"/tmp/tracks.trk");

  teskui::dialogs::OS_FileSaveAsDialog cancelled;
  EXPECT_EQ(cancelled.RunModal(), 0);
  teskui::dialogs::OS_FileSaveAsDialog unscripted;
  EXPECT_EQ(unscripted.RunModal(), 0);

  const auto calls = ScriptedUi::Instance().DialogCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].kind, DialogKind::kSaveAs);
  EXPECT_EQ(calls[0].filters, filters);
  EXPECT_EQ(calls[0].options, 4);
  EXPECT_EQ(calls[0].result, 1);
  EXPECT_EQ(calls[0].text, u"/tmp/tracks.trk");
  EXPECT_EQ(calls[1].result, 0);
  EXPECT_EQ(calls[2].result, 0);
}

TEST_F(ScriptedUiTest, ConfirmationAnswersYesNoAndUnscriptedNo) {
  ScriptedUi::Instance().QueueConfirmation(true);
  ScriptedUi::Instance().QueueConfirmation(false);
  EXPECT_TRUE(teskui::dialogs::SimpleConfirmationBox(nullptr, u"Set 3D Ground Plane", u"Continue?", nullptr, nullptr, nullptr));
  EXPECT_FALSE(teskui::dialogs::SimpleConfirmationBox(nullptr, u"t", u"m", nullptr, nullptr, nullptr));
  // Nothing is queued for this third box. It answers no, so an unplanned confirmation never lets
  // an action proceed.
  EXPECT_FALSE(teskui::dialogs::SimpleConfirmationBox(nullptr, u"t", u"m", nullptr, nullptr, nullptr));
  const auto calls = ScriptedUi::Instance().DialogCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].kind, DialogKind::kConfirmation);
  EXPECT_EQ(calls[0].title, u"Set 3D Ground Plane");
  EXPECT_EQ(calls[0].text, u"Continue?");
  EXPECT_EQ(calls[0].result, 1);
}

TEST_F(ScriptedUiTest, ProgressDialogIsCancelledAtTheScriptedPoll) {
  // Polls are counted by ProcessPendingInput. The first two leave the dialog running, the third
  // cancels it, and the fourth finds it still cancelled.
  ScriptedUi::Instance().QueueProgressCancelAtPoll(3);
  {
    teskui::dialogs::ProgressDialog dialog(nullptr, u"Creating Vistrel Objects", u"Creating Camera", nullptr, false, true);
    dialog.SetStep(0, 12, u"");
    dialog.Show();
    for (int poll = 1; poll <= 4; ++poll) {
      dialog.ProcessPendingInput();
      EXPECT_EQ(dialog.IsCancelled(), poll >= 3) << poll;
    }
    dialog.SetExtraText(u"Creating Vistrel Objects");
  }  // closed by its end
  {
    // The scripted cancel was used up by the first dialog, so twenty polls here change nothing.
    teskui::dialogs::ProgressDialog unscripted(nullptr, u"t", u"x", nullptr, false, true);
    for (int poll = 0; poll < 20; ++poll) unscripted.ProcessPendingInput();
    EXPECT_FALSE(unscripted.IsCancelled());
    // Closed by hand and then destroyed at the end of the block, yet only one Close may be logged
    // for it.
    unscripted.Close();
  }
  const auto calls = ScriptedUi::Instance().DialogCalls();
  // Only a lower bound, because the checks pin just the first two entries and the number of
  // closes.
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[0].operation, "Create");
  EXPECT_EQ(calls[0].title, u"Creating Vistrel Objects");
  // The two flags at the end of the constructor call, false and true, are logged as 0 and 1.
  EXPECT_EQ(calls[0].values[0], 0);
  EXPECT_EQ(calls[0].values[1], 1);
  EXPECT_EQ(calls[1].operation, "SetStep");
  EXPECT_EQ(calls[1].values[1], 12);
  int closes = 0;
  for (const auto& call : calls) closes += call.operation == "Close";
  EXPECT_EQ(closes, 2);  // once each, however it ended
}

TEST_F(ScriptedUiTest, ModifierKeysAreQueued) {
  ScriptedUi::Instance().QueueModKeys(teskui::ui::ModKeys(teskui::ui::kModKeyShift));
  EXPECT_EQ(teskui::ui::GetCurrentModKeys().Value(), teskui::ui::kModKeyShift);
  // Reading the keys takes them from the queue, so code that asks twice needs two queued entries.
  EXPECT_TRUE(teskui::ui::GetCurrentModKeys().IsEmpty());
}

TEST(MouseEvent, ContextClicksAndSinglePresses) {
  using teskui::ui::ModKeys;
  using teskui::ui::MouseEvent;
  // After position and keys come the event kind (1 pressed, 2 released), the button (1 left, 2
  // right) and the click count, as the cases below show by changing one at a time.
  const MouseEvent left({1, 2}, ModKeys(), 1, 1, 1);
  EXPECT_TRUE(left.IsLeftButtonSingleDown());
  EXPECT_FALSE(left.IsContextMenuClick());
  EXPECT_EQ(left.GetPosition(), (teskcore::geom::PointT<float>{1, 2}));
  const MouseEvent right({1, 2}, ModKeys(), 1, 2, 1);
  EXPECT_TRUE(right.IsContextMenuClick());
  EXPECT_FALSE(right.IsLeftButtonSingleDown());
  // Control with the left button still counts as a left press here, not as a context click.
  const MouseEvent control_left({1, 2}, ModKeys(teskui::ui::kModKeyControl | teskui::ui::kModKeyCapsLock), 1, 1, 1);
  EXPECT_FALSE(control_left.IsContextMenuClick());
  EXPECT_TRUE(control_left.IsLeftButtonSingleDown());
  // Caps lock travels in the same flags as the real modifiers, so it is stripped before comparing
  // with control alone.
  EXPECT_EQ(control_left.GetModKey().Without(teskui::ui::kModKeyCapsLock).Value(), teskui::ui::kModKeyControl);
  const MouseEvent right_release({1, 2}, ModKeys(), 2, 2, 1);
  EXPECT_FALSE(right_release.IsContextMenuClick());
  const MouseEvent double_left({1, 2}, ModKeys(), 1, 1, 2);
  EXPECT_FALSE(double_left.IsLeftButtonSingleDown());
  EXPECT_EQ(teskui::ui::GetFontName(0), u"Pennix Sans");
}

}  // namespace
