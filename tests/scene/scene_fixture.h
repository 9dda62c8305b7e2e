// The tracker in the simulated host with a solved synthetic shot, and the
// records of one command for calling the effect directly.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "host/InterfaceLibraries.h"
#include "plugin/effect/Vistrel/overlay/TrackerUIContext.h"
#include "qel/analysis/effect/ScreenPoint.h"
#include "tests/commands/commands_fixture.h"
#include "tests/support/solved_shot.h"

namespace vistrel::testing {

class SceneTest : public CommandsTest {
 protected:
  SceneTest();
  ~SceneTest() override;

  // Solves `scene` on a new layer (once per test) and leaves the host at row 0.
  support::SolvedShot& Solve(const support::SceneRecipe& scene = support::SolvedShotScene());
  support::SolvedShot& Shot() { return *shot_; }
  lumora::driver::Instance& Instance() { return shot_->Instance(); }
  VistrelState& S() { return shot_->State(); }
  // The records of a command for the shot's instance, the effect around them.
  std::unique_ptr<CommandRecords> Effect(std::uint32_t command = 13) { return Records(Instance(), command); }

  // The composition panel: the interface libraries attached, the tracker's
  // context made and "Show Track Points" at "3D Solved" (or 2D Source).
  void OpenPanel(bool solved = true);
  TrackerUIContext& Panel();
  // The records of a panel event (command 15) around `event`.
  std::unique_ptr<CommandRecords> PanelEffect(LF_EventExtra& event);
  // The current snapshot's points of the solved points `indices`, in that
  // order, at the unit scale.
  qel::analysis::effect::ScreenPointVector ScreenPointsOf(const std::vector<std::uint32_t>& indices);
  // Stores them as the panel's selection.
  void Select(const std::vector<std::uint32_t>& indices);

  std::unique_ptr<lumora::driver::InterfaceLibraries> libraries;

 private:
  std::unique_ptr<support::SolvedShot> shot_;
  bool panel_open_ = false;
};

}  // namespace vistrel::testing
