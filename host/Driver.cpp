#include "host/Driver.h"

#include <cstring>
#include <optional>

#include "lumora/PF_Constants.h"
#include "teskcore/testing/StandInWork.h"
#include "teskcore/threads/MainThread.h"

namespace lumora::driver {

using host::Rational;

namespace {

std::string MessageOf(const PF_OutData& out) {
  const void* nul = std::memchr(out.return_msg, 0, sizeof out.return_msg);
  return std::string(out.return_msg, nul ? static_cast<const char*>(nul) - out.return_msg : sizeof out.return_msg);
}

// The value part of a parameter that a command may change.
void CopyValue(const PF_ParamDef& from, PF_ParamDef& to) {
  switch (to.param_type) {
    case PF_Param_FLOAT_SLIDER: to.u.fs_d.value = from.u.fs_d.value; break;
    case PF_Param_POPUP: to.u.pd.value = from.u.pd.value; break;
    case PF_Param_CHECKBOX: to.u.bd.value = from.u.bd.value; break;
    case PF_Param_BUTTON: to.u.button_d.value = from.u.button_d.value; break;
    case PF_Param_ARBITRARY_DATA: to.u.arb_d.value = from.u.arb_d.value; break;
    default: break;
  }
}

}  // namespace

bool ParamHasValue(int32_t type) {
  return type == PF_Param_FLOAT_SLIDER || type == PF_Param_POPUP || type == PF_Param_CHECKBOX;
}

double ParamValue(const PF_ParamDef& def) {
  switch (def.param_type) {
    case PF_Param_FLOAT_SLIDER: return def.u.fs_d.value;
    case PF_Param_POPUP: return def.u.pd.value;
    case PF_Param_CHECKBOX: return def.u.bd.value;
    default: return 0.0;
  }
}

void SetParamValue(PF_ParamDef& def, double value) {
  switch (def.param_type) {
    case PF_Param_FLOAT_SLIDER: def.u.fs_d.value = value; break;
    case PF_Param_POPUP: def.u.pd.value = static_cast<int32_t>(value); break;
    case PF_Param_CHECKBOX: def.u.bd.value = value != 0 ? 1 : 0; break;
    default: break;
  }
}

Driver::Driver(host::Host& host, const Module& module)
    : host_(host), module_(module), main_thread_(std::this_thread::get_id()) {
  teskcore::threads::SetMainThread();
  global_.effect = &host_.AddEffect(0);
}

Driver::~Driver() = default;

PF_InData Driver::MakeInData(const Instance& instance) const {
  PF_InData in{};
  in.pica_basicP = host_.BasicSuite();
  in.effect_ref = host_.RefOf(*instance.effect);
  in.inter = host_.Interact();
  in.utils = host_.Utils();
  in.current_time = instance.current_time;
  in.time_step = instance.time_step;
  in.time_scale = instance.time_scale;
  in.pixel_aspect_ratio = instance.pixel_aspect;
  in.downsample_x = {1, static_cast<uint32_t>(instance.downsample)};
  in.downsample_y = {1, static_cast<uint32_t>(instance.downsample)};
  in.global_data = global_data_;
  in.sequence_data = instance.sequence_data;
  if (const host::Layer* layer = const_cast<host::Host&>(host_).Comp().FindLayer(instance.effect->layer_id)) {
    in.width = layer->width;
    in.height = layer->height;
    in.total_time = static_cast<int32_t>(
        boost::rational_cast<int64_t>(layer->duration * Rational(static_cast<int64_t>(instance.time_scale))));
  }
  return in;
}

CommandResult Driver::Finish(int32_t command, PF_Err error, const PF_OutData& out) {
  CommandResult r;
  r.command = command;
  r.error = error;
  r.out_flags = out.out_flags;
  r.out_flags2 = out.out_flags2;
  r.message = MessageOf(out);
  r.num_params = out.num_params;
  r.version = out.my_version;
  r.output_width = out.width;
  r.output_height = out.height;
  r.output_origin = out.origin;
  const host::CommandTrace& trace = host_.Trace();
  r.cursor = trace.cursor;
  r.redraw_rects = trace.redraw_rects;
  r.info_lines = trace.info_lines;
  r.param_updates = trace.param_updates;
  r.analysis_results_stored = trace.analysis_results_stored;
  r.new_worlds = trace.new_worlds;
  r.unbalanced = host_.EndCommand();
  if (host_.GetSettings().strict && !r.unbalanced.empty() && r.error == 0) r.error = PF_Err_UNBALANCED;
  return r;
}

CommandResult Driver::Run(Instance& instance, int32_t command, void* extra, PF_LayerDef* output, PF_LayerDef* input) {
  // Everything but the module's own call is the host's work.
  std::optional<teskcore::testing::ScopedStandInWork> host_work(std::in_place);
  host_.BeginCommand(std::to_string(command));
  PF_InData in = MakeInData(instance);
  PF_OutData out{};
  out.global_data = in.global_data;
  out.sequence_data = in.sequence_data;

  // The parameter array: copies the plug-in may change; a copy whose change
  // flag is 1 is taken back afterwards and the flag cleared.
  auto& params = instance.effect->params;
  std::vector<PF_ParamDef> copies;
  copies.reserve(params.size());
  for (const auto& p : params) {
    copies.push_back(p.def);
    copies.back().uu.change_flags = 0;
  }
  std::vector<PF_ParamDef*> array;
  for (auto& c : copies) array.push_back(&c);
  if (!copies.empty()) copies[0].u.ld = input;  // render hands the input world through parameter 0

  host_work.reset();
  const PF_Err error = module_.Entry()(command, &in, &out, array.data(), output, extra);
  host_work.emplace();

  std::vector<int32_t> changed;
  for (size_t i = 1; i < copies.size() && i < params.size(); ++i) {
    if (copies[i].uu.change_flags & PF_ChangeFlag_CHANGED_VALUE) {
      CopyValue(copies[i], params[i].def);
      changed.push_back(static_cast<int32_t>(i));
    }
  }
  if (&instance == &global_) {
    global_data_ = out.global_data;
  } else {
    instance.sequence_data = out.sequence_data;
    if (command == PF_Cmd_GLOBAL_SETUP || out.global_data != in.global_data) global_data_ = out.global_data;
  }
  CommandResult result = Finish(command, error, out);
  result.changed_params = std::move(changed);
  return result;
}

CommandResult Driver::GlobalSetup() { return Run(global_, PF_Cmd_GLOBAL_SETUP); }

CommandResult Driver::GlobalSetdown() { return Run(global_, PF_Cmd_GLOBAL_SETDOWN); }

Instance& Driver::AddInstance(int32_t layer_id) {
  instances_.emplace_back();
  Instance& instance = instances_.back();
  instance.effect = &host_.AddEffect(layer_id);
  const Rational fd = host_.Comp().frame_duration;
  instance.time_step = static_cast<int32_t>(fd.numerator());
  instance.time_scale = static_cast<uint32_t>(fd.denominator());
  return instance;
}

void Driver::FillArbitraryValues(Instance& instance, const std::map<int32_t, std::vector<uint8_t>>& flat,
                                 std::vector<CommandResult>* results) {
  for (size_t i = 1; i < instance.effect->params.size(); ++i) {
    PF_ParamDef& def = instance.effect->params[i].def;
    if (def.param_type != PF_Param_ARBITRARY_DATA || def.u.arb_d.value != nullptr) continue;
    CommandResult step;
    const auto found = flat.find(static_cast<int32_t>(i));
    if (found != flat.end()) {
      def.u.arb_d.value = ArbitraryUnflatten(instance, def.u.arb_d.id, found->second, &step);
    } else if (def.u.arb_d.dephault != nullptr) {
      def.u.arb_d.value = ArbitraryCopy(instance, def.u.arb_d.id, def.u.arb_d.dephault, &step);
    } else {
      continue;
    }
    if (results) results->push_back(step);
  }
}

Instance& Driver::Apply(int32_t layer_id, std::vector<CommandResult>* results) {
  Instance& instance = AddInstance(layer_id);
  CommandResult setup = Run(instance, PF_Cmd_PARAMS_SETUP);
  if (results) results->push_back(setup);
  FillArbitraryValues(instance, {}, results);
  CommandResult sequence = Run(instance, PF_Cmd_SEQUENCE_SETUP);
  if (results) results->push_back(sequence);
  return instance;
}

CommandResult Driver::Remove(Instance& instance) {
  CommandResult r = Run(instance, PF_Cmd_SEQUENCE_SETDOWN);
  for (size_t i = 1; i < instance.effect->params.size(); ++i) {
    PF_ParamDef& def = instance.effect->params[i].def;
    if (def.param_type != PF_Param_ARBITRARY_DATA) continue;
    if (def.u.arb_d.value) ArbitraryDispose(instance, def.u.arb_d.id, def.u.arb_d.value);
    if (def.u.arb_d.dephault) ArbitraryDispose(instance, def.u.arb_d.id, def.u.arb_d.dephault);
    def.u.arb_d.value = def.u.arb_d.dephault = nullptr;
  }
  host_.RemoveEffect(host_.RefOf(*instance.effect));
  instances_.remove_if([&](const Instance& i) { return &i == &instance; });
  return r;
}

void Driver::SetFrame(Instance& instance, int32_t frame) { instance.current_time = frame * instance.time_step; }

CommandResult Driver::SetParam(Instance& instance, int32_t index, double value) {
  auto& params = instance.effect->params;
  if (index > 0 && index < static_cast<int32_t>(params.size())) {
    SetParamValue(params[index].def, value);
  }
  PF_UserChangedParamExtra extra{index};
  return Run(instance, PF_Cmd_USER_CHANGED_PARAM, &extra);
}

CommandResult Driver::PressButton(Instance& instance, int32_t index) {
  PF_UserChangedParamExtra extra{index};
  return Run(instance, PF_Cmd_USER_CHANGED_PARAM, &extra);
}

CommandResult Driver::Idle(Instance& instance) { return Run(instance, PF_Cmd_IDLE_POLL); }

CommandResult Driver::Flatten(Instance& instance) {
  for (size_t i = 1; i < instance.effect->params.size(); ++i) {
    PF_ParamDef& def = instance.effect->params[i].def;
    if (def.param_type != PF_Param_ARBITRARY_DATA || def.u.arb_d.value == nullptr) continue;
    CommandResult step;
    instance.flat_arbitrary[static_cast<int32_t>(i)] = ArbitraryFlatten(instance, def.u.arb_d.id, def.u.arb_d.value, &step);
    if (!step.Ok()) return step;
    step = ArbitraryDispose(instance, def.u.arb_d.id, def.u.arb_d.value);
    if (!step.Ok()) return step;
    def.u.arb_d.value = nullptr;
  }
  return Run(instance, PF_Cmd_SEQUENCE_FLATTEN);
}

CommandResult Driver::Restore(Instance& instance) {
  for (const auto& [index, bytes] : instance.flat_arbitrary) {
    PF_ParamDef& def = instance.effect->params[index].def;
    CommandResult step;
    def.u.arb_d.value = ArbitraryUnflatten(instance, def.u.arb_d.id, bytes, &step);
    if (!step.Ok()) return step;
  }
  instance.flat_arbitrary.clear();
  return Run(instance, PF_Cmd_SEQUENCE_RESETUP);
}

CommandResult Driver::FlatCopy(Instance& instance, PF_Handle* flat) {
  const PF_Handle live = instance.sequence_data;
  CommandResult r = Run(instance, PF_Cmd_GET_FLATTENED_SEQUENCE_DATA);
  if (flat) *flat = instance.sequence_data != live ? instance.sequence_data : nullptr;
  instance.sequence_data = live;  // the live data stays the instance's
  return r;
}

}  // namespace lumora::driver
