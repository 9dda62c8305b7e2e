#include "qel/effect/GenericEffect.h"

#include "lumora/PF_Constants.h"

namespace qel::effect {

void GenericEffect::HandleEvent() {
  const auto* event = static_cast<const PF_EventExtra*>(extra_);
  if (event == nullptr) return;
  switch (event->e_type) {
    case PF_Event_NEW_CONTEXT: NewContext(); break;
    case PF_Event_ACTIVATE: Activate(); break;
    case PF_Event_DO_CLICK: DoClick(); break;
    case PF_Event_DRAG: Drag(); break;
    case PF_Event_DRAW: Draw(); break;
    case PF_Event_DEACTIVATE: Deactivate(); break;
    case PF_Event_CLOSE_CONTEXT: CloseContext(); break;
    case PF_Event_IDLE: Idle(); break;
    case PF_Event_ADJUST_CURSOR: AdjustCursor(); break;
    case PF_Event_KEYDOWN: KeyDown(); break;
    case PF_Event_MOUSE_EXITED: MouseExited(); break;
    default: break;
  }
}

void GenericEffect::AddParamRange(int32_t from, int32_t to) {
  for (int32_t index = from; index < to; ++index) {
    if (const int32_t error = AddParam(index)) throw error;
  }
  if (out_data_ != nullptr) out_data_->num_params = to - from;
}

}  // namespace qel::effect
