// The overlay's click, drag, cursor and key handlers.
#include <cmath>

#include "lumora/LF_Constants.h"
#include "lumora/suites/EffectSuites.h"
#include "qel/analysis/effect/AnalysisEffect.h"
#include "qel/analysis/effect/AnalysisUIContext.h"
#include "qel/analysis/effect/AnalysisUIData.h"
#include "qel/analysis/effect/AnalysisUIInvalidator.h"
#include "qel/effect/LayerGeometry.h"
#include "qel/effect/PanelHelpers.h"
#include "qel/effect/SuiteScoper.h"

namespace qel::analysis::effect {
namespace {

// The tool under which the overlay answers the pointer.
constexpr std::int32_t kOverlayTool = 1;
// A press starts a lasso once the pointer is this far from it (panel pixels).
constexpr std::int64_t kLassoStartDistance = 5;

// Lowers a counter when it goes out of scope armed, also when the menu throws.
class ScopedCountGuard {
 public:
  // The counter must be non-null and outlive the guard; it is raised at once.
  explicit ScopedCountGuard(std::int32_t* counter) : counter_(counter), armed_(true) { ++*counter_; }
  ~ScopedCountGuard() {
    if (armed_) --*counter_;
  }
  // A copy would lower the same counter a second time.
  ScopedCountGuard(const ScopedCountGuard&) = delete;
  ScopedCountGuard& operator=(const ScopedCountGuard&) = delete;

