/*
 * Plays the host's side of the exchange with an effect module. The commands here go through Run,
 * which builds the input record, lends the module copies of the parameters, takes back what it
 * changed and has Finish collect the result. Sequence data is carried in the instance and global
 * data in the driver, so a command sees what the one before it left. GlobalSetup has to precede
 * QueryDynamicFlags, which starts from the flags it reported; Apply creates an instance and Remove
 * ends it. Flatten and Restore form a pair, with the bytes waiting in the instance between them.
 */
#include "host/Driver.h"

#include "host/ParamRange.h"

#include <cstring>
#include <optional>
#include <stdexcept>

#include "lumora/LF_Constants.h"
#include "teskcore/config/ConfigError.h"
#include "teskcore/config/Localizer.h"
#include "teskcore/testing/StandInWork.h"
#include "teskcore/threads/MainThread.h"
#include "teskcore/utility/TextConversion.h"

namespace lumora::driver {

using host::Rational;

namespace {

// A message that fills the whole field has no NUL, so the search stops at the field's size and the
// full field is then taken.
std::string MessageOf(const LF_OutData& out) {
  const void* nul = std::memchr(out.return_msg, 0, sizeof out.return_msg);
  return std::string(out.return_msg, nul ? static_cast<const char*>(nul) - out.return_msg : sizeof out.return_msg);
}

// The value part of a parameter that a command may change.
void CopyValue(const LF_ParamDef& from, LF_ParamDef& to) {
  switch (to.param_type) {
    // The range comes from the host's own definition, not from the copy the module was given, so
    // limits edited in the copy do not widen what is accepted.
    case LF_Param_FLOAT_SLIDER: to.u.slider.value = WithinRange(to, from.u.slider.value); break;
    case LF_Param_POPUP: to.u.popup.value = static_cast<int32_t>(WithinRange(to, from.u.popup.value)); break;
    case LF_Param_CHECKBOX: to.u.checkbox.value = from.u.checkbox.value; break;
    case LF_Param_BUTTON: to.u.button.value = from.u.button.value; break;
    case LF_Param_ARBITRARY_DATA: to.u.arbitrary.value = from.u.arbitrary.value; break;
    default: break;
  }
}

}  // namespace

bool ParamHasValue(int32_t type) {
  return type == LF_Param_FLOAT_SLIDER || type == LF_Param_POPUP || type == LF_Param_CHECKBOX;
}

std::string ParamName(const LF_ParamDef& def) {
  const void* nul = std::memchr(def.name, 0, sizeof def.name);
  return std::string(def.name, nul ? static_cast<const char*>(nul) - def.name : sizeof def.name);
}

double ParamValue(const LF_ParamDef& def) {
  switch (def.param_type) {
    case LF_Param_FLOAT_SLIDER: return def.u.slider.value;
    case LF_Param_POPUP: return def.u.popup.value;
    case LF_Param_CHECKBOX: return def.u.checkbox.value;
    default: return 0.0;
  }
}

// The value is brought into range before it is converted. For a popup the fraction is then cut
// off, so 2.9 becomes 2; for a checkbox any value other than 0 becomes 1.
void SetParamValue(LF_ParamDef& def, double value) {
  value = WithinRange(def, value);
  switch (def.param_type) {
    case LF_Param_FLOAT_SLIDER: def.u.slider.value = value; break;
    case LF_Param_POPUP: def.u.popup.value = static_cast<int32_t>(value); break;
    case LF_Param_CHECKBOX: def.u.checkbox.value = value != 0 ? 1 : 0; break;
    default: break;
  }
}

// The listener holds a pointer to this driver, which is one reason the class cannot be copied. It
// may be called from any thread, so it only queues the text under the mutex; Finish later attaches
// it to a command's result.
Driver::Driver(host::Host& host, const Module& module)
    : host_(host), module_(module), main_thread_(std::this_thread::get_id()) {
  teskcore::threads::SetMainThread();
  global_.effect = &host_.AddEffect(0);
  report_listener_ = teskcore::config::AddErrorListener([this](const teskcore::config::ConfigErrorRecord& record) {
    if (!record.show_to_user) return;
    const std::lock_guard lock(reports_mutex_);
    pending_reports_.push_back(teskcore::utility::UTF16to8(record.message));
  });
}

// Without this the core library would go on calling a listener whose driver is gone.
Driver::~Driver() { teskcore::config::RemoveErrorListener(report_listener_); }

// Built anew for each command from the instance's present state. If the effect's layer is not
// found, width, height and total time stay 0.
LF_InData Driver::MakeInData(const Instance& instance) const {
  LF_InData in{};
  in.basic_suite = host_.BasicSuite();
  in.effect_ref = host_.RefOf(*instance.effect);
  in.host = host_.Callbacks();
  in.utils = host_.Utils();
  in.current_time = instance.current_time;
  in.time_step = instance.time_step;
  in.time_scale = instance.time_scale;
  in.pixel_aspect_ratio = instance.pixel_aspect;
  // A downsample of 2 is passed as 1/2, the same on both axes.
  in.downsample_x = {1, static_cast<uint32_t>(instance.downsample)};
  in.downsample_y = {1, static_cast<uint32_t>(instance.downsample)};
  in.global_data = global_data_;
  in.sequence_data = instance.sequence_data;
  if (const host::Layer* layer = const_cast<host::Host&>(host_).Comp().FindLayer(instance.effect->layer_id)) {
    in.width = layer->width;
    in.height = layer->height;
    // Layer duration in time-scale units, with any fraction dropped: 10 s at scale 25 gives 250,
    // and 5/2 s gives 62, not 62.5.
    in.total_time = static_cast<int32_t>(
        boost::rational_cast<int64_t>(layer->duration * Rational(static_cast<int64_t>(instance.time_scale))));
  }
  return in;
}

// Copies the host's trace into the result while the command is still open, then ends the command.
CommandResult Driver::Finish(int32_t command, LF_Err error, const LF_OutData& out) {
  CommandResult r;
  r.command = command;
  r.error = error;
  r.out_flags = out.out_flags;
  r.out_flags2 = out.out_flags2;
  r.message = MessageOf(out);
  r.num_params = out.num_params;
  r.version = out.effect_version;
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
  {
    const std::lock_guard lock(reports_mutex_);
    // Reports queued since the last command are all marked by this command's own error, including
    // those a background thread made between commands.
    for (auto& text : pending_reports_) r.reports.push_back({error != 0, std::move(text)});
    pending_reports_.clear();
  }
  r.unbalanced = host_.EndCommand();
  // Strict mode turns leftover resources into an error only when the module reported none, so its
  // own error is kept. The reports above were marked before this and stay warnings.
  if (host_.GetSettings().strict && !r.unbalanced.empty() && r.error == 0) r.error = LF_Err_UNBALANCED;
  return r;
}

// Order matters: open the command, build the records, call the module, take back changed
// parameters and data handles, then Finish. The handles are stored even when the module returns an
// error.
CommandResult Driver::Run(Instance& instance, int32_t command, void* extra, LF_LayerWorld* output, LF_LayerWorld* input) {
  // Everything but the module's own call is the host's work.
  std::optional<teskcore::testing::ScopedStandInWork> host_work(std::in_place);
  // Paired with the EndCommand in Finish, so a return added between the two would leave the
  // command open.
  host_.BeginCommand(std::to_string(command));
  LF_InData in = MakeInData(instance);
  LF_OutData out{};
  // The output record starts with the current handles, so a module that leaves these fields alone
  // keeps its data instead of losing it to null.
  out.global_data = in.global_data;
  out.sequence_data = in.sequence_data;
  // The dynamic-flags query changes the flags the module reported.
  if (command == LF_Command_QUERY_DYNAMIC_FLAGS) {
    out.out_flags = reported_flags_;
    out.out_flags2 = reported_flags2_;
  }

  // The parameter array: copies the plug-in may change; a copy whose change
  // flag is 1 is taken back afterwards and the flag cleared.
  auto& params = instance.effect->params;
  std::vector<LF_ParamDef> copies;
  copies.reserve(params.size());
  for (const auto& p : params) {
    copies.push_back(p.def);
    copies.back().head.change_flags = 0;
  }
  std::vector<LF_ParamDef*> array;
  // Pointers are taken only once all copies are in place; adding to the vector later could move
  // them and leave the array dangling.
  for (auto& c : copies) array.push_back(&c);
  if (!copies.empty()) copies[0].u.layer = input;  // render hands the input world through parameter 0

  host_work.reset();
  const LF_Err error = module_.Entry()(command, &in, &out, array.data(), output, extra);
  host_work.emplace();

  std::vector<int32_t> changed;
  // The module may add parameters during the call, and params refers to the live list, so both
  // sizes bound the loop. Index 0 is left out because it carries the input layer, not a value.
  for (size_t i = 1; i < copies.size() && i < params.size(); ++i) {
    if (copies[i].head.change_flags & LF_ChangeFlag_CHANGED_VALUE) {
      CopyValue(copies[i], params[i].def);
      changed.push_back(static_cast<int32_t>(i));
    }
  }
  // Module-wide commands store the global handle as returned, null included. An instance's command
  // stores its sequence handle, and replaces the global one only at global set-up or when the
  // module changed it.
  if (&instance == &global_) {
    global_data_ = out.global_data;
  } else {
    instance.sequence_data = out.sequence_data;
    if (command == LF_Command_GLOBAL_SETUP || out.global_data != in.global_data) global_data_ = out.global_data;
  }
  CommandResult result = Finish(command, error, out);
  result.changed_params = std::move(changed);
  return result;
}

CommandResult Driver::GlobalSetup() {
  CommandResult r = Run(global_, LF_Command_GLOBAL_SETUP);
  reported_flags_ = r.out_flags;
  reported_flags2_ = r.out_flags2;
  return r;
}

CommandResult Driver::GlobalSetdown() { return Run(global_, LF_Command_GLOBAL_SETDOWN); }

CommandResult Driver::About() { return Run(global_, LF_Command_ABOUT); }

// Instances live in a list, so the reference returned here stays valid while others are added or
// removed.
Instance& Driver::AddInstance(int32_t layer_id) {
  instances_.emplace_back();
  Instance& instance = instances_.back();
  instance.effect = &host_.AddEffect(layer_id);
  // Applied, the effect goes by its own name, as the messages that name it show.
  const std::u16string name = teskcore::config::Localizer::Get(module_.GetRegistration().name_key);
  if (!name.empty()) instance.effect->display_name = name;
  const Rational fd = host_.Comp().frame_duration;
  // Time is counted so that one frame is one step: 1/25 s gives step 1 at scale 25, and 1001/30000
  // s gives step 1001 at scale 30000.
  instance.time_step = static_cast<int32_t>(fd.numerator());
  instance.time_scale = static_cast<uint32_t>(fd.denominator());
  return instance;
}

// Parameters that already have a value are passed over, as are those with neither saved bytes nor
// a default. Each conversion's result is added to the list when one is given.
void Driver::FillArbitraryValues(Instance& instance, const std::map<int32_t, std::vector<uint8_t>>& flat,
                                 std::vector<CommandResult>* results) {
  for (size_t i = 1; i < instance.effect->params.size(); ++i) {
    LF_ParamDef& def = instance.effect->params[i].def;
    if (def.param_type != LF_Param_ARBITRARY_DATA || def.u.arbitrary.value != nullptr) continue;
    CommandResult step;
    const auto found = flat.find(static_cast<int32_t>(i));
    if (found != flat.end()) {
      def.u.arbitrary.value = ArbitraryUnflatten(instance, def.u.arbitrary.id, found->second, &step);
    } else if (def.u.arbitrary.default_value != nullptr) {
      def.u.arbitrary.value = ArbitraryCopy(instance, def.u.arbitrary.id, def.u.arbitrary.default_value, &step);
    } else {
      continue;
    }
    if (results) results->push_back(step);
  }
}

// A failing step does not stop the later ones, so a caller that needs to know must pass a list and
// check it. The list holds parameter set-up, then the arbitrary values, then sequence set-up.
Instance& Driver::Apply(int32_t layer_id, std::vector<CommandResult>* results) {
  Instance& instance = AddInstance(layer_id);
  CommandResult setup = Run(instance, LF_Command_PARAMS_SETUP);
  if (results) results->push_back(setup);
  FillArbitraryValues(instance, {}, results);
  CommandResult sequence = Run(instance, LF_Command_SEQUENCE_SETUP);
  if (results) results->push_back(sequence);
  return instance;
}

// Sequence setdown runs first, while the effect's arbitrary values still exist. The result
// returned is the setdown's; the disposals' results are not passed on.
CommandResult Driver::Remove(Instance& instance) {
  CommandResult r = Run(instance, LF_Command_SEQUENCE_SETDOWN);
  for (size_t i = 1; i < instance.effect->params.size(); ++i) {
    LF_ParamDef& def = instance.effect->params[i].def;
    if (def.param_type != LF_Param_ARBITRARY_DATA) continue;
    if (def.u.arbitrary.value) ArbitraryDispose(instance, def.u.arbitrary.id, def.u.arbitrary.value);
    // The default is a handle of its own, since the value was made as a copy of it or from bytes,
    // so both are disposed.
    if (def.u.arbitrary.default_value) ArbitraryDispose(instance, def.u.arbitrary.id, def.u.arbitrary.default_value);
    def.u.arbitrary.value = def.u.arbitrary.default_value = nullptr;
  }
  // The host's effect goes before the instance, whose pointer is needed to find it. After the next
  // line the caller's reference is no longer valid.
  host_.RemoveEffect(host_.RefOf(*instance.effect));
  instances_.remove_if([&](const Instance& i) { return &i == &instance; });
  return r;
}

// With a step of 1001, frame 10 becomes time 10010. No command is sent; the next one carries the
// new time.
void Driver::SetFrame(Instance& instance, int32_t frame) { instance.current_time = frame * instance.time_step; }

// A value out of range throws before anything is written or sent. An index of 0 or past the end
// writes nothing, yet the command still goes out with that index.
CommandResult Driver::SetParam(Instance& instance, int32_t index, double value) {
  auto& params = instance.effect->params;
  if (index > 0 && index < static_cast<int32_t>(params.size())) {
    // A host's controls take no value outside the parameter's range.
    if (const std::string why = OutsideRange(params[index].def, value); !why.empty()) throw std::out_of_range(why);
    SetParamValue(params[index].def, value);
  }
  LF_UserChangedParamExtra extra{index};
  return Run(instance, LF_Command_USER_CHANGED_PARAM, &extra);
}

CommandResult Driver::PressButton(Instance& instance, int32_t index) {
  LF_UserChangedParamExtra extra{index};
  return Run(instance, LF_Command_USER_CHANGED_PARAM, &extra);
}

CommandResult Driver::Idle(Instance& instance) { return Run(instance, LF_Command_IDLE_POLL); }

CommandResult Driver::DoDialog(Instance& instance) { return Run(instance, LF_Command_DO_DIALOG); }

CommandResult Driver::QueryDynamicFlags(Instance& instance) { return Run(instance, LF_Command_QUERY_DYNAMIC_FLAGS); }

// Stops at the first failure and returns that step's result, so sequence flatten runs only when
// every arbitrary value was flattened and disposed.
CommandResult Driver::Flatten(Instance& instance) {
  for (size_t i = 1; i < instance.effect->params.size(); ++i) {
    LF_ParamDef& def = instance.effect->params[i].def;
    if (def.param_type != LF_Param_ARBITRARY_DATA || def.u.arbitrary.value == nullptr) continue;
    CommandResult step;
    instance.flat_arbitrary[static_cast<int32_t>(i)] = ArbitraryFlatten(instance, def.u.arbitrary.id, def.u.arbitrary.value, &step);
    if (!step.Ok()) return step;
    step = ArbitraryDispose(instance, def.u.arbitrary.id, def.u.arbitrary.value);
    if (!step.Ok()) return step;
    // Null marks the value as gone, so a repeated Flatten skips it and keeps the bytes already
    // stored.
    def.u.arbitrary.value = nullptr;
  }
  return Run(instance, LF_Command_SEQUENCE_FLATTEN);
}

CommandResult Driver::Restore(Instance& instance) {
  for (const auto& [index, bytes] : instance.flat_arbitrary) {
    LF_ParamDef& def = instance.effect->params[index].def;
    CommandResult step;
    def.u.arbitrary.value = ArbitraryUnflatten(instance, def.u.arbitrary.id, bytes, &step);
    if (!step.Ok()) return step;
  }
  // Cleared only after every value was rebuilt; a failure above returns earlier and keeps the
  // bytes.
  instance.flat_arbitrary.clear();
  return Run(instance, LF_Command_SEQUENCE_RESETUP);
}

CommandResult Driver::FlatCopy(Instance& instance, LF_Handle* flat) {
  const LF_Handle live = instance.sequence_data;
  CommandResult r = Run(instance, LF_Command_GET_FLATTENED_SEQUENCE_DATA);
  // Run has stored whatever handle the module returned in the instance. If it equals the live one
  // no flattened copy was made, and the caller gets null.
  if (flat) *flat = instance.sequence_data != live ? instance.sequence_data : nullptr;
  instance.sequence_data = live;  // the live data stays the instance's
  return r;
}

}  // namespace lumora::driver
