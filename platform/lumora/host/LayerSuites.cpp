// LF interface, layer (v8 and v13), item (v13 and v11), footage, memory,
// camera and light suites over the composition.
#include <cstring>

#include "lumora/host/CompositionHandles.h"
#include "lumora/host/HostText.h"
#include "lumora/host/SuiteTables.h"

namespace lumora::host {
namespace {

using namespace detail;

// Asks for the current host on every call, so no suite function holds on to a host of its own.
Host& H() { return Host::Current(); }

const char* const kInterface = QXGP_LFINTERFACESUITE1_NAME;
// Passed to LUMORA_ENTER by the functions of both layer suites; the version number beside it tells
// them apart. kItem is shared in the same way.
const char* const kLayer = QXGP_LAYERSUITE13_NAME;
const char* const kItem = QXGP_ITEMSUITE13_NAME;

// The span is half open: an in point of 2 and a duration of 3 cover 2 up to but not including 5,
// so layers placed end to end are not both active at the cut. A duration of zero is never active,
// and the active flag must be set as well.
bool ActiveAt(const Layer& l, const Rational& comp_time) {
  return (l.flags & QXGP_LayerFlag_ACTIVE) && l.in_point <= comp_time && comp_time < l.in_point + l.duration;
}

// ---- QXGP LF Interface Suite 1
LF_Err GetEffectLayer(LF_EffectRef ref, QXGP_LayerH* layer) {
  LUMORA_ENTER(kInterface, 1, 0);
  // Output pointers are checked before anything is looked up, here and in the functions below, so
  // a null output is reported as a bad parameter even when the reference is unknown too.
  if (layer == nullptr) return LF_Err_BAD_PARAMETER;
  const EffectInstance* effect = H().FindEffect(ref);
  if (effect == nullptr) return LF_Err_NOT_FOUND;
  *layer = LayerHandle(effect->layer_id);
  return LF_Err_NONE;
}

// The effect's time counts in its layer's time, so the layer's offset is added: time 30 at scale
// 10 is 3, and with an offset of 2 the result is 5. The scale is the denominator of the fraction,
// which is why 0 is refused.
LF_Err ConvertEffectToCompTime(LF_EffectRef ref, int32_t time, uint32_t scale, LF_Time* comp_time) {
  LUMORA_ENTER(kInterface, 1, 2);
  if (comp_time == nullptr || scale == 0) return LF_Err_BAD_PARAMETER;
  const EffectInstance* effect = H().FindEffect(ref);
  // An unknown effect and an effect whose layer is no longer in the composition both end as not
  // found.
  const Layer* layer = effect ? H().Comp().FindLayer(effect->layer_id) : nullptr;
  if (layer == nullptr) return LF_Err_NOT_FOUND;
  *comp_time = ToHostTime(Rational(time, scale) + layer->time_offset);
  return LF_Err_NONE;
}

// The effect reference is ignored; the current composition is searched. The first active camera in
// the order of `layers` wins, and having none is a success with a null camera, so callers must
// test the handle and not only the error.
LF_Err GetCompCamera(LF_EffectRef, const LF_Time* comp_time, QXGP_LayerH* camera) {
  LUMORA_ENTER(kInterface, 1, 3);
  if (comp_time == nullptr || camera == nullptr) return LF_Err_BAD_PARAMETER;
  *camera = nullptr;
  const Rational t = FromHostTime(*comp_time);
  for (const auto& l : H().Comp().layers) {
    if (l.object_type == QXGP_ObjectType_CAMERA && ActiveAt(l, t)) {
      *camera = LayerHandle(l.id);
      break;
    }
  }
  return LF_Err_NONE;
}

// ---- QXGP Layer Suite 8
LF_Err GetCompNumLayers(QXGP_CompH comp, int32_t* count) {
  LUMORA_ENTER(kLayer, 8, 0);
  if (count == nullptr) return LF_Err_BAD_PARAMETER;
  // The one composition known here is the current one, and a handle with another id is not found.
  if (CompId(comp) != H().Comp().id) return LF_Err_NOT_FOUND;
  *count = static_cast<int32_t>(H().Comp().layers.size());
  return LF_Err_NONE;
}

LF_Err GetCompLayerByIndex(QXGP_CompH comp, int32_t index, QXGP_LayerH* layer) {
  LUMORA_ENTER(kLayer, 8, 1);
  if (layer == nullptr) return LF_Err_BAD_PARAMETER;
  const auto& layers = H().Comp().layers;
  // Indices start at 0. The range is checked before the access because `layers[index]` does no
  // check itself.
  if (CompId(comp) != H().Comp().id || index < 0 || index >= static_cast<int32_t>(layers.size())) return LF_Err_NOT_FOUND;
  *layer = LayerHandle(layers[index].id);
  return LF_Err_NONE;
}

// FindLayer only proves that the layer exists; the answer is then the current composition for each
// layer.
LF_Err GetLayerParentComp(QXGP_LayerH layer, QXGP_CompH* comp) {
  LUMORA_ENTER(kLayer, 8, 5);
  if (comp == nullptr) return LF_Err_BAD_PARAMETER;
  if (FindLayer(layer) == nullptr) return LF_Err_NOT_FOUND;
  *comp = CompHandle(H().Comp().id);
  return LF_Err_NONE;
}

LF_Err GetLayerNameV8(QXGP_LayerH layer, char layer_name[256], char source_name[256]) {
  LUMORA_ENTER(kLayer, 8, 6);
  if (layer_name == nullptr || source_name == nullptr) return LF_Err_BAD_PARAMETER;
  const Layer* l = FindLayer(layer);
  if (l == nullptr) return LF_Err_NOT_FOUND;
  // Each buffer must have room for 256 bytes. A longer name is cut between code points, to 255
  // bytes at most, and the cut is not reported to the caller.
  Utf16ToHostText(reinterpret_cast<const uint16_t*>(l->name.c_str()), layer_name, 256);
  Utf16ToHostText(reinterpret_cast<const uint16_t*>(l->source_name.c_str()), source_name, 256);
  return LF_Err_NONE;
}

LF_Err SetLayerFlag(QXGP_LayerH layer, int32_t flag, uint8_t value) {
  LUMORA_ENTER(kLayer, 8, 10);
  Layer* l = FindLayer(layer);
  if (l == nullptr) return LF_Err_NOT_FOUND;
  // `flag` is used as a mask and the other bits are kept: flags 5 with flag 4 and value 0 leave 1,
  // and a non-zero value brings back 5.
  l->flags = value ? (l->flags | flag) : (l->flags & ~flag);
  return LF_Err_NONE;
}

// Both pointers and the layer are checked before the first write, so a failed call leaves the
// layer as it was.
LF_Err SetLayerInPointAndDuration(QXGP_LayerH layer, int32_t time_mode, const LF_Time* in_point, const LF_Time* duration) {
  LUMORA_ENTER(kLayer, 8, 16);
  if (in_point == nullptr || duration == nullptr) return LF_Err_BAD_PARAMETER;
  Layer* l = FindLayer(layer);
  if (l == nullptr) return LF_Err_NOT_FOUND;
  // Layers keep their in point in composition time, so the given one is converted according to the
  // time mode. The duration is a length, which an offset does not change, and is stored directly.
  l->in_point = ToCompTime(*l, time_mode, FromHostTime(*in_point));
  l->duration = FromHostTime(*duration);
  return LF_Err_NONE;
}

LF_Err GetLayerObjectType(QXGP_LayerH layer, int32_t* type) {
  LUMORA_ENTER(kLayer, 8, 27);
  if (type == nullptr) return LF_Err_BAD_PARAMETER;
  const Layer* l = FindLayer(layer);
  if (l == nullptr) return LF_Err_NOT_FOUND;
  *type = l->object_type;
  return LF_Err_NONE;
}

// Shared by both layer suites; the version and index are only handed to LUMORA_ENTER. Layer time
// is composition time minus the layer's offset: with an offset of 2, composition time 5 is layer
// time 3.
LF_Err CompToLayerTime(int version, int index, QXGP_LayerH layer, const LF_Time* comp_time, LF_Time* layer_time) {
  LUMORA_ENTER(kLayer, version, index);
  if (comp_time == nullptr || layer_time == nullptr) return LF_Err_BAD_PARAMETER;
  const Layer* l = FindLayer(layer);
  if (l == nullptr) return LF_Err_NOT_FOUND;
  const LF_Time in = *comp_time;  // the same record may be passed twice
  *layer_time = ToHostTime(FromHostTime(in) - l->time_offset);
  return LF_Err_NONE;
}

LF_Err CompToLayerTimeV8(QXGP_LayerH layer, const LF_Time* comp_time, LF_Time* layer_time) {
  return CompToLayerTime(8, 33, layer, comp_time, layer_time);
}

LF_Err CompToLayerTimeV13(QXGP_LayerH layer, const LF_Time* comp_time, LF_Time* layer_time) {
  return CompToLayerTime(13, 34, layer, comp_time, layer_time);
}

// The exact inverse of CompToLayerTime: it adds the offset that the other subtracts, so the two
// must change together.
LF_Err LayerToCompTime(QXGP_LayerH layer, const LF_Time* layer_time, LF_Time* comp_time) {
  LUMORA_ENTER(kLayer, 8, 34);
  if (comp_time == nullptr || layer_time == nullptr) return LF_Err_BAD_PARAMETER;
  const Layer* l = FindLayer(layer);
  if (l == nullptr) return LF_Err_NOT_FOUND;
  const LF_Time in = *layer_time;
  *comp_time = ToHostTime(FromHostTime(in) + l->time_offset);
  return LF_Err_NONE;
}

LF_Err GetLayerId(QXGP_LayerH layer, int32_t* id) {
  LUMORA_ENTER(kLayer, 8, 36);
  if (id == nullptr) return LF_Err_BAD_PARAMETER;
  const Layer* l = FindLayer(layer);
  if (l == nullptr) return LF_Err_NOT_FOUND;
  *id = l->id;
  return LF_Err_NONE;
}

// ---- QXGP Layer Suite 13
LF_Err GetLayerSourceItem(QXGP_LayerH layer, QXGP_ItemH* item) {
  LUMORA_ENTER(kLayer, 13, 4);
  if (item == nullptr) return LF_Err_BAD_PARAMETER;
  const Layer* l = FindLayer(layer);
  if (l == nullptr) return LF_Err_NOT_FOUND;
  *item = l->item_id ? ItemHandle(l->item_id) : nullptr;
  return LF_Err_NONE;
}

// Unlike the version 8 call, which fills fixed buffers, this one returns each name in a newly made
// text handle. The first argument is ignored.
LF_Err GetLayerNameV13(int32_t, QXGP_LayerH layer, QXGP_MemHandle* layer_name, QXGP_MemHandle* source_name) {
  LUMORA_ENTER(kLayer, 13, 7);
  if (layer_name == nullptr || source_name == nullptr) return LF_Err_BAD_PARAMETER;
  const Layer* l = FindLayer(layer);
  if (l == nullptr) return LF_Err_NOT_FOUND;
  // Both names or neither: the effect is never told of a name it was not given.
  const LF_Handle name = detail::NewTextHandle(l->name, "with a layer name");
  // The second handle is tried only if the first was made, so a null `source` stands for either
  // failure.
  const LF_Handle source = name ? detail::NewTextHandle(l->source_name, "with a source name") : nullptr;
  if (source == nullptr) {
    // The first handle must be given back here, since the effect gets null for both names and
    // could not free it.
    if (name != nullptr) detail::DisposeTextHandle(name);
    *layer_name = nullptr;
    *source_name = nullptr;
    return LF_Err_OUT_OF_MEMORY;
  }
  *layer_name = name;
  *source_name = source;
  return LF_Err_NONE;
}

LF_Err GetLayerFlags(QXGP_LayerH layer, int32_t* flags) {
  LUMORA_ENTER(kLayer, 13, 10);
  if (flags == nullptr) return LF_Err_BAD_PARAMETER;
  const Layer* l = FindLayer(layer);
  if (l == nullptr) return LF_Err_NOT_FOUND;
  *flags = l->flags;
  return LF_Err_NONE;
}

// Mode 1 returns the stored composition time and other modes the layer's own time: an in point of
// 5 with an offset of 2 gives 5 or 3.
LF_Err GetLayerInPoint(QXGP_LayerH layer, int32_t time_mode, LF_Time* in_point) {
  LUMORA_ENTER(kLayer, 13, 15);
  if (in_point == nullptr) return LF_Err_BAD_PARAMETER;
  const Layer* l = FindLayer(layer);
  if (l == nullptr) return LF_Err_NOT_FOUND;
  *in_point = ToHostTime(time_mode == 1 ? l->in_point : l->in_point - l->time_offset);
  return LF_Err_NONE;
}

// The time mode is ignored, because the two time bases differ only by an offset and a length is
// the same in both.
LF_Err GetLayerDuration(QXGP_LayerH layer, int32_t, LF_Time* duration) {
  LUMORA_ENTER(kLayer, 13, 16);
  if (duration == nullptr) return LF_Err_BAD_PARAMETER;
  const Layer* l = FindLayer(layer);
  if (l == nullptr) return LF_Err_NOT_FOUND;
  *duration = ToHostTime(l->duration);
  return LF_Err_NONE;
}

// A host setting picks the source of the matrix: worked out from the layer's streams at the given
// time, or the stored matrix, for which the time makes no difference. The time pointer is required
// in both cases.
LF_Err GetLayerToWorldXform(QXGP_LayerH layer, const LF_Time* comp_time, LF_Matrix4* transform) {
  LUMORA_ENTER(kLayer, 13, 38);
  if (comp_time == nullptr || transform == nullptr) return LF_Err_BAD_PARAMETER;
  const Layer* l = FindLayer(layer);
  if (l == nullptr) return LF_Err_NOT_FOUND;
  const Matrix4 m =
      H().GetSettings().layer_transform_from_streams ? LayerToWorldFromStreams(*l, FromHostTime(*comp_time)) : l->layer_to_world;
  // Rows and columns keep their places; nothing is transposed.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) (*transform)[r][c] = m[r][c];
  return LF_Err_NONE;
}

// ---- QXGP Item Suite 13 and 11, Footage Suite 11
LF_Err GetItemType(QXGP_ItemH item, int16_t* type) {
  LUMORA_ENTER(kItem, 13, 5);
  if (type == nullptr) return LF_Err_BAD_PARAMETER;
  // Items are found by the id inside the handle, within the current composition only. The other
  // item functions and the footage function do the same.
  const FootageItem* i = H().Comp().FindItem(ItemId(item));
  if (i == nullptr) return LF_Err_NOT_FOUND;
  *type = i->type;
  return LF_Err_NONE;
}

LF_Err GetItemFlags(QXGP_ItemH item, int32_t* flags) {
  LUMORA_ENTER(kItem, 13, 10);
  if (flags == nullptr) return LF_Err_BAD_PARAMETER;
  const FootageItem* i = H().Comp().FindItem(ItemId(item));
  if (i == nullptr) return LF_Err_NOT_FOUND;
  *flags = i->flags;
  return LF_Err_NONE;
}

LF_Err GetItemId(QXGP_ItemH item, int32_t* id) {
  LUMORA_ENTER(kItem, 11, 9);
  if (id == nullptr) return LF_Err_BAD_PARAMETER;
  const FootageItem* i = H().Comp().FindItem(ItemId(item));
  if (i == nullptr) return LF_Err_NOT_FOUND;
  *id = i->id;
  return LF_Err_NONE;
}

// The byte argument is ignored. The whole interpretation record is assigned to the caller's, so
// later changes to the item do not show in it.
LF_Err GetFootageInterpretation(QXGP_ItemH item, uint8_t, QXGP_FootageInterp* interpretation) {
  LUMORA_ENTER(QXGP_FOOTAGESUITE11_NAME, 11, 10);
  if (interpretation == nullptr) return LF_Err_BAD_PARAMETER;
  const FootageItem* i = H().Comp().FindItem(ItemId(item));
  if (i == nullptr) return LF_Err_NOT_FOUND;
  *interpretation = i->interpretation;
  return LF_Err_NONE;
}

// ---- QXGP Memory Suite 1: the same handles as the utility callbacks.
LF_Err FreeMemHandle(QXGP_MemHandle handle) {
  LUMORA_ENTER(QXGP_MEMORYSUITE1_NAME, 1, 1);
  // Dispose returns the number of locks still held, or a negative number for a handle it does not
  // know; nothing is booked in that case.
  const int locks = H().Handles().Dispose(handle);
  if (locks < 0) return LF_Err_NOT_FOUND;
  // A handle may be freed while locked. The ledger has one open entry per lock, so each is closed
  // before the handle's own: two locks left mean two lock entries and one handle entry closed.
  for (int i = 0; i < locks; ++i) H().GetLedger().Close(LedgerKind::kLock, Key(handle));
  H().GetLedger().Close(LedgerKind::kHandle, Key(handle));
  return LF_Err_NONE;
}

LF_Err LockMemHandle(QXGP_MemHandle handle, void** data) {
  LUMORA_ENTER(QXGP_MEMORYSUITE1_NAME, 1, 2);
  if (data == nullptr) return LF_Err_BAD_PARAMETER;
  *data = H().Handles().Lock(handle);
  // The ledger entry is opened only after the lock has succeeded, so a failed call leaves nothing
  // to balance. The caller's pointer is null in that case.
  if (*data == nullptr) return LF_Err_NOT_FOUND;
  H().GetLedger().Open(LedgerKind::kLock, Key(handle), "of a memory handle");
  return LF_Err_NONE;
}

LF_Err UnlockMemHandle(QXGP_MemHandle handle) {
  LUMORA_ENTER(QXGP_MEMORYSUITE1_NAME, 1, 3);
  // An unlock that the handle table refuses is reported as unbalanced, and the ledger is left
  // alone so that its count stays equal to the real locks.
  if (!H().Handles().Unlock(handle)) return LF_Err_UNBALANCED;
  H().GetLedger().Close(LedgerKind::kLock, Key(handle));
  return LF_Err_NONE;
}

// ---- QXGP Camera Suite 2, Light Suite 2
LF_Err GetCameraType(QXGP_LayerH camera, int32_t* type) {
  LUMORA_ENTER(QXGP_CAMERASUITE2_NAME, 2, 1);
  if (type == nullptr) return LF_Err_BAD_PARAMETER;
  const Layer* l = FindLayer(camera);
  // A layer of another type is answered like a missing one, so callers cannot tell the two apart.
  // The light functions follow the same rule.
  if (l == nullptr || l->object_type != QXGP_ObjectType_CAMERA) return LF_Err_NOT_FOUND;
  *type = l->camera_type;
  return LF_Err_NONE;
}

LF_Err GetLightType(QXGP_LayerH light, int32_t* type) {
  LUMORA_ENTER(QXGP_LIGHTSUITE2_NAME, 2, 0);
  if (type == nullptr) return LF_Err_BAD_PARAMETER;
  const Layer* l = FindLayer(light);
  if (l == nullptr || l->object_type != QXGP_ObjectType_LIGHT) return LF_Err_NOT_FOUND;
  *type = l->light_type;
  return LF_Err_NONE;
}

LF_Err SetLightType(QXGP_LayerH light, int32_t type) {
  LUMORA_ENTER(QXGP_LIGHTSUITE2_NAME, 2, 1);
  Layer* l = FindLayer(light);
  if (l == nullptr || l->object_type != QXGP_ObjectType_LIGHT) return LF_Err_NOT_FOUND;
  l->light_type = type;
  return LF_Err_NONE;
}

}  // namespace

namespace detail {

// Enters each suite under its name and version, the pair by which the map tells apart two versions
// of one suite. Each lambda fills in the functions implemented here; a new one must also be
// assigned here or effects cannot reach it.
void AddLayerSuites(SuiteMap& map) {
  map[{QXGP_LFINTERFACESUITE1_NAME, 1}] = MakeSuite<QXGP_LFInterfaceSuite1>([](auto& s) {
    s.get_effect_layer = &GetEffectLayer;
    s.convert_effect_to_comp_time = &ConvertEffectToCompTime;
    s.get_comp_camera = &GetCompCamera;
  });
  map[{QXGP_LAYERSUITE8_NAME, 8}] = MakeSuite<QXGP_LayerSuite8>([](auto& s) {
    s.get_comp_num_layers = &GetCompNumLayers;
    s.get_comp_layer_by_index = &GetCompLayerByIndex;
    s.get_layer_parent_comp = &GetLayerParentComp;
    s.get_layer_name = &GetLayerNameV8;
    s.set_layer_flag = &SetLayerFlag;
    s.set_layer_in_point_and_duration = &SetLayerInPointAndDuration;
    s.get_layer_object_type = &GetLayerObjectType;
    // The version 8 and 13 conversions and LayerToCompTime have the same signature, so the
    // compiler would not notice if they were swapped.
    s.convert_comp_to_layer_time = &CompToLayerTimeV8;
    s.convert_layer_to_comp_time = &LayerToCompTime;
    s.get_layer_id = &GetLayerId;
  });
  map[{QXGP_LAYERSUITE13_NAME, 13}] = MakeSuite<QXGP_LayerSuite13>([](auto& s) {
    s.get_layer_source_item = &GetLayerSourceItem;
    // Version 13 needs its own function here because the names are returned as handles rather than
    // in 256-byte buffers.
    s.get_layer_name = &GetLayerNameV13;
    s.get_layer_flags = &GetLayerFlags;
    s.get_layer_in_point = &GetLayerInPoint;
    s.get_layer_duration = &GetLayerDuration;
    s.convert_comp_to_layer_time = &CompToLayerTimeV13;
    s.get_layer_to_world_xform = &GetLayerToWorldXform;
  });
  map[{QXGP_ITEMSUITE13_NAME, 13}] = MakeSuite<QXGP_ItemSuite13>([](auto& s) {
    s.get_item_type = &GetItemType;
    s.get_item_flags = &GetItemFlags;
  });
  // Only the item id is served from version 11; the type and the flags come from version 13 above.
  map[{QXGP_ITEMSUITE11_NAME, 11}] = MakeSuite<QXGP_ItemSuite11>([](auto& s) { s.get_item_id = &GetItemId; });
  map[{QXGP_FOOTAGESUITE11_NAME, 11}] =
      MakeSuite<QXGP_FootageSuite11>([](auto& s) { s.get_footage_interpretation = &GetFootageInterpretation; });
  map[{QXGP_MEMORYSUITE1_NAME, 1}] = MakeSuite<QXGP_MemorySuite1>([](auto& s) {
    s.free_mem_handle = &FreeMemHandle;
    s.lock_mem_handle = &LockMemHandle;
    s.unlock_mem_handle = &UnlockMemHandle;
  });
  map[{QXGP_CAMERASUITE2_NAME, 2}] = MakeSuite<QXGP_CameraSuite2>([](auto& s) { s.get_camera_type = &GetCameraType; });
  map[{QXGP_LIGHTSUITE2_NAME, 2}] = MakeSuite<QXGP_LightSuite2>([](auto& s) {
    s.get_light_type = &GetLightType;
    s.set_light_type = &SetLightType;
  });
}

}  // namespace detail
}  // namespace lumora::host
