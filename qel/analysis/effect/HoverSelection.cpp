// Hover at the pointer, selection by a click, and the pointer leaving the
// panel.
#include <algorithm>
#include <cmath>

#include "qel/analysis/effect/AnalysisEffect.h"
#include "qel/analysis/effect/AnalysisUIContext.h"
#include "qel/analysis/effect/AnalysisUIData.h"
#include "qel/analysis/effect/AnalysisUIInvalidator.h"
#include "qel/analysis/effect/TrackPointMarker.h"
#include "qel/effect/LayerGeometry.h"

namespace qel::analysis::effect {
namespace {

constexpr float kMinHoverRadius = 5.0f;   // panel pixels
constexpr float kMaxHoverRadius = 50.0f;
constexpr unsigned char kIgnoredModKey = 0x8;

// A quarter of the marker box's width plus height at the panel scale.
float HoverRadius(const ScreenPoint& point, ScalePair scale) {
  // Example: a 24 by 16 box gives 40 * 0.25 = 10 pixels; an 8 by 8 box gives 4, which is raised to
  // 5.
  const FloatRect box = ScreenPointMarkerBox(point, scale);
  return std::clamp((box.width + box.height) * 0.25f, kMinHoverRadius, kMaxHoverRadius);
}

// Exactly one of the two toggle flags, whatever the flag of value 8 says.
bool IsToggleModifier(teskui::ui::ModKeys keys) {
  // Shift and Control held together match neither flag, so they do not toggle.
  const unsigned char bits = static_cast<unsigned char>(keys.Value() & ~kIgnoredModKey);
  return bits == teskui::ui::kModKeyShift || bits == teskui::ui::kModKeyControl;
}

ScreenPointVector Copy(const ScreenPointsP& points) { return points ? *points : ScreenPointVector{}; }

bool HasPoints(const ScreenPointsP& points) { return points && !points->empty(); }

}  // namespace

// The nearest point wins when it is within its radius; otherwise a group is looked for, but only
// while there is no selection. An unchanged hover returns before anything is redrawn, and so does
// a dismissed one.
void AnalysisUIContext::UpdateHover(AnalysisEffect& effect, PointF pointer) {
  const std::shared_ptr<AnalysisUIData> snapshot = GetUIData(effect);
  if (!snapshot || snapshot->contextMenuDepth > 0) return;
  const LF_EventExtra* event = effect.GetEvent();
  if (event == nullptr) return;
  const ScalePair scale = qel::effect::GetFrameToSourceScale(*event);
  if (effect.IsHoverSuspended()) return;
  const ScreenPointsP sorted = snapshot->GetScreenPointsByDistance(effect, scale, pointer);
  if (!HasPoints(sorted)) return;
  const ScreenPointsP target = effect.GetTargetPoints();

  const ScreenPoint& nearest = sorted->front();
  // The pointer is in panel pixels and points are in layer coordinates, so the point is scaled
  // before the distance is taken.
  const float dx = pointer.x - nearest.x * scale.first;
  const float dy = pointer.y - nearest.y * scale.second;
  const bool near = std::sqrt(dx * dx + dy * dy) <= HoverRadius(nearest, scale);
  ScreenPointVector hover;
  if (near) {
    hover.push_back(nearest);
  } else if (!HasSelectionAndNoDrag()) {
    effect.FindHoverGroup(scale, pointer, *sorted, hover);
  }

  if (HasPoints(lastHoveredPoints)) {
    // Both lists are copied and sorted by distance from the origin, so that the same points in
    // another order still match. The dismissal lasts until a different hover, even an empty one,
    // reaches the reset below.
    ScreenPointVector dismissed = *lastHoveredPoints;
    ScreenPointVector candidate = hover;
    SortScreenPointsByDistance(dismissed, {1.0f, 1.0f}, {0.0f, 0.0f});
    SortScreenPointsByDistance(candidate, {1.0f, 1.0f}, {0.0f, 0.0f});
    if (ScreenPointVectorsEqual(dismissed, candidate)) return;
  }

  const std::shared_ptr<AnalysisUIInvalidator> invalidator = effect.CreateUIInvalidator();
  if (HasPoints(hoveredPoints)) {
    if (ScreenPointVectorsEqual(hover, *hoveredPoints)) return;
    // Passes a copy because the invalidator refreshes the context first, which may reset
    // `hoveredPoints` while its points are still being read. The old area is redrawn before the
    // new hover replaces it.
    invalidator->Invalidate(Copy(hoveredPoints));
  }
  SetPoints(hover, hoveredPoints);
  lastHoveredPoints.reset();
  invalidator->Invalidate(Copy(hoveredPoints));
  if (target) effect.HoverChanged(scale, target);
}

// A click with nothing hovered clears the selection; otherwise the hover under the click decides
// the new one. Nothing happens without a context or an event.
void AnalysisEffect::SelectPointsAtPointer(const teskui::ui::PointerEvent& pointer_event, std::int32_t,
                                           bool* toggled) {
  if (toggled != nullptr) *toggled = false;
  AnalysisUIContext* context = GetUIContext();
  const LF_EventExtra* event = GetEvent();
  if (context == nullptr || event == nullptr) return;
  // Refreshes the snapshot before `before` is taken, so a reset caused by the refresh is not
  // counted as a change made by this click.
  context->GetUIData(*this);
  const ScreenPointVector before = context->GetHighlightedPoints({1.0f, 1.0f});
  const std::shared_ptr<AnalysisUIInvalidator> invalidator = CreateUIInvalidator();
  const PointF q{static_cast<float>(event->u.click.screen_point.h),
                 static_cast<float>(event->u.click.screen_point.v)};

  if (!HasPoints(context->hoveredPoints)) {
    context->selectedPoints.reset();
    context->OnStateReset();
    context->UpdateHover(*this, q);
    // A group that forms under the pointer right now stays dismissed.
    context->lastHoveredPoints = HasPoints(context->hoveredPoints) ? context->hoveredPoints : nullptr;
    context->hoveredPoints.reset();
  } else {
    context->UpdateHover(*this, q);
    const bool toggle = IsToggleModifier(pointer_event.GetModKey());
    const ScreenPointVector hover = Copy(context->hoveredPoints);
    ScreenPointVector selection = Copy(context->selectedPoints);
    if (!ScreenPointVectorsEqual(before, selection)) invalidator->Invalidate(context->GetHighlightedPoints({1.0f, 1.0f}));
    // Reports the modifier alone, so it is set even when the hover turns out to be empty or a
    // group.
    if (toggle && toggled != nullptr) *toggled = true;
    // Example with {A, B} selected: toggling B leaves {A}, toggling C gives {A, B, C}, and a plain
    // click on C gives {C}. A hovered group is not toggled: it clears an existing selection or,
    // without one, becomes the selection.
    if (hover.size() == 1 && toggle) {
      const auto found = std::find(selection.begin(), selection.end(), hover.front());
      if (found != selection.end()) {
        selection.erase(found);
      } else {
        selection.push_back(hover.front());
      }
    } else if (hover.size() == 1) {
      selection = hover;
    } else if (hover.empty() || context->HasSelectionAndNoDrag()) {
      selection.clear();
    } else {
      selection = hover;  // a hovered group is selected whole
    }
    AnalysisUIContext::SetPoints(selection, context->selectedPoints);
    context->OnStateReset();
  }

  const ScreenPointVector after = context->GetHighlightedPoints({1.0f, 1.0f});
  if (!ScreenPointVectorsEqual(after, before)) {
    // Both areas are needed: the first removes highlights that are gone, the second draws the new
    // ones.
    invalidator->Invalidate(before);
    invalidator->Invalidate(after);
  }
}

void AnalysisEffect::MouseExited() {
  AnalysisUIContext* context = GetUIContext();
  if (context == nullptr) return;
  // The hover is taken out before the redraw is requested, so the context no longer holds it by
  // then, while `taken` keeps the points alive for the call.
  const ScreenPointsP taken = std::move(context->hoveredPoints);
  context->hoveredPoints.reset();
  if (!HasPoints(taken)) return;
  CreateUIInvalidator()->Invalidate(*taken);
}

}  // namespace qel::analysis::effect
