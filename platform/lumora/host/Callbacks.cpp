// The utility callback table and the input record's interaction callbacks.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "lumora/PF_Constants.h"
#include "lumora/host/SuiteTables.h"
#include "teskcore/testing/StandInWork.h"

namespace lumora::host {
namespace {

constexpr size_t kReturnMessageBytes = 256;

std::string Key(const void* p) { return std::to_string(reinterpret_cast<uintptr_t>(p)); }

Host& H() { return Host::Current(); }

PF_Handle NewHandle(uint64_t size) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (H().Enter("new_handle " + std::to_string(size))) return nullptr;
  const PF_Handle h = H().Handles().New(size);
  H().GetLedger().Open(LedgerKind::kHandle, Key(h), "of " + std::to_string(size) + " bytes");
  return h;
}

void* LockHandle(PF_Handle h) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (H().Enter("callback lock_handle")) return nullptr;
  void* data = H().Handles().Lock(h);
  if (data == nullptr) {
    H().GetLedger().Flag("lock of an unknown handle");
    return nullptr;
  }
  H().GetLedger().Open(LedgerKind::kLock, Key(h), "of a handle of " + std::to_string(H().Handles().Size(h)) + " bytes");
  return data;
}

void UnlockHandle(PF_Handle h) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  H().Enter("callback unlock_handle");
  if (!H().Handles().Unlock(h)) {
    H().GetLedger().Flag("unlock of a handle that is not locked");
    return;
  }
  H().GetLedger().Close(LedgerKind::kLock, Key(h));
}

void DisposeHandle(PF_Handle h) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  H().Enter("callback dispose_handle");
  if (h == nullptr) return;
  const int locks = H().Handles().Dispose(h);
  if (locks < 0) {
    H().GetLedger().Flag("dispose of an unknown handle");
    return;
  }
  for (int i = 0; i < locks; ++i) H().GetLedger().Close(LedgerKind::kLock, Key(h));
  H().GetLedger().Close(LedgerKind::kHandle, Key(h));
}

uint64_t GetHandleSize(PF_Handle h) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  H().Enter("callback get_handle_size");
  return H().Handles().Size(h);
}

int32_t AnsiSprintf(char* buffer, const char* format, ...) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (H().Enter("callback sprintf")) return -1;
  if (buffer == nullptr || format == nullptr) return -1;
  va_list args;
  va_start(args, format);
  // The return message holds 256 bytes: at most 255 and the NUL.
  const int n = std::vsnprintf(buffer, kReturnMessageBytes, format, args);
  va_end(args);
  return n;
}

char* AnsiStrcpy(char* destination, const char* source) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  H().Enter("callback strcpy");
  if (destination == nullptr) return nullptr;
  if (source == nullptr) {
    destination[0] = '\0';
    return destination;
  }
  return std::strcpy(destination, source);
}

PF_Err Premultiply(PF_ProgPtr, int32_t forward, PF_EffectWorld* world) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (const PF_Err e = H().Enter("callback premultiply")) return e;
  return images::Premultiply(world, forward != 0);
}

PF_Err Copy(PF_ProgPtr, PF_EffectWorld* src, PF_EffectWorld* dst, const PF_LRect* src_rect, const PF_LRect* dst_rect) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (const PF_Err e = H().Enter("callback copy")) return e;
  return images::Copy(src, dst, src_rect, dst_rect);
}

PF_Err Fill(PF_ProgPtr, const PF_Pixel8* color, const PF_LRect* rect, PF_EffectWorld* world) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (const PF_Err e = H().Enter("callback fill")) return e;
  return images::Fill(world, color, rect);
}

PF_Err HlsToRgb(PF_ProgPtr, const PF_HLSPixel* hls, PF_Pixel8* rgb) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (const PF_Err e = H().Enter("callback hls_to_rgb")) return e;
  if (hls == nullptr || rgb == nullptr) return PF_Err_BAD_PARAMETER;
  *rgb = images::HlsToRgb(*hls);
  return PF_Err_NONE;
}

// The effect reference is not looked at: callers pass 1 as well as a real one.
PF_Err DisposeWorld(PF_ProgPtr, PF_EffectWorld* world) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (const PF_Err e = H().Enter("callback dispose_world")) return e;
  return H().DisposeWorld(world);
}

