#include "qel/effect/EffectEntry.h"

namespace qel::effect {

PF_Err RegisterEffect(void* host, PF_RegisterCallback callback) noexcept {
  if (callback == nullptr) return PF_Err_BAD_PARAMETER;
  return callback(host, kEffectNameKey, kEffectMatchName, kEffectCategoryKey, kEffectEntryName, kEffectKind,
                  kEffectRegistrationNumbers[0], kEffectRegistrationNumbers[1], kEffectRegistrationNumbers[2]);
}

void CallCommandOperation(GenericEffect& effect, uint32_t command) {
  switch (command) {
    case PF_Cmd_ABOUT: effect.About(); break;
    case PF_Cmd_GLOBAL_SETUP: effect.GlobalSetup(); break;
    case PF_Cmd_GLOBAL_SETDOWN: effect.GlobalSetdown(); break;
    case PF_Cmd_PARAMS_SETUP: effect.ParamsSetup(); break;
    case PF_Cmd_SEQUENCE_SETUP: effect.SequenceSetup(); break;
    case PF_Cmd_SEQUENCE_RESETUP: effect.SequenceResetup(); break;
    case PF_Cmd_SEQUENCE_FLATTEN: effect.SequenceFlatten(); break;
    case PF_Cmd_SEQUENCE_SETDOWN: effect.SequenceSetdown(); break;
    case PF_Cmd_DO_DIALOG: effect.DoDialog(); break;
    case PF_Cmd_FRAME_SETUP: effect.FrameSetup(); break;
    case PF_Cmd_RENDER: effect.Render(); break;
    case PF_Cmd_USER_CHANGED_PARAM: effect.UserChangedParam(); break;
    case PF_Cmd_UPDATE_PARAMS_UI: effect.UpdateParamsUI(); break;
    case PF_Cmd_EVENT: effect.HandleEvent(); break;
    case PF_Cmd_QUERY_DYNAMIC_FLAGS: effect.QueryDynamicFlags(); break;
    case PF_Cmd_ARBITRARY_CALLBACK: effect.ArbitraryCallback(); break;
    case PF_Cmd_SMART_PRE_RENDER: effect.SmartPreRender(); break;
    case PF_Cmd_SMART_RENDER: effect.SmartRender(); break;
    case PF_Cmd_IDLE_POLL: effect.IdlePoll(); break;
    case PF_Cmd_GET_FLATTENED_SEQUENCE_DATA: effect.GetFlattenedSequenceData(); break;
    default: break;
  }
}

}  // namespace qel::effect
