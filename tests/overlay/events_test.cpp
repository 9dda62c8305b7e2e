// The overlay's panel events through the simulated host: what each handler
// changes in the panel's context, what it asks the host to redraw and the
// flags and cursor it hands back.
#include <gtest/gtest.h>

#include <stdexcept>

#include "lumora/LF_Constants.h"
#include "tests/support/overlay_driver.h"

namespace vistrel::testing {
namespace {

namespace fx = qel::analysis::effect;

// Null and empty points both give an empty vector, so a test that means null compares the pointer
// itself. The stored order is kept and checked: {2, 0} and {0, 2} are different answers.
std::vector<std::uint64_t> Ids(const fx::ScreenPointsP& points) {
  std::vector<std::uint64_t> ids;
  if (points) {
    for (const auto& p : *points) ids.push_back(p.id);
  }
  return ids;
}

class EventsTest : public OverlayDriverTest {
 protected:
  // Four tracks through frames 0..29, at frame 10 at (100, 100), (200, 100),
  // (300, 300) and (800, 600).
  EventsTest() {
    // Each line is given by its place at frame 0 and its step per frame. Track 0 starts at x 90
    // and moves 1 a frame, so at frame 10 it is at 90 + 10 · 1 = 100. Changing the installed frame
    // moves the points away from the coordinates the tests click on.
    TrackTableBuilder table(0, 30, 4);
    table.Line(0, 0, 30, {90, 100}, {1, 0});
    table.Line(1, 0, 30, {190, 100}, {1, 0});
    table.Line(2, 0, 30, {290, 300}, {1, 0});
    table.Line(3, 0, 30, {790, 600}, {1, 0});
    Install(table, 10);
  }

  // Sends the click alone and does not move the cursor first. A test that depends on what is
  // hovered calls AdjustCursor before it.
  lumora::driver::CommandResult Press(std::int32_t x, std::int32_t y, std::int32_t modifiers = 0, int button = 1,
                                      int clicks = 1) {
    return driver->Click(*instance, x, y, modifiers, button, clicks);
  }
  // A drag step with the last-step flag false, so the drag stays open; Release passes true and
  // ends it.
  lumora::driver::CommandResult Move(std::int32_t x, std::int32_t y, std::int32_t modifiers = 0) {
    return driver->Drag(*instance, x, y, false, modifiers);
  }
  lumora::driver::CommandResult Release(std::int32_t x, std::int32_t y, std::int32_t modifiers = 0) {
    return driver->Drag(*instance, x, y, true, modifiers);
  }
  // Hovers, presses and releases at one place. With no travel between press and release the lasso
  // never starts, so the release takes the click's path and selects the point there.
  void Select(std::int32_t x, std::int32_t y) {
    driver->AdjustCursor(*instance, x, y);
    Press(x, y);
    Release(x, y);
  }
};

TEST_F(EventsTest, APressStartsADragAndTheReleaseSelectsAtThePointer) {
  // One pixel right of point 0, so the pick has to accept a near miss; the differing x and y also
  // show which continuation slot holds which.
  driver->AdjustCursor(*instance, 101, 100);
  const auto press = Press(101, 100);
  EXPECT_TRUE(press.Ok());
  EXPECT_EQ(press.event_out_flags, LF_EventOut_HANDLED);
  // The press position travels to the later drag events in slots 0 and 1. Other tests read a zero
  // in slot 0 as "no drag began", which works because none of their presses is at x 0.
  EXPECT_EQ(instance->continuation[0], 101);
  EXPECT_EQ(instance->continuation[1], 100);
  EXPECT_EQ(instance->continuation[2], 0);
  EXPECT_EQ(instance->continuation[3], 0);
  EXPECT_TRUE(Overlay().selects.empty());  // nothing selected at the press
  EXPECT_EQ(Context()->selectedPoints, nullptr);

  const auto release = Release(101, 100);
  EXPECT_EQ(release.event_out_flags, LF_EventOut_HANDLED | LF_EventOut_UPDATE_NOW);
  // Masked, so other out flags may be set without failing the test.
  EXPECT_EQ(release.out_flags & LF_OutFlag_REFRESH_UI, LF_OutFlag_REFRESH_UI);
  ASSERT_EQ(Overlay().selects.size(), 1u);
  EXPECT_EQ(Overlay().selects[0].flag, 1);
  EXPECT_TRUE(Overlay().selects[0].with_toggled);
  EXPECT_EQ(Ids(Context()->selectedPoints), (std::vector<std::uint64_t>{0}));
  EXPECT_TRUE(Context()->dragPath.empty());
}

TEST_F(EventsTest, TheLassoStartsFivePixelsFromThePress) {
  Press(500, 500);
  const auto short_move = Move(504, 502);  // 4.47 rounds to 4
  EXPECT_EQ(short_move.event_out_flags, 0);
  EXPECT_TRUE(short_move.redraw_rects.empty());
  EXPECT_TRUE(Context()->dragPath.empty());

  // The distance is taken from the press, not from the previous move: (3, 4) from the press is 5,
  // while the step from (504, 502) is just 2.24.
  const auto start = Move(503, 504);  // exactly 5
  EXPECT_EQ(start.cursor, 112);
  ASSERT_EQ(Context()->dragPath.size(), 1u);
  // The path opens at the move that reached the threshold; the press position (500, 500) is not
  // part of it.
  EXPECT_EQ(Context()->dragPath[0], (fx::PointF{503, 504}));
  EXPECT_TRUE(start.redraw_rects.empty());  // one point: no area yet

  const auto grown = Move(520, 534);
  ASSERT_EQ(grown.redraw_rects.size(), 1u);
  // The path spans x 503 to 520 and y 504 to 534. Grown by 1.5 that is 501.5, 502.5, 521.5 and
  // 535.5; left and top round down, right and bottom round up.
  const LF_Rect r = grown.redraw_rects[0];  // the bounds grown by 1.5 a side, rounded outward
  EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{501, 502, 522, 536}));
}

