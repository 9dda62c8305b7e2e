/*
 * Plays the host's part for one tracker effect: the constructor adds a layer and the effect, fills
 * the input block and runs the set-up commands, and the destructor runs the closing ones. The
 * commands share `in` and `out`, and global and sequence data reach later commands only because
 * the constructor copies them across. State() then reads through that sequence handle.
 */
#include "bench/tracker_instance.h"

#include "plugin/effect/Vistrel/state/SequenceHeader.h"
#include "qel/effect/EffectEntry.h"

namespace vistrel::bench {

TrackerInstance::TrackerInstance(int32_t width, int32_t height, uint32_t time_scale, int32_t time_step,
                                 const std::u16string& display_name) {
  lumora::host::Layer layer;
  layer.name = u"Shot 1";
  layer.width = width;
  layer.height = height;
  effect = &host.AddEffect(host.Comp().AddLayer(layer).id);
  if (!display_name.empty()) effect->display_name = display_name;
  in.basic_suite = host.BasicSuite();
  in.effect_ref = host.RefOf(*effect);
  in.host = host.Callbacks();
  in.utils = host.Utils();
  in.width = width;
  in.height = height;
  in.pixel_aspect_ratio = {1, 1};
  in.time_scale = time_scale;
  in.time_step = time_step;
  Run(1);
  in.global_data = out.global_data;
  Run(4);
  Run(5);
  in.sequence_data = out.sequence_data;
}

TrackerInstance::~TrackerInstance() {
  Run(8);
  Run(3);
}

VistrelState* TrackerInstance::State() {
  const auto* header = static_cast<const EffectSequenceData*>(in.utils->lock_handle(in.sequence_data));
  auto* state = reinterpret_cast<VistrelState*>(header->state);
  in.utils->unlock_handle(in.sequence_data);
  return state;
}

LF_Err TrackerInstance::Run(uint32_t command) {
  GatherParams();
  return qel::effect::DispatchCommand<VistrelEffect>(command, &in, &out, params.data(), nullptr, nullptr);
}

VistrelEffect TrackerInstance::Effect() {
  GatherParams();
  return VistrelEffect(LF_Command_USER_CHANGED_PARAM, &in, &out, params.data(), nullptr, nullptr);
}

void TrackerInstance::GatherParams() {
  // Rebuilt before each command, since the pointers refer into effect->params and would dangle if
  // a command made that container move its elements.
  params.clear();
  for (auto& slot : effect->params) params.push_back(&slot.def);
}

}  // namespace vistrel::bench
