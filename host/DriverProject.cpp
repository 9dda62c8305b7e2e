// Saving an applied effect into a project and opening it again.
#include <cstring>

#include "host/Driver.h"
#include "lumora/LF_Constants.h"

namespace lumora::driver {

CommandResult Driver::Save(Instance& instance, SavedEffect& saved) {
  // Starts from an empty record, so nothing of an earlier save survives in a reused object.
  saved = SavedEffect{};
  auto& params = instance.effect->params;
  // Starts at 1, in step with Open, which skips any saved index of 0 or less.
  for (size_t i = 1; i < params.size(); ++i) {
    const LF_ParamDef& def = params[i].def;
    if (ParamHasValue(def.param_type)) {
      saved.values.push_back({static_cast<int32_t>(i), def.param_type, ParamValue(def)});
    }
    if (def.param_type != LF_Param_ARBITRARY_DATA || def.u.arbitrary.value == nullptr) continue;
    CommandResult step;
    saved.arbitrary[static_cast<int32_t>(i)] = ArbitraryFlatten(instance, def.u.arbitrary.id, def.u.arbitrary.value, &step);
    // Stops at the first value that fails to flatten. What was gathered until then stays in saved,
    // but the sequence data has not been read yet.
    if (!step.Ok()) return step;
  }
  LF_Handle flat = nullptr;
  CommandResult r = FlatCopy(instance, &flat);
  // Tests the handle and not r, so data that arrives along with an error is still kept and its
  // handle disposed.
  if (flat != nullptr) {
    const void* bytes = host_.Utils()->lock_handle(flat);
    const uint64_t size = host_.Utils()->get_handle_size(flat);
    if (bytes != nullptr) {
      const auto* first = static_cast<const uint8_t*>(bytes);
      saved.sequence_data.assign(first, first + size);
      host_.Utils()->unlock_handle(flat);
    }
    host_.Utils()->dispose_handle(flat);
  }
  return r;
}

// The order matters: parameter setup comes before the values, which need the parameter list, and
// the sequence handle is in place before the resetup that works on it. A failed command does not
// stop the later ones; outcomes are appended to results in the order they ran.
Instance& Driver::Open(int32_t layer_id, const SavedEffect& saved, std::vector<CommandResult>* results) {
  Instance& instance = AddInstance(layer_id);
  CommandResult setup = Run(instance, LF_Command_PARAMS_SETUP);
  if (results) results->push_back(setup);
  auto& params = instance.effect->params;
  for (const auto& v : saved.values) {
    // Drops a value whose index the effect no longer has, instead of reaching outside the list.
    if (v.index <= 0 || v.index >= static_cast<int32_t>(params.size())) continue;
    LF_ParamDef& def = params[v.index].def;
    // A value of another type belongs to an earlier form of the effect.
    if (def.param_type == v.type) SetParamValue(def, v.value);
  }
  FillArbitraryValues(instance, saved.arbitrary, results);
  if (!saved.sequence_data.empty()) {
    const LF_Handle handle = host_.Utils()->new_handle(saved.sequence_data.size());
    if (void* bytes = handle != nullptr ? host_.Utils()->lock_handle(handle) : nullptr) {
      std::memcpy(bytes, saved.sequence_data.data(), saved.sequence_data.size());
      host_.Utils()->unlock_handle(handle);
    }
    // The handle passes to the instance here, so this method does not dispose it.
    instance.sequence_data = handle;
  }
  CommandResult resetup = Run(instance, LF_Command_SEQUENCE_RESETUP);
  if (results) results->push_back(resetup);
  // The effect's controls are shown as the project left them.
  CommandResult controls = Run(instance, LF_Command_UPDATE_PARAMS_UI);
  if (results) results->push_back(controls);
  return instance;
}

}  // namespace lumora::driver