TEST_F(EventsTest, AOneLineLassoIsNotGrownAndNotRedrawn) {
  Press(500, 500);
  // Ten pixels of travel start the lasso here, so the next move gives it two points at the same y:
  // bounds 20 wide and 0 high, which yield no rectangle.
  Move(510, 500);
  const auto flat = Move(530, 500);
  EXPECT_TRUE(flat.redraw_rects.empty());
  Release(530, 500);
}

TEST_F(EventsTest, TheLassoSelectsWhatItEnclosesAndModifiersChooseTheMode) {
  Select(200, 100);
  ASSERT_EQ(Ids(Context()->selectedPoints), (std::vector<std::uint64_t>{1}));
  // An L-shaped lasso around points 0 and 2 that leaves point 1 out, drawn
  // with the add modifier, then subtract, then each case's modifiers.
  struct Case {
    std::int32_t last_modifiers;
    std::vector<std::uint64_t> selection;
  };
  // The selection starts as {1} and the lasso encloses 0 and 2. Add gives the union, subtract
  // takes away points that were not selected and leaves {1}, subtract wins when both modifiers are
  // down, and no modifier replaces the selection.
  for (const Case& c : {Case{0x200, {0, 1, 2}}, Case{0x800, {1}}, Case{0x200 | 0x800, {1}}, Case{0, {2, 0}}}) {
    Overlay().selects.clear();
    // Each case leaves its own selection behind, so point 1 is put back as the sole selected point
    // before the next lasso.
    fx::AnalysisUIContext::SetPoints({Context()->uiData->screenPoints->at(1)}, Context()->selectedPoints);
    Press(50, 50, 0x200);
    Move(60, 60, 0x200);
    Move(150, 60, 0x200);
    Move(150, 250, 0x200);
    EXPECT_EQ(Context()->selectionMode, 1);
    // The mode follows the modifiers of the latest move, not those of the press, so the case's own
    // modifiers on the last moves and the release decide the result.
    Move(350, 250, 0x800);
    EXPECT_EQ(Context()->selectionMode, 2) << "switched mid-drag";
    Move(350, 350, c.last_modifiers);
    Move(60, 350, c.last_modifiers);
    Release(60, 350, c.last_modifiers);
    EXPECT_EQ(Ids(Context()->selectedPoints), c.selection) << "modifiers " << c.last_modifiers;
    // A lasso release must not also run the click selection, which would be recorded here.
    EXPECT_TRUE(Overlay().selects.empty());
    EXPECT_EQ(Context()->bandPoints, nullptr);
    EXPECT_TRUE(Context()->dragPath.empty());
  }
}

