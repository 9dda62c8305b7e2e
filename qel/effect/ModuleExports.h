// Compiles the module's C exports in, for the concrete effect class given:
// write VISTREL_EFFECT_MODULE_EXPORTS(MyEffect) once, at namespace scope, in
// one source file of the module.
#pragma once

#include <typeinfo>

#include "qel/effect/EffectEntry.h"
#include "qel/effect/RQSession.h"

#define VISTREL_EFFECT_MODULE_EXPORTS(EffectClass)                                                            \
  extern "C" __attribute__((visibility("default"))) LF_Err PluginDataEntryFunction(                          \
      void* host, LF_RegisterCallback callback, void* /*reserved1*/, void* /*reserved2*/) noexcept {           \
    return ::qel::effect::RegisterEffect(host, callback);                                                     \
  }                                                                                                           \
  extern "C" __attribute__((visibility("default"))) LF_Err EffectMainExtra(                                  \
      int32_t command, LF_InData* in_data, LF_OutData* out_data, LF_ParamDef* params[], LF_LayerWorld* output, \
      void* extra) noexcept {                                                                                 \
    return ::qel::effect::DispatchCommand<EffectClass>(static_cast<uint32_t>(command), in_data, out_data,    \
                                                       params, output, extra);                               \
  }                                                                                                           \
  /* Keeps RQSession's table in the module, so the class is exported with it. */                              \
  [[gnu::used]] static const std::type_info& vistrel_exported_rq_session = typeid(::qel::effect::RQSession)
