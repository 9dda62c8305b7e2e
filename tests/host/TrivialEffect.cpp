// A tiny effect for driving the host: one slider rendered as grey, an
// idle-poll counter in its sequence data, "LF World Suite" acquired on
// render, a string table in its global data.
#include <cstdio>
#include <cstring>
#include <new>

#include "lumora/LF_Constants.h"
#include "lumora/LF_Records.h"
#include "lumora/suites/EffectSuites.h"

namespace {

// Answers the host's commands through one exported C entry: RunCommand passes a command code to a
// small function, and results go back through LF_OutData or the command's extra record. State
// between calls lives in two host handles. The global one holds the string table pointer, the
// sequence one a SequenceData. Global setup has to run before the first idle poll that finds
// sequence data, since Idle reads the table pointer from the global handle. Plain and smart
// rendering both end in PaintGrey, which takes its level from the slider at this parameter index.
constexpr int32_t kGreyIndex = 1;

// Holds plain numbers and no pointers, so the live and the flattened form share one layout and
// differ in the flat mark alone.
struct SequenceData {
  uint32_t idle_polls;
  // 1 in a handle made by Flatten, 0 in one made by sequence setup or Resetup.
  uint8_t flat;
};

// Idle uses the string at index 0 as a printf format, so its one %u has to match the single
// uint32_t passed there.
LF_StringTableEntry g_entries[] = {
    {"$$$/QX/Trivial/LStr/0000=Trivial idle polls: %u", {0, 0, 0}},
    {nullptr, {-1, -1, 0}},
};
// The count of 2 takes in the closing null entry. The table is static because GlobalSetup hands
// out its address, which must stay valid after that call returns.
LF_StringTableDescriptor g_table = {{'F', 'X'}, 2, g_entries};

// Sets out->sequence_data only once the new handle is filled, so on failure the caller still has
// its old handle and can return the error without losing the count.
LF_Err NewSequenceHandle(LF_InData* in, LF_OutData* out, uint32_t polls, uint8_t flat) {
  const LF_Handle h = in->utils->new_handle(sizeof(SequenceData));
  if (h == nullptr) return LF_Err_OUT_OF_MEMORY;
  auto* data = static_cast<SequenceData*>(in->utils->lock_handle(h));
  if (data == nullptr) {
    // The handle has not been given to the host yet, so nobody else could free it.
    in->utils->dispose_handle(h);
    return LF_Err_OUT_OF_MEMORY;
  }
  data->idle_polls = polls;
  data->flat = flat;
  in->utils->unlock_handle(h);
  out->sequence_data = h;
  return LF_Err_NONE;
}

// Returns 0 when the handle can't be locked, and unlocks only what it did lock. The handle stays
// the caller's.
uint32_t ReadPolls(LF_InData* in, LF_Handle h) {
  const auto* data = static_cast<const SequenceData*>(in->utils->lock_handle(h));
  const uint32_t polls = data ? data->idle_polls : 0;
  if (data) in->utils->unlock_handle(h);
  return polls;
}

LF_Err GlobalSetup(LF_InData* in, LF_OutData* out) {
  // Passed in and out: it goes in pointing at the descriptor, and whatever it holds after the call
  // is used as the table handle from then on.
  void* table = &g_table;
  if (const LF_Err e = in->host.register_string_table(&table, 4700)) return e;
  // Room for one pointer: the handle stores the table's address, not a copy of the table.
  const LF_Handle global = in->utils->new_handle(sizeof(void*));
  if (global == nullptr) {
    // No global data will be set on this path, so GlobalSetdown would return early and never
    // release the table.
    in->host.release_string_table(static_cast<LF_StringTableH>(table));
    return LF_Err_OUT_OF_MEMORY;
  }
  std::memcpy(in->utils->lock_handle(global), &table, sizeof table);
  in->utils->unlock_handle(global);
  out->global_data = global;
  out->effect_version = 0x10000;
  return LF_Err_NONE;
}

// Undoes GlobalSetup in reverse. The table pointer has to be copied out before the handle that
// holds it is disposed.
LF_Err GlobalSetdown(LF_InData* in, LF_OutData* out) {
  if (in->global_data == nullptr) return LF_Err_NONE;
  void* table = nullptr;
  std::memcpy(&table, in->utils->lock_handle(in->global_data), sizeof table);
  in->utils->unlock_handle(in->global_data);
  in->host.release_string_table(static_cast<LF_StringTableH>(table));
  in->utils->dispose_handle(in->global_data);
  out->global_data = nullptr;
  return LF_Err_NONE;
}

LF_Err ParamsSetup(LF_InData* in, LF_OutData* out) {
  LF_ParamDef def;
  // Fields not assigned below go to the host as zero instead of stack garbage.
  std::memset(&def, 0, sizeof def);
  def.head.id = 1;
  def.param_type = LF_Param_FLOAT_SLIDER;
  in->utils->ansi_strcpy(def.name, "Grey");
  def.u.slider.value = 0.5;
  def.u.slider.default_value = 0.5f;
  def.u.slider.valid_max = def.u.slider.slider_max = 1.0f;
  def.u.slider.precision = 2;
  def.u.slider.curve_tolerance = 0.05f;
  if (const LF_Err e = in->host.add_param(in->effect_ref, -1, &def)) return e;
  // One parameter is added but two are counted: index 0 is the input layer, which SmartPreRender
  // checks out, and the slider is index 1.
  out->num_params = 2;
  return LF_Err_NONE;
}

LF_Err Idle(LF_InData* in, LF_OutData* out) {
  if (in->sequence_data == nullptr) return LF_Err_NONE;
  auto* data = static_cast<SequenceData*>(in->utils->lock_handle(in->sequence_data));
  if (data == nullptr) return LF_Err_OUT_OF_MEMORY;
  // The count goes up before it is shown, so the first poll after a fresh setup reports 1. It is
  // copied to a local because data must not be read after the unlock.
  const uint32_t polls = ++data->idle_polls;
  in->utils->unlock_handle(in->sequence_data);
  void* table = nullptr;
  std::memcpy(&table, in->utils->lock_handle(in->global_data), sizeof table);
  in->utils->unlock_handle(in->global_data);
  in->utils->ansi_sprintf(out->return_msg, in->host.get_string(static_cast<LF_StringTableH>(table), 0), polls);
  return LF_Err_NONE;
}

// Puts a flat copy in out. With keep_live the host keeps its working handle beside the copy;
// without it the copy replaces that handle, which is disposed. A count of 3 stays 3 either way.
LF_Err Flatten(LF_InData* in, LF_OutData* out, bool keep_live) {
  if (in->sequence_data == nullptr) return LF_Err_NONE;
  const uint32_t polls = ReadPolls(in, in->sequence_data);
  if (const LF_Err e = NewSequenceHandle(in, out, polls, 1)) return e;
  if (!keep_live) in->utils->dispose_handle(in->sequence_data);
  return LF_Err_NONE;
}

// Makes a live handle from whatever the host holds, or a zero count from nothing. The old handle
// goes only after the new one exists, so a failed allocation leaves the count intact.
LF_Err Resetup(LF_InData* in, LF_OutData* out) {
  if (in->sequence_data == nullptr) return NewSequenceHandle(in, out, 0, 0);
  const uint32_t polls = ReadPolls(in, in->sequence_data);
  if (const LF_Err e = NewSequenceHandle(in, out, polls, 0)) return e;
  in->utils->dispose_handle(in->sequence_data);
  return LF_Err_NONE;
}

LF_Err Setdown(LF_InData* in, LF_OutData* out) {
  if (in->sequence_data) in->utils->dispose_handle(in->sequence_data);
  out->sequence_data = nullptr;
  return LF_Err_NONE;
}

// Clamps to 0..1 before scaling so the cast can't leave a byte's range. Adding 0.5 rounds to
// nearest: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, cut to 255.
uint8_t GreyLevel(LF_ParamDef* params[]) {
  double v = params[kGreyIndex]->u.slider.value;
  v = v < 0 ? 0 : v > 1 ? 1 : v;
  return static_cast<uint8_t>(v * 255.0 + 0.5);
}

// Fills a scratch world made by the world suite with the grey and copies it
// into the output, so the host converts depth.
LF_Err PaintGrey(LF_InData* in, LF_OutData* out, uint8_t grey, LF_World* output) {
  const void* suite = nullptr;
  // A success code with a null suite counts as a failure too. The flag asks the host to show the
  // message written below it.
  if (in->basic_suite->AcquireSuite(LF_WORLDSUITE2_NAME, LF_WORLDSUITE2_VERSION, &suite) != 0 || suite == nullptr) {
    out->out_flags |= LF_OutFlag_DISPLAY_ERROR_MESSAGE;
    in->utils->ansi_sprintf(out->return_msg, "%s", "Not able to acquire QXFX Suite.");
    return LF_Err_CANNOT_ACQUIRE_SUITE;
  }
  const auto* worlds = static_cast<const LF_WorldSuite2*>(suite);
  LF_World scratch;
  LF_Err err = worlds->new_world(in->effect_ref, output->width, output->height, 1, LF_PixelFormat_ARGB32, &scratch);
  if (err == LF_Err_NONE) {
    // Alpha comes first, so the grey is fully opaque.
    const LF_Pixel8 colour = {255, grey, grey, grey};
    err = in->utils->fill(in->effect_ref, &colour, nullptr, &scratch);
    if (err == LF_Err_NONE) err = in->utils->copy(in->effect_ref, &scratch, output, nullptr, nullptr);
    // Runs whether or not the fill and the copy worked; it is skipped only when new_world failed
    // and there is no scratch world.
    in->utils->dispose_world(in->effect_ref, &scratch);
  }
  in->basic_suite->ReleaseSuite(LF_WORLDSUITE2_NAME, LF_WORLDSUITE2_VERSION);
  return err;
}

// Checks out the input layer under number 0, which SmartRender uses again to get and return the
// pixels, and passes the layer's rectangles on as the effect's own.
LF_Err SmartPreRender(LF_InData* in, LF_PreRenderExtra* extra) {
  LF_CheckoutResult result;
  const LF_Err e = extra->callbacks->checkout_layer(in->effect_ref, 0, 0, &extra->input->output_request, in->current_time,
                                             in->time_step, in->time_scale, &result);
  if (e) return e;
  extra->output->result_rect = result.result_rect;
  extra->output->max_result_rect = result.max_result_rect;
  extra->output->solid = 0;
  return LF_Err_NONE;
}

LF_Err SmartRender(LF_InData* in, LF_OutData* out, LF_ParamDef* params[], LF_SmartRenderExtra* extra) {
  LF_World* input = nullptr;
  if (const LF_Err e = extra->callbacks->checkout_layer_pixels(in->effect_ref, 0, &input)) return e;
  LF_World* output = nullptr;
  LF_Err err = extra->callbacks->checkout_output(in->effect_ref, &output);
  // A success code without an output world would otherwise lead PaintGrey to a null pointer.
  if (err == LF_Err_NONE && output == nullptr) err = LF_Err_BAD_PARAMETER;
  if (err == LF_Err_NONE) err = PaintGrey(in, out, GreyLevel(params), output);
  // Reached after an output or paint error as well, so input pixels that were checked out are
  // given back.
  if (input) extra->callbacks->checkin_layer_pixels(in->effect_ref, 0);
  return err;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) LF_Err PluginDataEntryFunction(void* host, LF_RegisterCallback callback,
                                                                                 void*, void*) {
  // The entry point is given by name, so this string has to match the exported function below.
  return callback(host, "$$$/QX/Effect/Name/Trivial=Trivial", "ZNTR Trivial",
                  "$$$/Quarrim/FiltersAndEffects/Category/Test=Test", "EffectMainExtra", 0x65464b54, 13, 17, 9);
}

namespace {

LF_Err RunCommand(int32_t command, LF_InData* in, LF_OutData* out, LF_ParamDef* params[], LF_LayerWorld* output,
                  void* extra) {
  switch (command) {
    case LF_Command_GLOBAL_SETUP: return GlobalSetup(in, out);
    case LF_Command_GLOBAL_SETDOWN: return GlobalSetdown(in, out);
    case LF_Command_PARAMS_SETUP: return ParamsSetup(in, out);
    case LF_Command_SEQUENCE_SETUP: return NewSequenceHandle(in, out, 0, 0);
    case LF_Command_SEQUENCE_RESETUP: return Resetup(in, out);
    case LF_Command_SEQUENCE_FLATTEN: return Flatten(in, out, false);
    case LF_Command_GET_FLATTENED_SEQUENCE_DATA: return Flatten(in, out, true);
    case LF_Command_SEQUENCE_SETDOWN: return Setdown(in, out);
    case LF_Command_IDLE_POLL: return Idle(in, out);
    case LF_Command_FRAME_SETUP: {
      // The output the host makes for the render: the downsampled layer.
      const auto scaled = [](int32_t size, LF_RationalScale r) {
        // Rounds up, so a partly covered pixel still counts: 1001 at 1/2 is (1001 + 2 - 1) / 2 =
        // 501. The 64-bit product can't overflow, and a zero denominator leaves the size alone.
        return r.den == 0 ? size : static_cast<int32_t>((int64_t{size} * r.num + r.den - 1) / r.den);
      };
      out->width = scaled(in->width, in->downsample_x);
      out->height = scaled(in->height, in->downsample_y);
      return LF_Err_NONE;
    }
    case LF_Command_RENDER:
      if (output == nullptr) return LF_Err_BAD_PARAMETER;
      return PaintGrey(in, out, GreyLevel(params), output);
    case LF_Command_SMART_PRE_RENDER: return SmartPreRender(in, static_cast<LF_PreRenderExtra*>(extra));
    case LF_Command_SMART_RENDER: return SmartRender(in, out, params, static_cast<LF_SmartRenderExtra*>(extra));
    // Commands the effect has no use for succeed quietly.
    default: return LF_Err_NONE;
  }
}

}  // namespace

// No exception reaches the host through the C entry.
extern "C" __attribute__((visibility("default"))) LF_Err EffectMainExtra(int32_t command, LF_InData* in, LF_OutData* out,
                                                                         LF_ParamDef* params[], LF_LayerWorld* output,
                                                                         void* extra) noexcept {
  try {
    return RunCommand(command, in, out, params, output, extra);
  } catch (const std::bad_alloc&) {
    return LF_Err_OUT_OF_MEMORY;
  } catch (...) {
    // The function is noexcept, so an exception that got past here would end the host process. Any
    // other exception becomes a plain nonzero error.
    return 1;
  }
}
