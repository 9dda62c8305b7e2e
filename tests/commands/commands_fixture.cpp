/*
 * Runs the effect against an in-memory host for each test and gives tests direct access to what
 * the effect keeps in its sequence handle. A test starts with Apply, which does the global set-up
 * on first use and returns the driver's instance; the other helpers take that instance. Records
 * copies the host's and the instance's current values into command records, and GiveTracks and
 * GiveHandle build on it to change the state or replace the handle. Header and State read the
 * handle afresh on each call, so a pointer from State must not be kept across a replacement of the
 * handle.
 */
#include "tests/commands/commands_fixture.h"

#include <cstring>

#include <boost/make_shared.hpp>

#include "plugin/effect/Vistrel/VistrelEffect.h"
#include "qel/analysis/src/AnalyzerServer.h"
#include "tests/support/vistrel_module.h"

namespace vistrel::testing {
CommandsTest::CommandsTest() : module(support::InProcessVistrelModule()) {
  // The driver refers to both the host and the module. They are declared before it, so they are
  // constructed first and destroyed after it.
  driver = std::make_unique<lumora::driver::Driver>(host, *module);
}

CommandsTest::~CommandsTest() {
  // Instances go before the global set-down, while the global data still exists. Each Remove
  // shortens the list, so the loop takes the front element again and holds no iterator.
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
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns a reference.
    EXPECT_TRUE(driver->GlobalSetup().Ok());
    global_set_up = true;
  }
  return driver->Apply(AddLayer(width, height));
}

// The id must belong to a layer already in the composition. The item copies that layer's size and
// lasts 250 frames, ten seconds at 25 fps.
void CommandsTest::UseFootage(std::int32_t layer_id) {
  lumora::host::Layer* layer = host.Comp().FindLayer(layer_id);
  lumora::host::FootageItem item;
  item.name = u"clip";
  item.width = layer->width;
  item.height = layer->height;
  item.frame_count = 250;
  layer->item_id = host.Comp().AddItem(item).id;
}

// The effect keeps pointers to the records and to the parameter array, so they live together in
// one heap object whose address does not change when the unique_ptr is returned. The effect is the
// last member and is therefore destroyed first.
std::unique_ptr<CommandRecords> CommandsTest::Records(lumora::driver::Instance& instance, std::uint32_t command) {
  auto r = std::make_unique<CommandRecords>();
  r->in.basic_suite = host.BasicSuite();
  r->in.effect_ref = host.RefOf(*instance.effect);
  r->in.host = host.Callbacks();
  r->in.utils = host.Utils();
  r->in.current_time = instance.current_time;
  r->in.time_step = instance.time_step;
  r->in.time_scale = instance.time_scale;
  r->in.pixel_aspect_ratio = {1, 1};
  r->in.downsample_x = r->in.downsample_y = {1, 1};
  r->in.global_data = driver->GlobalData();
  r->in.sequence_data = instance.sequence_data;
  if (const lumora::host::Layer* layer = host.Comp().FindLayer(instance.effect->layer_id)) {
    r->in.width = layer->width;
    r->in.height = layer->height;
  }
  r->out.global_data = r->in.global_data;
  r->out.sequence_data = r->in.sequence_data;
  // All parameters must be in the vector before data() is taken below, since a later push_back
  // could move the array.
  for (auto& slot : instance.effect->params) r->params.push_back(&slot.def);
  r->effect = std::make_unique<VistrelEffect>(command, &r->in, &r->out, r->params.data(), nullptr, nullptr);
  return r;
}

void CommandsTest::GiveTracks(lumora::driver::Instance& instance, std::int32_t frames, std::int32_t slots) {
  auto r = Records(instance);
  VistrelState* state = State(instance);
  state->SetRestartRequested(false);
  state->SetJobInput(qel::analysis::AnalyzerServer::GetJobInputFromLayer(&r->in, &r->out, false));
  qel::analysis::AllFeatures table;
  table.NumFeatures = slots;
  table.NumFrames = frames;
  table.features = boost::make_shared<qel::analysis::FeatureTable>(static_cast<std::size_t>(frames * slots));
  for (std::int32_t f = 0; f < frames; ++f) {
    // Rows are frames and columns are slots. With two slots, frame 3 and slot 1 land at index 3 *
    // 2 + 1 = 7 with the position (11, 23). The third field is 1 in the first row and 0 after it.
    for (std::int32_t s = 0; s < slots; ++s) {
      (*table.features)[static_cast<std::size_t>(f * slots + s)] = {10.0f + s, 20.0f + f, f == 0 ? 1 : 0, 0};
    }
  }
  state->SetFeatures(table);
  state->SetFirstAnalyzedFrame(0);
  state->SetFeatureCapacity(static_cast<std::uint64_t>(slots));
}

void CommandsTest::GiveHandle(lumora::driver::Instance& instance, const std::string& bytes) {
  if (instance.sequence_data != nullptr) {
    auto r = Records(instance);
    // The effect disposes of the old handle because the state is a separate object that the header
    // merely points to. Freeing the handle alone would leak it.
    r->effect->DisposeSequenceDataHandle(instance.sequence_data);
  }
  const LF_UtilityCallbacks* utils = host.Utils();
  instance.sequence_data = utils->new_handle(bytes.size());
  std::memcpy(utils->lock_handle(instance.sequence_data), bytes.data(), bytes.size());
  utils->unlock_handle(instance.sequence_data);
}

EffectSequenceData CommandsTest::Header(const lumora::driver::Instance& instance) {
  EffectSequenceData header{};
  const LF_UtilityCallbacks* utils = host.Utils();
  // No handle yields a zeroed header, which makes State return null. Otherwise the handle must
  // hold at least a whole header, as that many bytes are copied.
  if (instance.sequence_data == nullptr) return header;
  std::memcpy(&header, utils->lock_handle(instance.sequence_data), sizeof header);
  utils->unlock_handle(instance.sequence_data);
  return header;
}

// The pointer is borrowed: the state still belongs to the effect and ends with its handle.
VistrelState* CommandsTest::State(const lumora::driver::Instance& instance) {
  return reinterpret_cast<VistrelState*>(Header(instance).state);
}

std::uint64_t CommandsTest::HandleSize(LF_Handle handle) { return host.Utils()->get_handle_size(handle); }

}  // namespace vistrel::testing
