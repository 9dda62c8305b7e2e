// The utility callback table and the input record's interaction callbacks.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "lumora/LF_Constants.h"
#include "lumora/host/SuiteTables.h"
#include "teskcore/testing/StandInWork.h"

namespace lumora::host {
namespace {

constexpr size_t kReturnMessageBytes = 256;

std::string Key(const void* p) { return std::to_string(reinterpret_cast<uintptr_t>(p)); }

Host& H() { return Host::Current(); }

LF_Handle NewHandle(uint64_t size) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (H().Enter("new_handle " + std::to_string(size))) return nullptr;
  const LF_Handle h = H().Handles().New(size);
  if (h != nullptr) H().GetLedger().Open(LedgerKind::kHandle, Key(h), "of " + std::to_string(size) + " bytes");
  return h;
}

void* LockHandle(LF_Handle h) {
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

void UnlockHandle(LF_Handle h) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  H().Enter("callback unlock_handle");
  if (!H().Handles().Unlock(h)) {
    H().GetLedger().Flag("unlock of a handle that is not locked");
    return;
  }
  H().GetLedger().Close(LedgerKind::kLock, Key(h));
}

void DisposeHandle(LF_Handle h) {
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

uint64_t GetHandleSize(LF_Handle h) {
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

LF_Err Premultiply(LF_EffectRef, int32_t forward, LF_World* world) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (const LF_Err e = H().Enter("callback premultiply")) return e;
  return images::Premultiply(world, forward != 0);
}

LF_Err Copy(LF_EffectRef, LF_World* src, LF_World* dst, const LF_Rect* src_rect, const LF_Rect* dst_rect) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (const LF_Err e = H().Enter("callback copy")) return e;
  return images::Copy(src, dst, src_rect, dst_rect);
}

LF_Err Fill(LF_EffectRef, const LF_Pixel8* color, const LF_Rect* rect, LF_World* world) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (const LF_Err e = H().Enter("callback fill")) return e;
  return images::Fill(world, color, rect);
}

LF_Err HlsToRgb(LF_EffectRef, const LF_PixelHLS* hls, LF_Pixel8* rgb) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (const LF_Err e = H().Enter("callback hls_to_rgb")) return e;
  if (hls == nullptr || rgb == nullptr) return LF_Err_BAD_PARAMETER;
  *rgb = images::HlsToRgb(*hls);
  return LF_Err_NONE;
}

// The effect reference is not looked at: callers pass 1 as well as a real one.
LF_Err DisposeWorld(LF_EffectRef, LF_World* world) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (const LF_Err e = H().Enter("callback dispose_world")) return e;
  return H().DisposeWorld(world);
}

LF_Err TransferRect(LF_EffectRef, int32_t, int32_t, int32_t, const LF_Rect* src_rect, const LF_World* src_world,
                    int32_t mode, const void*, int32_t dest_x, int32_t dest_y, LF_World* dst_world) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (const LF_Err e = H().Enter("callback transfer")) return e;
  return images::Transfer(src_rect, src_world, mode, dest_x, dest_y, dst_world);
}

const LF_UtilityCallbacks kUtils = [] {
  LF_UtilityCallbacks u;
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
    case LF_Param_POPUP: slot.def.u.popup.names = slot.text.c_str(); break;
    case LF_Param_CHECKBOX: slot.def.u.checkbox.label = slot.text.c_str(); break;
    case LF_Param_BUTTON: slot.def.u.button.label = slot.text.c_str(); break;
    default: break;
  }
}

const char* TextOf(const LF_ParamDef& def) {
  switch (def.param_type) {
    case LF_Param_POPUP: return def.u.popup.names;
    case LF_Param_CHECKBOX: return def.u.checkbox.label;
    case LF_Param_BUTTON: return def.u.button.label;
    default: return nullptr;
  }
}

// Input worlds handed out with a layer check-out, returned at check-in.
struct CheckedOutLayerWorlds {
  std::mutex mutex;
  std::map<const LF_ParamDef*, LF_World*> worlds;
};

CheckedOutLayerWorlds& CheckedOutLayers() {
  static CheckedOutLayerWorlds layers;
  return layers;
}

