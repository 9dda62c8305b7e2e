// The test analysis effect with a display snapshot (a plain AnalysisUIData)
// and overlay hooks a test scripts and counts. The effect object lives for
// one command, so the script and the counts are process-wide; Reset() them
// in every test.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "qel/analysis/effect/AnalysisUIContext.h"
#include "qel/analysis/effect/AnalysisUIData.h"
#include "tests/support/test_analysis_effect.h"

namespace vistrel::testing {

struct SelectCall {
  std::int32_t flag = 0;
  bool with_toggled = false;
};

struct OverlayScript {
  // Answers of the hooks.
  bool overlay_active = true;
  bool hover_suspended = false;
  bool in_selection = false;
  bool in_target = false;
  bool near_target = false;
  double track_point_size = 1.0;
  bool banner_hidden = false;
  bool makes_snapshots = true;
  qel::analysis::effect::ScreenPointsP target_points;
  qel::analysis::effect::ScreenPointVector hover_group;  // what FindHoverGroup finds
  // The context menu's body; none answers false.
  std::function<bool(qel::analysis::effect::AnalysisEffect&)> context_menu;

  // What the hooks saw.
  int find_hover_group_calls = 0;
  int hover_changed_calls = 0;
  int context_menu_calls = 0;
  int state_resets = 0;
  int contexts_destroyed = 0;
  int snapshots_made = 0;
  std::vector<SelectCall> selects;
  std::vector<std::int32_t> menu_depths;  // the snapshot's menu depth at each menu

  void Reset() { *this = OverlayScript{}; }
};

OverlayScript& Overlay();

// Counts its resets and its destruction.
class CountingUIContext : public qel::analysis::effect::AnalysisUIContext {
 public:
  ~CountingUIContext() override { ++Overlay().contexts_destroyed; }
  void OnStateReset() override { ++Overlay().state_resets; }
};

class OverlayTestEffect : public TestAnalysisEffect {
 public:
  using TestAnalysisEffect::TestAnalysisEffect;

  std::shared_ptr<qel::analysis::effect::AnalysisUIData> CreateUIData() override;
  std::unique_ptr<qel::analysis::effect::AnalysisUIContext> CreateUIContext() override {
    return std::make_unique<CountingUIContext>();
  }
  void SelectPointsAtPointer(const teskui::ui::PointerEvent& event, std::int32_t flag, bool* toggled) override;
  bool IsOverlayActive() override { return Overlay().overlay_active; }
  bool IsHoverSuspended() override { return Overlay().hover_suspended; }
  qel::analysis::effect::ScreenPointsP GetTargetPoints() override { return Overlay().target_points; }
  bool FindHoverGroup(qel::analysis::effect::ScalePair, qel::analysis::effect::PointF,
                      const qel::analysis::effect::ScreenPointVector&,
                      qel::analysis::effect::ScreenPointVector& group) override;
  void HoverChanged(qel::analysis::effect::ScalePair, qel::analysis::effect::ScreenPointsP) override {
    ++Overlay().hover_changed_calls;
  }
  bool IsPointInSelection(qel::analysis::effect::PointF, qel::analysis::effect::ScreenPointsP) override {
    return Overlay().in_selection;
  }
  bool IsPointInTarget(qel::analysis::effect::PointF, qel::analysis::effect::ScreenPointsP) override {
    return Overlay().in_target;
  }
  bool IsPointerNearTarget(qel::analysis::effect::PointF) override { return Overlay().near_target; }
  bool DoContextMenu(void* panel, const teskui::ui::MouseEvent& event) override;
  double GetTrackPointSizeFraction() override { return Overlay().track_point_size; }
  bool IsWarningBannerHidden() override { return Overlay().banner_hidden; }
};

}  // namespace vistrel::testing
