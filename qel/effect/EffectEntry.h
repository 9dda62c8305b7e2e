// The bodies of the two C entry exports. The module that supplies the
// concrete effect compiles the exports in (see ModuleExports.h) and
// instantiates DispatchCommand with that effect.
#pragma once

#include <cstdint>
#include <new>

#include "lumora/LF_Constants.h"
#include "lumora/LF_Records.h"
#include "qel/effect/GenericEffect.h"

namespace qel::effect {

// Registration arguments of the effect.
inline constexpr const char* kEffectNameKey = "$$$/QX/Effect/Name/Vistrel=Vistrel";
inline constexpr const char* kEffectMatchName = "ZNTR Vistrel";
inline constexpr const char* kEffectCategoryKey = "$$$/Quarrim/FiltersAndEffects/Category/Perspective=Perspective";
inline constexpr const char* kEffectEntryName = "EffectMainExtra";
inline constexpr int32_t kEffectKind = 0x65464b54;  // 'eFKT'
inline constexpr int32_t kEffectRegistrationNumbers[3] = {13, 17, 9};

// Calls the host's registration callback once and returns its result.
LF_Err RegisterEffect(void* host, LF_RegisterCallback callback) noexcept;

// Calls the effect operation of one host command (commands without one do
// nothing) and turns every failure into the command's result.
void CallCommandOperation(GenericEffect& effect, uint32_t command);

// The command entry. No exception leaves it: a thrown integer becomes the
// result as it is; std::bad_alloc becomes 4 and anything else 1, each after
// the effect's report, and a report that throws in turn still gives 4 or 1.
template <class Effect>
LF_Err DispatchCommand(uint32_t command, LF_InData* in_data, LF_OutData* out_data, LF_ParamDef** params,
                       LF_LayerWorld* output, void* extra) noexcept {
  LF_Err error = LF_Err_NONE;
  try {
    Effect effect(command, in_data, out_data, params, output, extra);
    try {
      CallCommandOperation(effect, command);
    } catch (int32_t code) {
      error = code;
    } catch (const std::bad_alloc&) {
      try {
        effect.ReportOutOfMemoryError();
      } catch (...) {
      }
      error = LF_Err_OUT_OF_MEMORY;
    } catch (...) {
      try {
        effect.ReportUnknownError();
      } catch (...) {
      }
      error = 1;
    }
  } catch (...) {
    // Only the effect's own construction or destruction can land here.
    if (error == LF_Err_NONE) error = 1;
  }
  return error;
}

}  // namespace qel::effect