LF_World* InputWorldAt(EffectInstance& effect, int32_t time, uint32_t scale) {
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

LF_Err CheckoutParam(LF_EffectRef ref, int32_t index, int32_t time, int32_t, uint32_t scale, LF_ParamDef* param) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (const LF_Err e = H().Enter("checkout " + std::to_string(index))) return e;
  if (param == nullptr) return LF_Err_BAD_PARAMETER;
  EffectInstance* effect = H().FindEffect(ref);
  if (effect == nullptr || index < 0 || index >= static_cast<int32_t>(effect->params.size())) return LF_Err_NOT_FOUND;
  *param = effect->params[index].def;
  param->head.change_flags = 0;
  if (index == 0) {
    LF_World* world = InputWorldAt(*effect, time, scale);
    param->u.layer = world;
    if (world) {
      const std::lock_guard lock(CheckedOutLayers().mutex);
      CheckedOutLayers().worlds[param] = world;
    }
  }
  H().GetLedger().Open(LedgerKind::kParamCheckout, Key(param), "of parameter " + std::to_string(index));
  return LF_Err_NONE;
}

LF_Err CheckinParam(LF_EffectRef, LF_ParamDef* param) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (const LF_Err e = H().Enter("checkin")) return e;
  if (param == nullptr) return LF_Err_BAD_PARAMETER;
  if (!H().GetLedger().Close(LedgerKind::kParamCheckout, Key(param))) {
    H().GetLedger().Flag("check-in of a parameter record that is not out");
    return LF_Err_UNBALANCED;
  }
  LF_World* world = nullptr;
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
  return LF_Err_NONE;
}

LF_Err AddParam(LF_EffectRef ref, int32_t index, const LF_ParamDef* def) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (const LF_Err e = H().Enter("add_param")) return e;
  if (def == nullptr) return LF_Err_BAD_PARAMETER;
  EffectInstance* effect = H().FindEffect(ref);
  if (effect == nullptr) return LF_Err_NOT_FOUND;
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
  return LF_Err_NONE;
}

LF_Err RegisterUi(LF_EffectRef ref, const LF_CustomUIInfo* info) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (const LF_Err e = H().Enter("register_ui")) return e;
  if (info == nullptr) return LF_Err_BAD_PARAMETER;
  EffectInstance* effect = H().FindEffect(ref);
  if (effect == nullptr) return LF_Err_NOT_FOUND;
  effect->has_ui = true;
  effect->ui = *info;
  return LF_Err_NONE;
}

LF_Err Abort(LF_EffectRef) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  return H().Enter("callback abort");
}

LF_Err RegisterStringTable(void** descriptor_in_handle_out, int32_t number) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (const LF_Err e = H().Enter("register_string_table " + std::to_string(number))) return e;
  if (descriptor_in_handle_out == nullptr || *descriptor_in_handle_out == nullptr) return LF_Err_BAD_PARAMETER;
  const auto* descriptor = static_cast<const LF_StringTableDescriptor*>(*descriptor_in_handle_out);
  StringTable table;
  for (int32_t i = 0; i < descriptor->count && descriptor->entries && descriptor->entries[i].key; ++i) {
    const std::string key = descriptor->entries[i].key;
    const auto eq = key.find('=');
    table.texts.push_back(eq == std::string::npos ? key : key.substr(eq + 1));
  }
  *descriptor_in_handle_out = H().NewStringTable(std::move(table));
  return LF_Err_NONE;
}

const char* GetString(LF_StringTableH handle, int32_t index) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  H().Enter("get_string " + std::to_string(index));
  const StringTable* table = H().FindStringTable(handle);
  if (table == nullptr || index < 0 || index >= static_cast<int32_t>(table->texts.size())) return "";
  return table->texts[index].c_str();
}

LF_Err ReleaseStringTable(LF_StringTableH handle) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (const LF_Err e = H().Enter("release_string_table")) return e;
  return H().ReleaseStringTable(handle) ? LF_Err_NONE : LF_Err_NOT_FOUND;
}

}  // namespace

namespace detail {

const LF_UtilityCallbacks* UtilityCallbacks() { return &kUtils; }

LF_HostCallbacks HostCallbacks() {
  return {&CheckoutParam, &CheckinParam, &AddParam, &RegisterUi,
          &Abort, &RegisterStringTable, &GetString, &ReleaseStringTable};
}

LF_Handle NewTextHandle(const std::u16string& text, const std::string& what) {
  const size_t bytes = (text.size() + 1) * sizeof(char16_t);
  const LF_Handle h = H().Handles().New(bytes);
  if (h == nullptr) return nullptr;
  std::memcpy(H().Handles().Lock(h), text.c_str(), bytes);
  H().Handles().Unlock(h);
  H().GetLedger().Open(LedgerKind::kHandle, Key(h), what);
  return h;
}

void DisposeTextHandle(LF_Handle h) {
  H().Handles().Dispose(h);
  H().GetLedger().Close(LedgerKind::kHandle, Key(h));
}

}  // namespace detail
}  // namespace lumora::host
