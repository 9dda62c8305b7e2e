// An instance with 250 frames of tracks in two slots, waiting for a solve
// that a fake reconstruction answers at once, and the polls that start,
// run and collect it.
#pragma once

#include <cstddef>
#include <vector>

#include "lumora/host/Host.h"
#include "teskcore/testing/ManualExecutor.h"
#include "tests/commands/commands_fixture.h"
#include "tests/support/fake_reconstruction.h"

namespace vistrel::testing {

class PollTest : public CommandsTest {
 protected:
  void SetUp() override {
    instance = &Apply();
    UseFootage(instance->effect->layer_id);
    GiveTracks(*instance, 250, 2);
    State(*instance)->SetSolvePending(true);
    std::vector<std::size_t> frames(250);
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = i;
    fake.Answer(support::TripodReconstruction(frames, 900.0, {0, 1}), 3);
  }
  VistrelState& S() { return *State(*instance); }
  lumora::driver::CommandResult Poll() { return driver->Idle(*instance); }
  // Polls until a solve is started, runs it and polls again to collect it.
  lumora::driver::CommandResult Solve() {
    const lumora::driver::CommandResult started = Poll();
    EXPECT_TRUE(started.Ok());
    EXPECT_EQ(started.out_flags & 0x400000, 0x400000);
    while (executor.RunOne()) {
    }
    return Poll();
  }
  std::size_t Collections() const { return const_cast<lumora::host::Host&>(host).Log().Count("LF QX Adv App Suite 1 fn8"); }

  lumora::driver::Instance* instance = nullptr;
  teskcore::testing::ManualExecutor executor;
  support::FakeReconstruction fake;
};

}  // namespace vistrel::testing
