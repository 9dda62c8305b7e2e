// A tiny effect for driving the host: one slider rendered as grey, an
// idle-poll counter in its sequence data, "PF World Suite" acquired on
// render, a string table in its global data.
#include <cstdio>
#include <cstring>
#include <new>

#include "lumora/PF_Constants.h"
#include "lumora/PF_Records.h"
#include "lumora/suites/EffectSuites.h"

namespace {

constexpr int32_t kGreyIndex = 1;

struct SequenceData {
  uint32_t idle_polls;
  uint8_t flat;
};

PF_StringTableEntry g_entries[] = {
    {"$$$/QX/Trivial/LStr/0000=Trivial idle polls: %u", {0, 0, 0}},
    {nullptr, {-1, -1, 0}},
};
PF_StringTableDescriptor g_table = {{'F', 'X'}, 2, g_entries};

PF_Err NewSequenceHandle(PF_InData* in, PF_OutData* out, uint32_t polls, uint8_t flat) {
  const PF_Handle h = in->utils->new_handle(sizeof(SequenceData));
  if (h == nullptr) return PF_Err_OUT_OF_MEMORY;
  auto* data = static_cast<SequenceData*>(in->utils->lock_handle(h));
  if (data == nullptr) {
    in->utils->dispose_handle(h);
    return PF_Err_OUT_OF_MEMORY;
  }
  data->idle_polls = polls;
  data->flat = flat;
  in->utils->unlock_handle(h);
  out->sequence_data = h;
  return PF_Err_NONE;
}

uint32_t ReadPolls(PF_InData* in, PF_Handle h) {
  const auto* data = static_cast<const SequenceData*>(in->utils->lock_handle(h));
  const uint32_t polls = data ? data->idle_polls : 0;
  if (data) in->utils->unlock_handle(h);
  return polls;
}

PF_Err GlobalSetup(PF_InData* in, PF_OutData* out) {
  void* table = &g_table;
  if (const PF_Err e = in->inter.register_string_table(&table, 4700)) return e;
  const PF_Handle global = in->utils->new_handle(sizeof(void*));
  if (global == nullptr) {
    in->inter.release_string_table(static_cast<PF_StringTableH>(table));
    return PF_Err_OUT_OF_MEMORY;
  }
  std::memcpy(in->utils->lock_handle(global), &table, sizeof table);
  in->utils->unlock_handle(global);
  out->global_data = global;
  out->my_version = 0x10000;
  return PF_Err_NONE;
}

PF_Err GlobalSetdown(PF_InData* in, PF_OutData* out) {
  if (in->global_data == nullptr) return PF_Err_NONE;
  void* table = nullptr;
  std::memcpy(&table, in->utils->lock_handle(in->global_data), sizeof table);
  in->utils->unlock_handle(in->global_data);
  in->inter.release_string_table(static_cast<PF_StringTableH>(table));
  in->utils->dispose_handle(in->global_data);
  out->global_data = nullptr;
  return PF_Err_NONE;
}

PF_Err ParamsSetup(PF_InData* in, PF_OutData* out) {
  PF_ParamDef def;
  std::memset(&def, 0, sizeof def);
  def.uu.id = 1;
  def.param_type = PF_Param_FLOAT_SLIDER;
  in->utils->ansi_strcpy(def.name, "Grey");
  def.u.fs_d.value = 0.5;
  def.u.fs_d.dephault = 0.5f;
  def.u.fs_d.valid_max = def.u.fs_d.slider_max = 1.0f;
  def.u.fs_d.precision = 2;
  def.u.fs_d.curve_tolerance = 0.05f;
  if (const PF_Err e = in->inter.add_param(in->effect_ref, -1, &def)) return e;
  out->num_params = 2;
  return PF_Err_NONE;
}

PF_Err Idle(PF_InData* in, PF_OutData* out) {
  if (in->sequence_data == nullptr) return PF_Err_NONE;
  auto* data = static_cast<SequenceData*>(in->utils->lock_handle(in->sequence_data));
  if (data == nullptr) return PF_Err_OUT_OF_MEMORY;
  const uint32_t polls = ++data->idle_polls;
  in->utils->unlock_handle(in->sequence_data);
  void* table = nullptr;
  std::memcpy(&table, in->utils->lock_handle(in->global_data), sizeof table);
  in->utils->unlock_handle(in->global_data);
  in->utils->ansi_sprintf(out->return_msg, in->inter.get_string(static_cast<PF_StringTableH>(table), 0), polls);
  return PF_Err_NONE;
}

PF_Err Flatten(PF_InData* in, PF_OutData* out, bool keep_live) {
  if (in->sequence_data == nullptr) return PF_Err_NONE;
  const uint32_t polls = ReadPolls(in, in->sequence_data);
  if (const PF_Err e = NewSequenceHandle(in, out, polls, 1)) return e;
  if (!keep_live) in->utils->dispose_handle(in->sequence_data);
  return PF_Err_NONE;
}

PF_Err Resetup(PF_InData* in, PF_OutData* out) {
  if (in->sequence_data == nullptr) return NewSequenceHandle(in, out, 0, 0);
  const uint32_t polls = ReadPolls(in, in->sequence_data);
  if (const PF_Err e = NewSequenceHandle(in, out, polls, 0)) return e;
  in->utils->dispose_handle(in->sequence_data);
  return PF_Err_NONE;
}

PF_Err Setdown(PF_InData* in, PF_OutData* out) {
  if (in->sequence_data) in->utils->dispose_handle(in->sequence_data);
  out->sequence_data = nullptr;
  return PF_Err_NONE;
}

uint8_t GreyLevel(PF_ParamDef* params[]) {
  double v = params[kGreyIndex]->u.fs_d.value;
  v = v < 0 ? 0 : v > 1 ? 1 : v;
  return static_cast<uint8_t>(v * 255.0 + 0.5);
}

// Fills a scratch world made by the world suite with the grey and copies it
// into the output, so the host converts depth.
PF_Err PaintGrey(PF_InData* in, PF_OutData* out, uint8_t grey, PF_EffectWorld* output) {
  const void* suite = nullptr;
  if (in->pica_basicP->AcquireSuite(PF_WORLDSUITE2_NAME, PF_WORLDSUITE2_VERSION, &suite) != 0 || suite == nullptr) {
    out->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
    in->utils->ansi_sprintf(out->return_msg, "%s", "Not able to acquire QXFX Suite.");
    return PF_Err_CANNOT_ACQUIRE_SUITE;
  }
  const auto* worlds = static_cast<const PF_WorldSuite2*>(suite);
  PF_EffectWorld scratch;
  PF_Err err = worlds->new_world(in->effect_ref, output->width, output->height, 1, PF_PixelFormat_ARGB32, &scratch);
  if (err == PF_Err_NONE) {
    const PF_Pixel8 colour = {255, grey, grey, grey};
    err = in->utils->fill(in->effect_ref, &colour, nullptr, &scratch);
    if (err == PF_Err_NONE) err = in->utils->copy(in->effect_ref, &scratch, output, nullptr, nullptr);
    in->utils->dispose_world(in->effect_ref, &scratch);
  }
  in->pica_basicP->ReleaseSuite(PF_WORLDSUITE2_NAME, PF_WORLDSUITE2_VERSION);
  return err;
}

PF_Err SmartPreRender(PF_InData* in, PF_PreRenderExtra* extra) {
  PF_CheckoutResult result;
  const PF_Err e = extra->cb->checkout_layer(in->effect_ref, 0, 0, &extra->input->output_request, in->current_time,
                                             in->time_step, in->time_scale, &result);
  if (e) return e;
  extra->output->result_rect = result.result_rect;
  extra->output->max_result_rect = result.max_result_rect;
  extra->output->solid = 0;
  return PF_Err_NONE;
}

PF_Err SmartRender(PF_InData* in, PF_OutData* out, PF_ParamDef* params[], PF_SmartRenderExtra* extra) {
  PF_EffectWorld* input = nullptr;
  if (const PF_Err e = extra->cb->checkout_layer_pixels(in->effect_ref, 0, &input)) return e;
  PF_EffectWorld* output = nullptr;
  PF_Err err = extra->cb->checkout_output(in->effect_ref, &output);
  if (err == PF_Err_NONE && output == nullptr) err = PF_Err_BAD_PARAMETER;
  if (err == PF_Err_NONE) err = PaintGrey(in, out, GreyLevel(params), output);
  if (input) extra->cb->checkin_layer_pixels(in->effect_ref, 0);
  return err;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) PF_Err PluginDataEntryFunction(void* host, PF_RegisterCallback callback,
                                                                                 void*, void*) {
  return callback(host, "$$$/QX/Effect/Name/Trivial=Trivial", "ZNTR Trivial",
                  "$$$/Quarrim/FiltersAndEffects/Category/Test=Test", "EffectMainExtra", 0x65464b54, 13, 17, 9);
}

namespace {

PF_Err RunCommand(int32_t command, PF_InData* in, PF_OutData* out, PF_ParamDef* params[], PF_LayerDef* output,
                  void* extra) {
  switch (command) {
    case PF_Cmd_GLOBAL_SETUP: return GlobalSetup(in, out);
    case PF_Cmd_GLOBAL_SETDOWN: return GlobalSetdown(in, out);
    case PF_Cmd_PARAMS_SETUP: return ParamsSetup(in, out);
    case PF_Cmd_SEQUENCE_SETUP: return NewSequenceHandle(in, out, 0, 0);
    case PF_Cmd_SEQUENCE_RESETUP: return Resetup(in, out);
    case PF_Cmd_SEQUENCE_FLATTEN: return Flatten(in, out, false);
    case PF_Cmd_GET_FLATTENED_SEQUENCE_DATA: return Flatten(in, out, true);
    case PF_Cmd_SEQUENCE_SETDOWN: return Setdown(in, out);
    case PF_Cmd_IDLE_POLL: return Idle(in, out);
    case PF_Cmd_FRAME_SETUP: {
      // The output the host makes for the render: the downsampled layer.
      const auto scaled = [](int32_t size, PF_RationalScale r) {
        return r.den == 0 ? size : static_cast<int32_t>((int64_t{size} * r.num + r.den - 1) / r.den);
      };
      out->width = scaled(in->width, in->downsample_x);
      out->height = scaled(in->height, in->downsample_y);
      return PF_Err_NONE;
    }
    case PF_Cmd_RENDER:
      if (output == nullptr) return PF_Err_BAD_PARAMETER;
      return PaintGrey(in, out, GreyLevel(params), output);
    case PF_Cmd_SMART_PRE_RENDER: return SmartPreRender(in, static_cast<PF_PreRenderExtra*>(extra));
    case PF_Cmd_SMART_RENDER: return SmartRender(in, out, params, static_cast<PF_SmartRenderExtra*>(extra));
    default: return PF_Err_NONE;
  }
}

}  // namespace

// No exception reaches the host through the C entry.
extern "C" __attribute__((visibility("default"))) PF_Err EffectMainExtra(int32_t command, PF_InData* in, PF_OutData* out,
                                                                         PF_ParamDef* params[], PF_LayerDef* output,
                                                                         void* extra) noexcept {
  try {
    return RunCommand(command, in, out, params, output, extra);
  } catch (const std::bad_alloc&) {
    return PF_Err_OUT_OF_MEMORY;
  } catch (...) {
    return 1;
  }
}
