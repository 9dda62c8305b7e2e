/*
 * Decides once, at construction, whether a mouse event asks for the context menu. The left-button
 * test also needs a click count of 1, so a press with count 2 fails it.
 */
#include "teskui/ui/PointerEvent.h"

namespace teskui::ui {

MouseEvent::MouseEvent(teskcore::geom::PointT<float> position, ModKeys mod_keys, int action, int button,
                       int click_count)
    : PointerEvent(position, mod_keys), action_(action), button_(button), click_count_(click_count) {
  context_menu_ = action == kMouseActionDown && button == kMouseButtonRight;
}

bool MouseEvent::IsLeftButtonSingleDown() const {
  return action_ == kMouseActionDown && button_ == kMouseButtonLeft && click_count_ == 1 && !context_menu_;
}

}  // namespace teskui::ui