TEST_F(EventsTest, AContextClickOutsideTheSelectionSelectsFirstAndInsideKeepsIt) {
  Select(100, 100);
  Overlay().context_menu = [](fx::AnalysisEffect&) { return true; };
  driver->AdjustCursor(*instance, 200, 101);
  const auto outside = Press(200, 101, 0, 2);
  EXPECT_EQ(outside.event_out_flags, LF_EventOut_HANDLED);
  EXPECT_EQ(Ids(Context()->selectedPoints), (std::vector<std::uint64_t>{1}));
  ASSERT_EQ(Overlay().menu_depths.size(), 1u);
  // The depth is recorded while the menu is open, so it reads 1 there and must be back at 0 once
  // the click returns.
  EXPECT_EQ(Overlay().menu_depths[0], 1);
  EXPECT_EQ(Context()->uiData->contextMenuDepth, 0);
  EXPECT_EQ(instance->continuation[0], 0);  // no drag from the context button

  // The single hovered point is the selected one: the selection stays.
  Overlay().selects.clear();
  Press(200, 101, 0, 2);
  EXPECT_TRUE(Overlay().selects.empty());
  EXPECT_EQ(Ids(Context()->selectedPoints), (std::vector<std::uint64_t>{1}));
  // A point inside the selection polygon, by the effect's answer.
  Overlay().in_selection = true;
  // The cursor is now over point 3, which is not selected. Without the effect's answer this would
  // be the same case as the first click and would change the selection.
  driver->AdjustCursor(*instance, 800, 600);
  Press(800, 600, 0, 2);
  EXPECT_TRUE(Overlay().selects.empty());
  EXPECT_EQ(Ids(Context()->selectedPoints), (std::vector<std::uint64_t>{1}));
}

TEST_F(EventsTest, AThrowingMenuLowersTheMenuDepthAgain) {
  Overlay().context_menu = [](fx::AnalysisEffect&) -> bool { throw std::runtime_error("menu failed"); };
  driver->AdjustCursor(*instance, 100, 100);
  const auto r = Press(100, 100, 0, 2);
  // The exception does not leave the handler; it comes back to the host as error 1.
  EXPECT_EQ(r.error, 1);
  ASSERT_NE(Context()->uiData, nullptr);
  EXPECT_EQ(Context()->uiData->contextMenuDepth, 0);
  // Hover works again after the menu.
  driver->AdjustCursor(*instance, 300, 300);
  EXPECT_EQ(Ids(Context()->hoveredPoints), (std::vector<std::uint64_t>{2}));
}

TEST_F(EventsTest, DeletingFromTheMenuReplacesTheSnapshotTheMenuCounts) {
  Select(100, 100);
  Overlay().context_menu = [](fx::AnalysisEffect& effect) {
    effect.DeleteSelectedTrackPoints();
    return true;
  };
  // Holds on to the old snapshot, so its depth can still be read after the deletion has put
  // another in the context.
  const auto before = Context()->uiData;
  const auto r = Press(100, 100, 0, 2);
  EXPECT_TRUE(r.Ok());
  EXPECT_NE(Context()->uiData, before);  // replaced while the menu held the old one
  // The depth must be lowered on the snapshot where it was raised. Lowering it through the context
  // instead would leave 1 on the old snapshot and -1 on the new one.
  EXPECT_EQ(before->contextMenuDepth, 0);
  EXPECT_EQ(Context()->uiData->contextMenuDepth, 0);
  EXPECT_EQ(DeletedPoints()->GetUserDeleted().size(), 1u);
  EXPECT_TRUE(r.unbalanced.empty());
}

TEST_F(EventsTest, DoubleClicksOtherToolsAndAnInactiveOverlayDoNothing) {
  driver->AdjustCursor(*instance, 100, 100);
  const auto twice = Press(100, 100, 0, 1, 2);
  EXPECT_EQ(twice.event_out_flags, 0);
  EXPECT_EQ(instance->continuation[0], 0);
  EXPECT_TRUE(Overlay().selects.empty());

  host.GetSettings().panel_tool = 3;
  const auto other_tool = Press(100, 100);
  EXPECT_EQ(other_tool.event_out_flags, 0);
  EXPECT_EQ(driver->AdjustCursor(*instance, 300, 300).redraw_rects.size(), 0u);
  // The tool is set back first, so that the inactive overlay is the sole reason for the events
  // below to be ignored.
  host.GetSettings().panel_tool = 1;

  Overlay().overlay_active = false;
  EXPECT_EQ(Press(100, 100).event_out_flags, 0);
  EXPECT_TRUE(driver->AdjustCursor(*instance, 300, 300).redraw_rects.empty());
}