 private:
  std::int32_t* counter_;
  bool armed_;
};

// Either pointer may be null, so callers check the ones they use.
struct EventObjects {
  void* panel = nullptr;
  const teskui::ui::MouseEvent* mouse = nullptr;
};

EventObjects GetEventObjects(const LF_InData* in, LF_OutData* out) {
  const qel::effect::SuiteScoper<QX_PrivateEffectUISuite1> suite(in, QX_PRIVATEEFFECTUISUITE1_NAME,
                                                                 QX_PRIVATEEFFECTUISUITE1_VERSION, out);
  void* panel = nullptr;
  void* mouse = nullptr;
  qel::effect::ThrowIfError(suite->get_event_objects(&panel, &mouse));
  return {panel, static_cast<const teskui::ui::MouseEvent*>(mouse)};
}

// The drag handler sets its cursor through this host call, whereas AdjustCursor answers in the
// event record.
void SetHostCursor(const LF_InData* in, LF_OutData* out, std::int32_t cursor) {
  const qel::effect::SuiteScoper<LF_QXAppSuite6> suite(in, LF_QXAPPSUITE6_NAME, LF_QXAPPSUITE6_VERSION, out);
  qel::effect::ThrowIfError(suite->set_cursor(cursor));
}

PointF PositionOf(const LF_Point& point) { return {static_cast<float>(point.h), static_cast<float>(point.v)}; }

// The buttons whose press tests the selection: the primary one, which also
// starts a drag, and the context-menu one.
bool IsSelectingButton(int button) {
  return button == teskui::ui::kMouseButtonLeft || button == teskui::ui::kMouseButtonRight;
}

}  // namespace

// Handles a press in two stages. The first finds out whether it hit the selection or target and,
// for the left button, arms a drag; the second opens the context menu or selects at the pointer. A
// left press that armed a drag selects nothing yet: DoRubberBandDrag does that on release.
void AnalysisEffect::DoClick() {
  if (!IsOverlayActive() || GetCurrentTool() != kOverlayTool) return;
  const EventObjects objects = GetEventObjects(GetInData(), GetOutData());
  if (objects.panel == nullptr || objects.mouse == nullptr) return;
  LF_EventExtra* event = GetEvent();
  AnalysisUIContext* context = GetUIContext();
  if (event == nullptr || context == nullptr) return;
  // Held for the whole click: a menu command may replace the cached snapshot.
  const std::shared_ptr<AnalysisUIData> snapshot = context->GetUIData(*this);
  const ScalePair scale = qel::effect::GetFrameToSourceScale(*event);
  const teskui::ui::MouseEvent& mouse = *objects.mouse;

  // Starts true so that a context click which skips the block below still selects at the pointer.
  bool outside = true;
  bool handled = false;
  if (mouse.IsAction(teskui::ui::kMouseActionDown) && mouse.GetClickCount() == 1 &&
      IsSelectingButton(mouse.GetButton())) {
    const PointF p = PositionOf(event->u.click.screen_point);
    const ScreenPointsP polygon = context->GetSelectionPolygonPoints(scale);
    bool in_selection = IsPointInSelection(p, polygon);
    if (!in_selection && context->HasSelectionAndNoDrag() && context->hoveredPoints &&
        context->hoveredPoints->size() == 1) {
      // The single hovered point is itself selected.
      const ScreenPointVector hovered = AnalysisUIContext::GetScaledPoints(context->hoveredPoints, scale);
      for (const ScreenPoint& selected : AnalysisUIContext::GetScaledPoints(context->selectedPoints, scale)) {
        if (selected == hovered.front()) in_selection = true;
      }
    }
    // A press inside the selection or on the target leaves the current selection alone when the
    // menu opens.
    outside = in_selection ? false : !IsPointInTarget(p, polygon);
    if (mouse.GetButton() == teskui::ui::kMouseButtonLeft) {
      LF_ClickEventInfo& click = event->u.click;
      click.send_drag = 1;
      // The press position travels to DoRubberBandDrag in slots 0 and 1, which it compares with
      // the pointer to decide whether a lasso has begun. Slot 2 notes a press near the target.
      click.continue_refcon[0] = click.screen_point.h;
      click.continue_refcon[1] = click.screen_point.v;
      click.continue_refcon[2] = IsPointerNearTarget(p) ? 1 : 0;
      click.continue_refcon[3] = 0;
      handled = true;
    }
  }

  if (mouse.IsContextMenuClick()) {
    // Selecting first makes the menu act on what is under the pointer instead of an older
    // selection elsewhere.
    if (outside) SelectPointsAtPointer(mouse, 0, nullptr);
    // Gives the guard a counter when there is no snapshot. It is declared before the guard so that
    // it outlives it.
    std::int32_t no_snapshot_depth = 0;
    const ScopedCountGuard menu_open(snapshot ? &snapshot->contextMenuDepth : &no_snapshot_depth);
    handled = DoContextMenu(objects.panel, mouse);
  } else if (mouse.IsLeftButtonSingleDown() && !handled) {
    SelectPointsAtPointer(mouse, 0, nullptr);
    handled = true;
  }
  if (handled) event->event_out_flags |= LF_EventOut_HANDLED;
}

// Runs once per drag event. An empty dragPath means no lasso has begun; later events extend the
// path and refresh the band selection, and the last event commits the result, or treats the
// gesture as a click if the path is still empty.
void AnalysisEffect::DoRubberBandDrag() {
  LF_EventExtra* event = GetEvent();
  AnalysisUIContext* context = GetUIContext();
  if (event == nullptr || context == nullptr) return;
  LF_ClickEventInfo& drag = event->u.click;
  const std::shared_ptr<AnalysisUIData> snapshot = context->GetUIData(*this);
  const PointF p = PositionOf(drag.screen_point);
  const std::int32_t press_x = static_cast<std::int32_t>(drag.continue_refcon[0]);
  const std::int32_t press_y = static_cast<std::int32_t>(drag.continue_refcon[1]);
  // Asks for further drag events on every step, including the early return below; only the last
  // event clears it.
  drag.send_drag = 1;
  const ScalePair scale = qel::effect::GetFrameToSourceScale(*event);
  // Taken before any state changes, so the comparison at the end shows whether the highlight
  // differs.
  const ScreenPointVector before = context->GetHighlightedPoints({1.0f, 1.0f});

  // Read again on every event, so the mode follows the keys during the drag. Command wins when
  // Shift is held too.
  context->selectionMode = (drag.modifiers & LF_Modifier_COMMAND) != 0 ? kSelectSubtract
                           : (drag.modifiers & LF_Modifier_SHIFT) != 0  ? kSelectAdd
                                                                        : kSelectReplace;
  const std::shared_ptr<AnalysisUIInvalidator> invalidator = CreateUIInvalidator();
  const bool last = drag.last_time != 0;
  bool started = false;
  if (context->dragPath.empty() && !last) {
    // Widening to 64 bits before subtracting keeps distant coordinates from overflowing.
    const double dx = static_cast<double>(std::int64_t{press_x} - drag.screen_point.h);
    const double dy = static_cast<double>(std::int64_t{press_y} - drag.screen_point.v);
    // The distance is rounded to the nearest pixel: an offset of (3, 3) gives 4 and waits, while
    // (4, 3) gives 5 and starts the lasso.
    if (static_cast<std::int64_t>(std::floor(std::sqrt(dx * dx + dy * dy) + 0.5)) < kLassoStartDistance) return;
    // Hovered points lose their highlight once the path has a point, so they need repainting now.
    invalidator->Invalidate(before);
    started = true;
  }
  if (!last) {
    SetHostCursor(GetInData(), GetOutData(), LF_Cursor_LASSO);
    // Stored without the panel scale: (100, 50) at scale 2 becomes (50, 25), and DrawRubberBand
    // multiplies it back. The path begins where the threshold was passed, not at the press, and
    // the last event adds no point.
    context->dragPath.push_back({p.x / scale.first, p.y / scale.second});
  }

  const PixelRect lasso = IntRectFromFloatRect(DragPathBounds(*context, scale));
  if (lasso.width > 0 && lasso.height > 0) {
    qel::effect::InvalidateContextRect(GetInData(), GetOutData(), event->context, lasso.left, lasso.top,
                                       lasso.width, lasso.height);
  }
  // Comes after the path has grown, so the band selection covers the newest vertex.
  context->UpdateBandSelection(*this, started, p, scale, snapshot);

  if (last) {
    if (!context->dragPath.empty()) {
      // The effective selection depends on the drag state, so it has to be stored before the path
      // and band points are cleared below.
      AnalysisUIContext::SetPoints(context->GetEffectiveSelection({1.0f, 1.0f}), context->selectedPoints);
      context->OnStateReset();
    } else if (const EventObjects objects = GetEventObjects(GetInData(), GetOutData()); objects.mouse != nullptr) {
      // The pointer never left the press: a click at the pointer.
      bool toggled = false;
      SelectPointsAtPointer(*objects.mouse, 1, &toggled);
    }
    context->dragPath.clear();
    context->bandPoints.reset();
    // With the drag state cleared, this repaints the points that are highlighted from now on.
    invalidator->Invalidate(context->GetHighlightedPoints({1.0f, 1.0f}));
    drag.send_drag = 0;
  }

  const ScreenPointVector after = context->GetHighlightedPoints({1.0f, 1.0f});
  if (!ScreenPointVectorsEqual(after, before)) {
    // Both sets are repainted: the old one to remove highlights that ended, the new one to show
    // those that began.
    invalidator->Invalidate(before);
    invalidator->Invalidate(after);
  }
  event->event_out_flags |= LF_EventOut_HANDLED | LF_EventOut_UPDATE_NOW;
  GetOutData()->out_flags |= LF_OutFlag_REFRESH_UI;
}

void AnalysisEffect::AdjustCursor() {
  if (!IsOverlayActive() || GetCurrentTool() != kOverlayTool) return;
  LF_EventExtra* event = GetEvent();
  AnalysisUIContext* context = GetUIContext();
  if (event == nullptr || context == nullptr) return;
  const PointF p = PositionOf(event->u.adjust_cursor.screen_point);
  // Stale state from another time is dealt with before the hover is updated for this pointer
  // position.
  ResetContextOnTimeChange(*context, GetInData(), false);
  context->UpdateHover(*this, p);
  // Away from the target the cursor field is left as the host passed it.
  if (IsPointerNearTarget(p)) event->u.adjust_cursor.set_cursor = LF_Cursor_MOVE;
}

void AnalysisEffect::KeyDown() {
  const LF_EventExtra* event = GetEvent();
  if (event == nullptr) return;
  const std::int32_t key = event->u.key_down.keycode;
  // Both delete keys act alike, and other keys do nothing here.
  if (key == LF_Key_BACKSPACE || key == LF_Key_DELETE) DeleteSelectedTrackPoints();
}

}  // namespace qel::analysis::effect
