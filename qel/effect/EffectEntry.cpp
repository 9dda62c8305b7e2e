/*
 * Passes the registration constants to the host's callback and maps each command number to one
 * virtual call on the effect. DispatchCommand builds an effect object for a single command and
 * runs CallCommandOperation inside its try blocks, so the switch catches nothing itself and lets
 * exceptions travel up to be turned into a result.
 */
#include "qel/effect/EffectEntry.h"

namespace qel::effect {

LF_Err RegisterEffect(void* host, LF_RegisterCallback callback) noexcept {
  if (callback == nullptr) return LF_Err_BAD_PARAMETER;
  // The function is noexcept, so an exception thrown by the callback would end the process instead
  // of reaching the caller.
  return callback(host, kEffectNameKey, kEffectMatchName, kEffectCategoryKey, kEffectEntryName, kEffectKind,
                  kEffectRegistrationNumbers[0], kEffectRegistrationNumbers[1], kEffectRegistrationNumbers[2]);
}

void CallCommandOperation(GenericEffect& effect, uint32_t command) {
  switch (command) {
    case LF_Command_ABOUT: effect.About(); break;
    case LF_Command_GLOBAL_SETUP: effect.GlobalSetup(); break;
    case LF_Command_GLOBAL_SETDOWN: effect.GlobalSetdown(); break;
    case LF_Command_PARAMS_SETUP: effect.ParamsSetup(); break;
    case LF_Command_SEQUENCE_SETUP: effect.SequenceSetup(); break;
    case LF_Command_SEQUENCE_RESETUP: effect.SequenceResetup(); break;
    case LF_Command_SEQUENCE_FLATTEN: effect.SequenceFlatten(); break;
    case LF_Command_SEQUENCE_SETDOWN: effect.SequenceSetdown(); break;
    case LF_Command_DO_DIALOG: effect.DoDialog(); break;
    case LF_Command_FRAME_SETUP: effect.FrameSetup(); break;
    case LF_Command_RENDER: effect.Render(); break;
    case LF_Command_USER_CHANGED_PARAM: effect.UserChangedParam(); break;
    case LF_Command_UPDATE_PARAMS_UI: effect.UpdateParamsUI(); break;
    // Leads to a second switch, which picks the panel operation from the event record in the extra
    // block.
    case LF_Command_EVENT: effect.HandleEvent(); break;
    case LF_Command_QUERY_DYNAMIC_FLAGS: effect.QueryDynamicFlags(); break;
    case LF_Command_ARBITRARY_CALLBACK: effect.ArbitraryCallback(); break;
    case LF_Command_SMART_PRE_RENDER: effect.SmartPreRender(); break;
    case LF_Command_SMART_RENDER: effect.SmartRender(); break;
    case LF_Command_IDLE_POLL: effect.IdlePoll(); break;
    case LF_Command_GET_FLATTENED_SEQUENCE_DATA: effect.GetFlattenedSequenceData(); break;
    // An unlisted command returns normally, so DispatchCommand answers LF_Err_NONE for it,
    // provided the effect's construction and destruction do not throw.
    default: break;
  }
}

}  // namespace qel::effect
