#include "tests/commands/commands_fixture.h"

#include <cstring>

#include "plugin/effect/Vistrel/VistrelEffect.h"
#include "qel/effect/EffectEntry.h"

namespace vistrel::testing {
namespace {

PF_Err Register(void* host, PF_RegisterCallback callback, void*, void*) {
  return qel::effect::RegisterEffect(host, callback);
}

PF_Err Entry(int32_t command, PF_InData* in, PF_OutData* out, PF_ParamDef* params[], PF_LayerDef* output,
             void* extra) {
  return qel::effect::DispatchCommand<VistrelEffect>(static_cast<uint32_t>(command), in, out, params, output, extra);
}

}  // namespace

std::unique_ptr<lumora::driver::Module> InProcessVistrelModule() {
  std::string error;
  auto module = lumora::driver::Module::FromPointers(&Register, &Entry, &error);
  EXPECT_NE(module, nullptr) << error;
  return module;
}

CommandsTest::CommandsTest() : module(InProcessVistrelModule()) {
  driver = std::make_unique<lumora::driver::Driver>(host, *module);
}

CommandsTest::~CommandsTest() {
  while (!driver->Instances().empty()) {
    driver->Remove(const_cast<lumora::driver::Instance&>(driver->Instances().front()));
  }
  if (global_set_up) driver->GlobalSetdown();
}

std::int32_t CommandsTest::AddLayer(std::int32_t width, std::int32_t height) {
  lumora::host::Layer layer;
  layer.name = u"Shot 1";
  layer.source_name = u"shot_01.mov";
  layer.width = width;
  layer.height = height;
  return host.Comp().AddLayer(layer).id;
}

lumora::driver::Instance& CommandsTest::Apply(std::int32_t width, std::int32_t height) {
  if (!global_set_up) {
    EXPECT_TRUE(driver->GlobalSetup().Ok());
    global_set_up = true;
  }
  return driver->Apply(AddLayer(width, height));
}

EffectSequenceData CommandsTest::Header(const lumora::driver::Instance& instance) {
  EffectSequenceData header{};
  const PF_UtilCallbacks* utils = host.Utils();
  if (instance.sequence_data == nullptr) return header;
  std::memcpy(&header, utils->lock_handle(instance.sequence_data), sizeof header);
  utils->unlock_handle(instance.sequence_data);
  return header;
}

VistrelState* CommandsTest::State(const lumora::driver::Instance& instance) {
  return reinterpret_cast<VistrelState*>(Header(instance).state);
}

std::uint64_t CommandsTest::HandleSize(PF_Handle handle) { return host.Utils()->get_handle_size(handle); }

}  // namespace vistrel::testing
