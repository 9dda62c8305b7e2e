// The tracker effect linked into the test, driven as the host drives it: one
// host, the effect's module made from the in-process entry, and layers to
// apply it to.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/Driver.h"
#include "lumora/host/Host.h"
#include "plugin/effect/Vistrel/SequenceHeader.h"
#include "plugin/effect/Vistrel/VistrelState.h"

namespace vistrel::testing {

// The module's two entries, compiled into the test.
std::unique_ptr<lumora::driver::Module> InProcessVistrelModule();

class CommandsTest : public ::testing::Test {
 protected:
  CommandsTest();
  ~CommandsTest() override;

  // A layer of that size over no footage; returns its id.
  std::int32_t AddLayer(std::int32_t width = 640, std::int32_t height = 360);
  // Global set-up once, then the effect on a new layer.
  lumora::driver::Instance& Apply(std::int32_t width = 640, std::int32_t height = 360);

  // The header and state of an instance's current handle.
  EffectSequenceData Header(const lumora::driver::Instance& instance);
  VistrelState* State(const lumora::driver::Instance& instance);
  std::uint64_t HandleSize(PF_Handle handle);

  lumora::host::Host host;
  std::unique_ptr<lumora::driver::Module> module;
  std::unique_ptr<lumora::driver::Driver> driver;
  bool global_set_up = false;
};

}  // namespace vistrel::testing