TEST_F(EventsTest, TheTwoDeletionKeysDeleteAndOthersDoNot) {
  // Key 3 comes first, while the deleted count can still be checked against 0. Key 2 then deletes
  // point 0, so key 35 needs another target and selects point 1 at x 200.
  for (const std::int32_t key : {3, 2, 35}) {
    Select(key == 35 ? 200 : 100, 100);
    ASSERT_NE(Context()->selectedPoints, nullptr);
    const auto r = driver->Key(*instance, key);
    if (key == 3) {
      EXPECT_EQ(r.event_out_flags, 0);
      EXPECT_EQ(DeletedPoints()->GetUserDeleted().size(), 0u);
    } else {
      EXPECT_EQ(r.event_out_flags, LF_EventOut_HANDLED);
      EXPECT_EQ(r.out_flags & LF_OutFlag_REFRESH_UI, LF_OutFlag_REFRESH_UI);
      EXPECT_EQ(Context()->selectedPoints, nullptr);
    }
  }
  EXPECT_EQ(DeletedPoints()->GetUserDeleted().size(), 2u);
}

TEST_F(EventsTest, ATimeChangeClearsAndTheCursorShowsTheTargetNearby) {
  Select(100, 100);
  driver->AdjustCursor(*instance, 200, 100);
  // Moving the cursor to another point changes the hover but keeps the selection; it takes the
  // frame change below to clear it.
  ASSERT_NE(Context()->selectedPoints, nullptr);
  driver->SetFrame(*instance, 11);
  // No point is near (500, 500) at frame 11, so the hover stays null instead of being filled again
  // from the new frame.
  driver->AdjustCursor(*instance, 500, 500);
  EXPECT_EQ(Context()->selectedPoints, nullptr);
  EXPECT_EQ(Context()->hoveredPoints, nullptr);
  EXPECT_EQ(Context()->uiDataTime, 11);
  EXPECT_EQ(driver->AdjustCursor(*instance, 500, 500).cursor, 0);  // left as the host set it
  Overlay().near_target = true;
  EXPECT_EQ(driver->AdjustCursor(*instance, 500, 500).cursor, 75);
}

TEST_F(EventsTest, LeavingThePanelRedrawsTheHoveredPointOnly) {
  driver->AdjustCursor(*instance, 100, 100);
  ASSERT_NE(Context()->hoveredPoints, nullptr);
  const auto left = driver->MouseExited(*instance);
  EXPECT_EQ(left.redraw_rects.size(), 1u);
  EXPECT_EQ(Context()->hoveredPoints, nullptr);
  // Nothing is hovered any more, so a second exit has nothing to redraw.
  EXPECT_TRUE(driver->MouseExited(*instance).redraw_rects.empty());
}

TEST_F(EventsTest, APanelWithoutAContextIsLeftUnhandled) {
  driver->CloseContext(*instance);
  ASSERT_EQ(Context(), nullptr);
  // Each handler has to cope with a null context: press, release and key hand back no flags, while
  // cursor and exit events just have to succeed.
  EXPECT_EQ(Press(100, 100).event_out_flags, 0);
  EXPECT_EQ(Release(100, 100).event_out_flags, 0);
  EXPECT_EQ(driver->Key(*instance, 2).event_out_flags, 0);
  EXPECT_TRUE(driver->AdjustCursor(*instance, 100, 100).Ok());
  EXPECT_TRUE(driver->MouseExited(*instance).Ok());
  driver->NewContext(*instance);
}

TEST_F(EventsTest, ARefusedSuiteEndsTheEventWithThirteen) {
  host.Refuse("QX Plugin Helper Suite", 1);
  const auto r = Press(100, 100);
  // The failure reaches the host as an error code, a message and the flag to display it, and the
  // press is not marked as handled.
  EXPECT_EQ(r.error, 13);
  EXPECT_EQ(r.out_flags & LF_OutFlag_DISPLAY_ERROR_MESSAGE, LF_OutFlag_DISPLAY_ERROR_MESSAGE);
  EXPECT_EQ(r.message, "Not able to acquire QXFX Suite.");
  EXPECT_EQ(r.event_out_flags, 0);
}

}  // namespace
}  // namespace vistrel::testing
