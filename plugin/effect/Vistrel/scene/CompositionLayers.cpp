// The walk over the composition's layers, and the two questions scene
// creation and the context menu ask of it: is the tracker camera still
// there, and does a light shine.
#include <cstdint>
#include <functional>

#include "lumora/suites/CompositionSuites.h"
#include "plugin/effect/Vistrel/VistrelEffect.h"
#include "plugin/effect/Vistrel/scene/HostObjectHolders.h"
#include "plugin/effect/Vistrel/scene/LayerStreams.h"
#include "plugin/effect/Vistrel/state/VistrelState.h"
#include "qel/effect/SuiteScoper.h"

namespace vistrel {
namespace {

using qel::effect::SuiteScoper;
using qel::effect::ThrowIfError;

// Stands for "no filter by kind".
constexpr std::uint32_t kAnyLayerKind = 0xFFFFFFFFu;

}  // namespace

// Returns true when a matching layer ended the walk, false when the walk ran to its end. A
// callback answers true to go on and false to stop; without a callback the first match stops it.
bool VistrelEffect::VisitCompLayers(std::uint32_t layer_id, std::uint32_t layer_kind,
                                    const std::function<bool(QXGP_LayerH)>& callback) {
  // With neither an id nor a kind there is nothing to match, so the host is not asked at all.
  if (layer_id == 0 && layer_kind == kAnyLayerKind) return false;
  LF_InData* in = GetInData();
  LF_OutData* out = GetOutData();
  const SuiteScoper<QXGP_LFInterfaceSuite1> interface(in, QXGP_LFINTERFACESUITE1_NAME, QXGP_LFINTERFACESUITE1_VERSION,
                                                      out);
  const SuiteScoper<QXGP_LayerSuite8> layers(in, QXGP_LAYERSUITE8_NAME, QXGP_LAYERSUITE8_VERSION, out);
  QXGP_LayerH own = nullptr;
  // The composition is reached through the layer that carries this effect.
  ThrowIfError(interface->get_effect_layer(in->effect_ref, &own));
  QXGP_CompH comp = nullptr;
  ThrowIfError(layers->get_layer_parent_comp(own, &comp));
  std::int32_t count = 0;
  ThrowIfError(layers->get_comp_num_layers(comp, &count));
  for (std::int32_t i = 0; i < count; ++i) {
    QXGP_LayerH layer = nullptr;
    ThrowIfError(layers->get_comp_layer_by_index(comp, i, &layer));
    bool id_match = false;
    if (layer_id != 0) {
      std::int32_t id = 0;
      ThrowIfError(layers->get_layer_id(layer, &id));
      id_match = static_cast<std::uint32_t>(id) == layer_id;
    }
    bool matches = id_match && layer_kind == kAnyLayerKind;
    // Id and kind are alternatives, not joint conditions: id 5 together with the light kind visits
    // layer 5 and every light. The kind is only asked for when the id did not already match.
    if (layer_kind != kAnyLayerKind && !id_match) {
      std::int32_t kind = 0;
      ThrowIfError(layers->get_layer_object_type(layer, &kind));
      matches = static_cast<std::uint32_t>(kind) == layer_kind;
    } else if (layer_kind != kAnyLayerKind) {
      matches = true;
    }
    if (!matches) continue;
    if (!callback || !callback(layer)) return true;
  }
  return false;
}

// A stored id alone is not enough, since the layer may have been deleted; the walk confirms that
// it still exists.
bool VistrelEffect::HasTrackerCamera() {
  const VistrelState* state = GetVistrelState();
  return state != nullptr && state->GetCameraLayerId() != 0 &&
         VisitCompLayers(state->GetCameraLayerId(), kAnyLayerKind, {});
}

// CheckLightLayer answers true to keep looking, so a walk that was stopped means a shining light
// was found.
bool VistrelEffect::CompHasActiveLight() {
  return VisitCompLayers(0, QXGP_ObjectType_LIGHT,
                         [this](QXGP_LayerH layer) { return CheckLightLayer(GetInData(), GetOutData(), layer); });
}

// Written as a walk callback, so its answer is inverted: true means this light does not shine. An
// inactive layer answers true without its stream being read. For an active one a stream value of 0
// answers true, and 1 answers false, which ends the walk.
bool CheckLightLayer(LF_InData* in_data, LF_OutData* out_data, QXGP_LayerH layer) {
  std::int32_t flags = 0;
  {
    const SuiteScoper<QXGP_LayerSuite13> layers(in_data, QXGP_LAYERSUITE13_NAME, QXGP_LAYERSUITE13_VERSION, out_data);
    ThrowIfError(layers->get_layer_flags(layer, &flags));
  }
  if ((flags & QXGP_LayerFlag_ACTIVE) == 0) return true;
  // Declared before the two holders, which keep a reference to it and use it in their destructors.
  const StreamSuite streams(in_data, QXGP_STREAMSUITE9_NAME, QXGP_STREAMSUITE9_VERSION, out_data);
  // The stream and its value are given back on every way out.
  const StreamRefHolder stream(streams, layer, kLightOnStream);
  StreamValueHolder value(streams, stream.Get(), 1);
  return value.Get().val.v[0] == 0.0;
}

}  // namespace vistrel