PF_Err TransferRect(PF_ProgPtr, int32_t, int32_t, int32_t, const PF_LRect* src_rect, const PF_EffectWorld* src_world,
                    int32_t mode, const void*, int32_t dest_x, int32_t dest_y, PF_EffectWorld* dst_world) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (const PF_Err e = H().Enter("callback transfer")) return e;
  return images::Transfer(src_rect, src_world, mode, dest_x, dest_y, dst_world);
}

const PF_UtilCallbacks kUtils = [] {
  PF_UtilCallbacks u;
  detail::FillUnserved(u);
  u.new_handle = &NewHandle;
  u.lock_handle = &LockHandle;
  u.unlock_handle = &UnlockHandle;
  u.dispose_handle = &DisposeHandle;
  u.get_handle_size = &GetHandleSize;
  u.ansi_sprintf = &AnsiSprintf;
  u.ansi_strcpy = &AnsiStrcpy;
  u.premultiply = &Premultiply;
  u.copy = &Copy;
  u.fill = &Fill;
  u.hls_to_rgb = &HlsToRgb;
  u.dispose_world = &DisposeWorld;
  u.transfer_rect = &TransferRect;
  return u;
}();

// Parameter texts point into the host's copy.
void PointTexts(ParamSlot& slot) {
  switch (slot.def.param_type) {
    case PF_Param_POPUP: slot.def.u.pd.names = slot.text.c_str(); break;
    case PF_Param_CHECKBOX: slot.def.u.bd.label = slot.text.c_str(); break;
    case PF_Param_BUTTON: slot.def.u.button_d.label = slot.text.c_str(); break;
    default: break;
  }
}

const char* TextOf(const PF_ParamDef& def) {
  switch (def.param_type) {
    case PF_Param_POPUP: return def.u.pd.names;
    case PF_Param_CHECKBOX: return def.u.bd.label;
    case PF_Param_BUTTON: return def.u.button_d.label;
    default: return nullptr;
  }
}

// Input worlds handed out with a layer check-out, returned at check-in.
struct CheckedOutLayerWorlds {
  std::mutex mutex;
  std::map<const PF_ParamDef*, PF_EffectWorld*> worlds;
};

CheckedOutLayerWorlds& CheckedOutLayers() {
  static CheckedOutLayerWorlds layers;
  return layers;
}

PF_EffectWorld* InputWorldAt(EffectInstance& effect, int32_t time, uint32_t scale) {
  const Layer* layer = H().Comp().FindLayer(effect.layer_id);
  if (layer == nullptr) return nullptr;
  FootageItem* item = H().Comp().FindItem(layer->item_id);
  if (item == nullptr) return nullptr;
  int32_t frame = 0;
  if (item->frame_duration.numerator() != 0 && scale != 0) {
    const Rational layer_time = Rational(time, scale);
    frame = static_cast<int32_t>(std::floor(boost::rational_cast<double>(layer_time / item->frame_duration) + 1e-9));
  }
  if (frame >= item->frame_count) frame = item->frame_count - 1;
  if (frame < 0) frame = 0;
  return H().RenderFootage(*item, frame, images::Depth::k8, 1);
}

PF_Err CheckoutParam(PF_ProgPtr ref, int32_t index, int32_t time, int32_t, uint32_t scale, PF_ParamDef* param) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (const PF_Err e = H().Enter("checkout " + std::to_string(index))) return e;
  if (param == nullptr) return PF_Err_BAD_PARAMETER;
  EffectInstance* effect = H().FindEffect(ref);
  if (effect == nullptr || index < 0 || index >= static_cast<int32_t>(effect->params.size())) return PF_Err_NOT_FOUND;
  *param = effect->params[index].def;
  param->uu.change_flags = 0;
  if (index == 0) {
    PF_EffectWorld* world = InputWorldAt(*effect, time, scale);
    param->u.ld = world;
    if (world) {
      const std::lock_guard lock(CheckedOutLayers().mutex);
      CheckedOutLayers().worlds[param] = world;
    }
  }
  H().GetLedger().Open(LedgerKind::kParamCheckout, Key(param), "of parameter " + std::to_string(index));
  return PF_Err_NONE;
}

