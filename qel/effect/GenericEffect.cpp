/*
 * Routes panel events to their virtual operations and adds parameters by index range, reporting
 * failure by throwing.
 */
#include "qel/effect/GenericEffect.h"

#include "lumora/LF_Constants.h"

namespace qel::effect {

void GenericEffect::HandleEvent() {
  const auto* event = static_cast<const LF_EventExtra*>(extra_);
  if (event == nullptr) return;
  switch (event->event_type) {
    case LF_Event_NEW_CONTEXT: NewContext(); break;
    case LF_Event_ACTIVATE: Activate(); break;
    case LF_Event_CLICK: DoClick(); break;
    case LF_Event_DRAG: Drag(); break;
    case LF_Event_DRAW: Draw(); break;
    case LF_Event_DEACTIVATE: Deactivate(); break;
    case LF_Event_CLOSE_CONTEXT: CloseContext(); break;
    case LF_Event_IDLE: Idle(); break;
    case LF_Event_ADJUST_CURSOR: AdjustCursor(); break;
    case LF_Event_KEYDOWN: KeyDown(); break;
    case LF_Event_MOUSE_EXITED: MouseExited(); break;
    default: break;
  }
}

void GenericEffect::AddParamRange(int32_t from, int32_t to) {
  for (int32_t index = from; index < to; ++index) {
    // The thrown type has to stay int32_t: DispatchCommand returns such a code unchanged, whereas
    // another type would be reported as an unknown error and become 1.
    if (const int32_t error = AddParam(index)) throw error;
  }
  // For from 1 and to 5, indices 1 to 4 are added and the count is 4.
  if (out_data_ != nullptr) out_data_->num_params = to - from;
}

}  // namespace qel::effect
