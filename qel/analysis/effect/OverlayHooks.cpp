// The overlay hooks' analysis-effect defaults, the panel context's life and
// the event record and host tool the handlers read.
#include "lumora/LF_Constants.h"
#include "lumora/suites/EffectSuites.h"
#include "qel/analysis/effect/AnalysisEffect.h"
#include "qel/analysis/effect/AnalysisUIContext.h"
#include "qel/analysis/effect/AnalysisUIData.h"
#include "qel/analysis/effect/AnalysisUIInvalidator.h"
#include "qel/effect/SuiteScoper.h"

namespace qel::analysis::effect {

std::shared_ptr<AnalysisUIData> AnalysisEffect::CreateUIData() { return nullptr; }

std::unique_ptr<AnalysisUIContext> AnalysisEffect::CreateUIContext() { return std::make_unique<AnalysisUIContext>(); }

std::shared_ptr<AnalysisUIInvalidator> AnalysisEffect::CreateUIInvalidator() {
  return std::make_shared<AnalysisUIInvalidator>(this);
}

bool AnalysisEffect::FindHoverGroup(ScalePair, PointF, const ScreenPointVector&, ScreenPointVector&) { return false; }

void AnalysisEffect::HoverChanged(ScalePair, ScreenPointsP) {}

bool AnalysisEffect::IsPointInSelection(PointF, ScreenPointsP) { return false; }

bool AnalysisEffect::IsPointInTarget(PointF, ScreenPointsP) { return false; }

bool AnalysisEffect::IsPointerNearTarget(PointF) { return false; }

bool AnalysisEffect::DoContextMenu(void*, const teskui::ui::MouseEvent&) { return false; }

// The extra pointer's record type depends on the command, so the cast is made only for
// LF_Command_EVENT. Under every other command the caller gets null and has to test for it.
LF_EventExtra* AnalysisEffect::GetEvent() const {
  if (GetCommand() != LF_Command_EVENT) return nullptr;
  return static_cast<LF_EventExtra*>(GetExtra());
}

// Reads back the raw pointer that NewContext stored. Null comes back outside an event, for an
// event without a context, and after CloseContext has cleared the field.
AnalysisUIContext* AnalysisEffect::GetUIContext() const {
  const LF_EventExtra* event = GetEvent();
  if (event == nullptr || event->context == nullptr) return nullptr;
  return static_cast<AnalysisUIContext*>(event->context->plugin_data);
}

std::int32_t AnalysisEffect::GetCurrentTool() {
  const qel::effect::SuiteScoper<QX_PluginHelperSuite1> suite(GetInData(), QX_PLUGINHELPERSUITE1_NAME,
                                                              QX_PLUGINHELPERSUITE1_VERSION, GetOutData());
  std::int32_t tool = 0;
  // A host refusal is thrown, so a returned 0 is a tool value and not a sign of failure.
  qel::effect::ThrowIfError(suite->get_current_tool(&tool));
  return tool;
}

void AnalysisEffect::NewContext() {
  LF_EventExtra* event = GetEvent();
  if (event == nullptr || event->context == nullptr) return;
  // Made before the old context is deleted: if creation throws, plugin_data still points at a live
  // object.
  std::unique_ptr<AnalysisUIContext> context = CreateUIContext();
  // A context the host never closed is not leaked by a second new-context.
  delete static_cast<AnalysisUIContext*>(event->context->plugin_data);
  // From here the host's field is the sole owner, and the object lives until CloseContext or the
  // next NewContext deletes it.
  event->context->plugin_data = context.release();
}

void AnalysisEffect::CloseContext() {
  LF_EventExtra* event = GetEvent();
  if (event == nullptr || event->context == nullptr) return;
  delete static_cast<AnalysisUIContext*>(event->context->plugin_data);
  // With the field cleared, a repeated close deletes null, which does nothing, and GetUIContext
  // reports no context instead of a dangling one.
  event->context->plugin_data = nullptr;
}

}  // namespace qel::analysis::effect
