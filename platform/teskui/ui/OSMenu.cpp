/*
 * Builds a menu as a flat list of items and separators and lets the scripted user choose from it.
 * Inserting shifts positions: after InsertSeparator(1) the item that was at 1 is at 2, and a later
 * EnableItem must count so.
 */
#include "teskui/ui/OSMenu.h"

#include <algorithm>

#include "teskui/testing/ScriptedUi.h"

namespace teskui::ui {

void OSMenu::AppendItem(const teskcore::utility::UTF16String& text, std::int32_t id,
                        const teskcore::utility::UTF16String&) {
  items_.push_back({text, id, true, false});
}

void OSMenu::EnableItem(int position, bool enabled) {
  if (position < 0 || position >= static_cast<int>(items_.size())) return;
  items_[position].enabled = enabled;
}

void OSMenu::InsertSeparator(int position) {
  const auto at = std::clamp(position, 0, static_cast<int>(items_.size()));
  items_.insert(items_.begin() + at, OSMenuItem{{}, 0, false, true});
}

boost::shared_ptr<OSMenu> CreateOSMenu() { return boost::shared_ptr<OSMenu>(new OSMenu()); }

std::int32_t UI_DoContextMenu(const boost::shared_ptr<OSMenu>& menu, void* node,
                              teskcore::geom::PointT<float> position) {
  // Without a menu, nothing is recorded and no queued answer is used up.
  if (!menu) return 0;
  return testing::ScriptedUi::Instance().AnswerMenu(*menu, node, position);
}

}  // namespace teskui::ui
