/*
 * Fetches effect and layer names through host suites and sends the sequence-data notifications.
 * Suites are held by scoped objects, and most host failures are thrown through ThrowIfError, so
 * cleanup relies on destructors running in reverse order of declaration. Name text is turned into
 * a string of its own before the host memory behind it is given back, and GetEffectNameForMessage
 * builds on GetEffectNameV3 to get an 8-bit form.
 */
#include "qel/effect/EffectNames.h"

#include <cstring>

#include "lumora/suites/CompositionSuites.h"
#include "lumora/suites/EffectSuites.h"
#include "qel/effect/SuiteScoper.h"

namespace qel::effect {
namespace {

using teskcore::utility::UTF16String;

// Reads up to the terminating zero. Callers give the block behind `data` back afterwards, so the
// result must own its text. Null, as from a failed lock, reads as empty.
UTF16String TextAt(const void* data) {
  return data != nullptr ? UTF16String(static_cast<const char16_t*>(data)) : UTF16String();
}

// Frees the layer's name handles when the name has been read or the read
// failed; the host's answer is ignored, as nothing could be done about it.
class NameHandles {
 public:
  // The suite pointer is borrowed, so the suite must stay acquired until this object is destroyed.
  explicit NameHandles(const QXGP_MemorySuite1* memory) : memory_(memory) {}
  ~NameHandles() {
    for (QXGP_MemHandle handle : {layer_name, source_name}) {
      if (handle == nullptr) continue;
      // A destructor may run while another exception is unwinding, and one that escaped it would
      // end the process. Catching inside the loop also lets the second handle be freed when
      // freeing the first throws.
      try {
        memory_->free_mem_handle(handle);
      } catch (...) {
      }
    }
  }
  NameHandles(const NameHandles&) = delete;
  NameHandles& operator=(const NameHandles&) = delete;

  QXGP_MemHandle layer_name = nullptr;
  QXGP_MemHandle source_name = nullptr;

 private:
  const QXGP_MemorySuite1* memory_;
};

// `disposed` picks which of the suite's two notifications is sent; a non-zero answer from either
// is thrown.
void CallPrivateEffectSuite(LF_InData* in_data, LF_OutData* out_data, bool disposed) {
  const SuiteScoper<LF_QXPrivateEffectSuite5> suite(in_data, LF_QXPRIVATEEFFECTSUITE5_NAME,
                                                    LF_QXPRIVATEEFFECTSUITE5_VERSION, out_data);
  ThrowIfError(disposed ? suite->sequence_data_disposed(in_data->effect_ref)
                        : suite->sequence_data_ready(in_data->effect_ref));
}

}  // namespace

UTF16String GetEffectLayerName(LF_InData* in_data, LF_OutData* out_data) {
  const SuiteScoper<QXGP_LayerSuite13> layers(in_data, QXGP_LAYERSUITE13_NAME, QXGP_LAYERSUITE13_VERSION, out_data);
  const SuiteScoper<QXGP_LFInterfaceSuite1> interface(in_data, QXGP_LFINTERFACESUITE1_NAME,
                                                      QXGP_LFINTERFACESUITE1_VERSION, out_data);
  QXGP_LayerH layer = nullptr;
  ThrowIfError(interface->get_effect_layer(in_data->effect_ref, &layer));

  const SuiteScoper<QXGP_MemorySuite1> memory(in_data, QXGP_MEMORYSUITE1_NAME, QXGP_MEMORYSUITE1_VERSION, out_data);
  // Declared after `memory`, so it is destroyed first and frees the handles while the suite is
  // still held. It also exists before the names are requested, so a throw from a later lock still
  // frees both.
  NameHandles handles(&*memory);
  // A failed answer leaves the handles as none, which read as empty names.
  layers->get_layer_name(0, layer, &handles.layer_name, &handles.source_name);

  UTF16String layer_name;
  if (handles.layer_name != nullptr) {
    void* data = nullptr;
    ThrowIfError(memory->lock_mem_handle(handles.layer_name, &data));
    layer_name = TextAt(data);
  }
  const SuiteScoper<QXGP_MemorySuite1> source_memory(in_data, QXGP_MEMORYSUITE1_NAME, QXGP_MEMORYSUITE1_VERSION,
                                                     out_data);
  UTF16String source_name;
  if (handles.source_name != nullptr) {
    void* data = nullptr;
    ThrowIfError(source_memory->lock_mem_handle(handles.source_name, &data));
    source_name = TextAt(data);
  }
  // The source name is only a fallback: a layer with no name of its own and a source called "clip"
  // gives "clip".
  return layer_name.empty() ? source_name : layer_name;
}

UTF16String GetEffectNameV3(LF_InData* in_data, LF_OutData* out_data) {
  const SuiteScoper<LF_QXPrivateEffectSuite3> suite(in_data, LF_QXPRIVATEEFFECTSUITE3_NAME,
                                                    LF_QXPRIVATEEFFECTSUITE3_VERSION, out_data);
  LF_Handle handle = nullptr;
  ThrowIfError(suite->get_effect_name(in_data->effect_ref, &handle));
  // With no handle there is nothing to lock or dispose of, so the function leaves before touching
  // the utility callbacks.
  if (handle == nullptr) return {};
  const LF_UtilityCallbacks* utils = in_data->utils;
  const void* text = utils->lock_handle(handle);
  // The text must be read before the unlock and the disposal below, as the pointer belongs to the
  // handle.
  UTF16String name = TextAt(text);
  // A lock that failed holds nothing to unlock.
  if (text != nullptr) utils->unlock_handle(handle);
  // Runs whether or not the lock succeeded: the handle was handed over either way.
  utils->dispose_handle(handle);
  return name;
}

std::string GetEffectNameForMessage(LF_InData* in_data, LF_OutData* out_data) {
  const SuiteScoper<LF_QXPrivateEffectSuite3> names(in_data, LF_QXPRIVATEEFFECTSUITE3_NAME,
                                                    LF_QXPRIVATEEFFECTSUITE3_VERSION, out_data);
  const SuiteScoper<LF_QXPrivateEffectSuite3> conversion(in_data, LF_QXPRIVATEEFFECTSUITE3_NAME,
                                                         LF_QXPRIVATEEFFECTSUITE3_VERSION, out_data);
  const UTF16String name = GetEffectNameV3(in_data, out_data);
  // Skips the conversion call when there is no text to convert.
  if (name.empty()) return {};
  char buffer[256] = {};
  ThrowIfError(conversion->utf16_to_host_text(reinterpret_cast<const uint16_t*>(name.c_str()),
                                              static_cast<int32_t>(sizeof buffer), buffer));
  // strnlen stops at the end of the buffer even if no terminating zero was written, so the read
  // cannot run past it.
  return std::string(buffer, strnlen(buffer, sizeof buffer));
}

void PrivateEffectSuite_Fn0(LF_InData* in_data, LF_OutData* out_data) {
  CallPrivateEffectSuite(in_data, out_data, false);
}

void PrivateEffectSuite_Fn1(LF_InData* in_data, LF_OutData* out_data) {
  CallPrivateEffectSuite(in_data, out_data, true);
}

}  // namespace qel::effect
