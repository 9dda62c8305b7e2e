/*
 * Keeps one solved shot and, if asked for, an open panel for the scene tests, and takes them down
 * again. Solve has to come first because the instance and state are read from its shot; OpenPanel
 * then creates the context that Panel, ScreenPointsOf and Select work on.
 */
#include "tests/scene/scene_fixture.h"

#include "plugin/effect/Vistrel/commands/TrackerParams.h"
#include "qel/analysis/effect/AnalysisUIData.h"
#include "teskui/testing/ScriptedUi.h"

namespace vistrel::testing {

// The scripted UI is one shared instance, so it is reset before and after each test to keep queued
// answers from leaking.
SceneTest::SceneTest() { teskui::testing::ScriptedUi::Instance().Reset(); }

SceneTest::~SceneTest() {
  // The context is closed first because Instance() reads shot_, which the next line releases.
  if (panel_open_) driver->CloseContext(Instance());
  shot_.reset();
  teskui::testing::ScriptedUi::Instance().Reset();
}

support::SolvedShot& SceneTest::Solve(const support::SceneRecipe& scene) {
  shot_ = std::make_unique<support::SolvedShot>(*driver, scene);
  return *shot_;
}

void SceneTest::OpenPanel(bool solved) {
  libraries = std::make_unique<lumora::driver::InterfaceLibraries>(host);
  libraries->Attach(*driver);
  ASSERT_TRUE(driver->NewContext(Instance()).Ok());
  // Set only once the context exists; an earlier failed assertion returns and leaves nothing to
  // close.
  panel_open_ = true;
  ASSERT_TRUE(driver->SetParam(Instance(), kShowTrackPointsParam, solved ? kShow3DSolved : kShow2DSource).Ok());
}

TrackerUIContext& SceneTest::Panel() {
  auto* context = static_cast<qel::analysis::effect::AnalysisUIContext*>(Instance().panel.record.plugin_data);
  return dynamic_cast<TrackerUIContext&>(*context);
}

std::unique_ptr<CommandRecords> SceneTest::PanelEffect(LF_EventExtra& event) {
  std::unique_ptr<CommandRecords> r = Records(Instance(), LF_Command_EVENT);
  // The effect gets the address of `event`, so the caller must keep the event alive alongside the
  // records.
  r->effect = std::make_unique<VistrelEffect>(LF_Command_EVENT, &r->in, &r->out, r->params.data(), nullptr, &event);
  return r;
}

qel::analysis::effect::ScreenPointVector SceneTest::ScreenPointsOf(const std::vector<std::uint32_t>& indices) {
  LF_EventExtra event = lumora::driver::MakePanelEvent(Instance(), LF_Event_ADJUST_CURSOR);
  const auto r = PanelEffect(event);
  const auto snapshot = Panel().GetUIData(*r->effect);
  qel::analysis::effect::ScreenPointVector found;
  if (!snapshot) return found;
  snapshot->UpdateScreenPoints(*r->effect);
  // Looping over the indices first keeps the caller's order; an index without a screen point adds
  // nothing.
  for (const std::uint32_t index : indices) {
    for (const auto& point : *snapshot->screenPoints) {
      if (point.index == index) found.push_back(point);
    }
  }
  return found;
}

void SceneTest::Select(const std::vector<std::uint32_t>& indices) {
  qel::analysis::effect::AnalysisUIContext::SetPoints(ScreenPointsOf(indices), Panel().selectedPoints);
}

}  // namespace vistrel::testing
