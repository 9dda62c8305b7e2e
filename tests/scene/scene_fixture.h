// The tracker in the simulated host with a solved synthetic shot, and the
// records of one command for calling the effect directly.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "tests/commands/commands_fixture.h"
#include "tests/support/solved_shot.h"

namespace vistrel::testing {

class SceneTest : public CommandsTest {
 protected:
  SceneTest();
  ~SceneTest() override;

  // Solves `scene` on a new layer (once per test) and leaves the host at row 0.
  support::SolvedShot& Solve(const support::SceneSpec& scene = support::SolvedShotScene());
  support::SolvedShot& Shot() { return *shot_; }
  lumora::driver::Instance& Instance() { return shot_->Instance(); }
  VistrelState& S() { return shot_->State(); }
  // The records of a command for the shot's instance, the effect around them.
  std::unique_ptr<CommandRecords> Effect(std::uint32_t command = 13) { return Records(Instance(), command); }

 private:
  std::unique_ptr<support::SolvedShot> shot_;
};

}  // namespace vistrel::testing
