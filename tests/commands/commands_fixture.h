// The tracker effect linked into the test, driven as the host drives it: one
// host, the effect's module made from the in-process entry, and layers to
// apply it to.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/Driver.h"
#include "lumora/host/Host.h"
#include "plugin/effect/Vistrel/VistrelEffect.h"
#include "plugin/effect/Vistrel/state/SequenceHeader.h"
#include "plugin/effect/Vistrel/state/VistrelState.h"

namespace vistrel::testing {

// The records of one command for an instance, made as the driver makes
// them, and the effect around them. The parameter array points at the
// host's own records.
struct CommandRecords {
  LF_InData in{};
  LF_OutData out{};
  std::vector<LF_ParamDef*> params;
  std::unique_ptr<VistrelEffect> effect;
};

class CommandsTest : public ::testing::Test {
 protected:
  CommandsTest();
  ~CommandsTest() override;

  // A layer of that size over no footage; returns its id.
  std::int32_t AddLayer(std::int32_t width = 640, std::int32_t height = 360);
  // Global set-up once, then the effect on a new layer.
  lumora::driver::Instance& Apply(std::int32_t width = 640, std::int32_t height = 360);

  // Gives the layer a moving 25 fps footage item of its size.
  void UseFootage(std::int32_t layer_id);
  std::unique_ptr<CommandRecords> Records(lumora::driver::Instance& instance, std::uint32_t command = 27);
  // A state whose tracks (`frames` rows of `slots`, one track per slot
  // through every row) cover the layer's current job input.
  void GiveTracks(lumora::driver::Instance& instance, std::int32_t frames, std::int32_t slots = 1);

  // Disposes the instance's handle (and its state) as the effect does and
  // hands the instance a host handle of `bytes` instead, as opening a
  // project does before resetup.
  void GiveHandle(lumora::driver::Instance& instance, const std::string& bytes);

  // The header and state of an instance's current handle.
  EffectSequenceData Header(const lumora::driver::Instance& instance);
  VistrelState* State(const lumora::driver::Instance& instance);
  std::uint64_t HandleSize(LF_Handle handle);

  lumora::host::Host host;
  std::unique_ptr<lumora::driver::Module> module;
  std::unique_ptr<lumora::driver::Driver> driver;
  bool global_set_up = false;
};

}  // namespace vistrel::testing
