/*
 * Implements the effect's hooks as recorders over one shared script: a hook notes its call in
 * Overlay(), then answers from it or passes on to the base class. Because the state outlives the
 * effect object, a test can set answers before a command and read counts after it.
 */
#include "tests/support/overlay_test_effect.h"

namespace vistrel::testing {

OverlayScript& Overlay() {
  static OverlayScript script;
  return script;
}

std::shared_ptr<qel::analysis::effect::AnalysisUIData> OverlayTestEffect::CreateUIData() {
  if (!Overlay().makes_snapshots) return nullptr;
  ++Overlay().snapshots_made;
  return std::make_shared<qel::analysis::effect::AnalysisUIData>(*this);
}

void OverlayTestEffect::SelectPointsAtPointer(const teskui::ui::PointerEvent& event, std::int32_t flag, bool* toggled) {
  // Recorded before the base call, and only whether toggled was given, since the pointer itself
  // may not outlive the call.
  Overlay().selects.push_back({flag, toggled != nullptr});
  TestAnalysisEffect::SelectPointsAtPointer(event, flag, toggled);
}

bool OverlayTestEffect::FindHoverGroup(qel::analysis::effect::ScalePair, qel::analysis::effect::PointF,
                                       const qel::analysis::effect::ScreenPointVector&,
                                       qel::analysis::effect::ScreenPointVector& group) {
  ++Overlay().find_hover_group_calls;
  group = Overlay().hover_group;
  return !group.empty();
}

bool OverlayTestEffect::DoContextMenu(void*, const teskui::ui::MouseEvent&) {
  ++Overlay().context_menu_calls;
  const qel::analysis::effect::AnalysisUIContext* context = GetUIContext();
  // A depth of -1 marks a menu opened with no context or no snapshot.
  Overlay().menu_depths.push_back(context != nullptr && context->uiData ? context->uiData->contextMenuDepth : -1);
  return Overlay().context_menu ? Overlay().context_menu(*this) : false;
}

}  // namespace vistrel::testing