PF_Err CheckinParam(PF_ProgPtr, PF_ParamDef* param) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (const PF_Err e = H().Enter("checkin")) return e;
  if (param == nullptr) return PF_Err_BAD_PARAMETER;
  if (!H().GetLedger().Close(LedgerKind::kParamCheckout, Key(param))) {
    H().GetLedger().Flag("check-in of a parameter record that is not out");
    return PF_Err_UNBALANCED;
  }
  PF_EffectWorld* world = nullptr;
  {
    auto& layers = CheckedOutLayers();
    const std::lock_guard lock(layers.mutex);
    if (const auto it = layers.worlds.find(param); it != layers.worlds.end()) {
      world = it->second;
      layers.worlds.erase(it);
    }
  }
  if (H().GetSettings().strict && H().LentFootageWasWritten(world))
    H().GetLedger().Flag("check-in of a lent input that was written to");
  H().ReleaseLentWorld(world);
  return PF_Err_NONE;
}

PF_Err AddParam(PF_ProgPtr ref, int32_t index, const PF_ParamDef* def) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (const PF_Err e = H().Enter("add_param")) return e;
  if (def == nullptr) return PF_Err_BAD_PARAMETER;
  EffectInstance* effect = H().FindEffect(ref);
  if (effect == nullptr) return PF_Err_NOT_FOUND;
  ParamSlot slot;
  slot.def = *def;
  if (const char* text = TextOf(*def)) slot.text = text;
  if (index < 0 || index >= static_cast<int32_t>(effect->params.size())) {
    effect->params.push_back(std::move(slot));
    PointTexts(effect->params.back());
  } else {
    effect->params[index] = std::move(slot);
    PointTexts(effect->params[index]);
  }
  return PF_Err_NONE;
}

PF_Err RegisterUi(PF_ProgPtr ref, const PF_CustomUIInfo* info) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (const PF_Err e = H().Enter("register_ui")) return e;
  if (info == nullptr) return PF_Err_BAD_PARAMETER;
  EffectInstance* effect = H().FindEffect(ref);
  if (effect == nullptr) return PF_Err_NOT_FOUND;
  effect->has_ui = true;
  effect->ui = *info;
  return PF_Err_NONE;
}

PF_Err Abort(PF_ProgPtr) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  return H().Enter("callback abort");
}

PF_Err RegisterStringTable(void** descriptor_in_handle_out, int32_t number) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (const PF_Err e = H().Enter("register_string_table " + std::to_string(number))) return e;
  if (descriptor_in_handle_out == nullptr || *descriptor_in_handle_out == nullptr) return PF_Err_BAD_PARAMETER;
  const auto* descriptor = static_cast<const PF_StringTableDescriptor*>(*descriptor_in_handle_out);
  StringTable table;
  for (int32_t i = 0; i < descriptor->count && descriptor->entries && descriptor->entries[i].key; ++i) {
    const std::string key = descriptor->entries[i].key;
    const auto eq = key.find('=');
    table.texts.push_back(eq == std::string::npos ? key : key.substr(eq + 1));
  }
  *descriptor_in_handle_out = H().NewStringTable(std::move(table));
  return PF_Err_NONE;
}

const char* GetString(PF_StringTableH handle, int32_t index) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  H().Enter("get_string " + std::to_string(index));
  const StringTable* table = H().FindStringTable(handle);
  if (table == nullptr || index < 0 || index >= static_cast<int32_t>(table->texts.size())) return "";
  return table->texts[index].c_str();
}

PF_Err ReleaseStringTable(PF_StringTableH handle) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (const PF_Err e = H().Enter("release_string_table")) return e;
  return H().ReleaseStringTable(handle) ? PF_Err_NONE : PF_Err_NOT_FOUND;
}

}  // namespace

namespace detail {

const PF_UtilCallbacks* UtilityCallbacks() { return &kUtils; }

PF_InteractCallbacks InteractCallbacks() {
  return {&CheckoutParam, &CheckinParam, &AddParam, &RegisterUi,
          &Abort, &RegisterStringTable, &GetString, &ReleaseStringTable};
}

}  // namespace detail
}  // namespace lumora::host
