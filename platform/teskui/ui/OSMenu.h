// Operating-system context menus.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <vector>

#include "teskcore/utility/PointT.h"
#include "teskcore/utility/UTF16String.h"

namespace teskui::ui {

struct OSMenuItem {
  teskcore::utility::UTF16String text;  // empty for a separator
  std::int32_t id = 0;                  // command id; 0 for a separator
  bool enabled = true;
  bool separator = false;
  friend bool operator==(const OSMenuItem&, const OSMenuItem&) = default;
};

class OSMenu {
 public:
  // `shortcut` is shown beside the text; empty for none.
  void AppendItem(const teskcore::utility::UTF16String& text, std::int32_t id,
                  const teskcore::utility::UTF16String& shortcut);
  // Positions count separators too; a position past the end is ignored.
  void EnableItem(int position, bool enabled);
  // A position at or past the end appends.
  void InsertSeparator(int position);

  const std::vector<OSMenuItem>& Items() const { return items_; }

 private:
  std::vector<OSMenuItem> items_;
};

boost::shared_ptr<OSMenu> CreateOSMenu();

// Shows the menu at `position` over the interface node and waits for it to
// close. Returns the chosen command id, or 0 when nothing was chosen; a
// separator or a disabled item cannot be chosen.
std::int32_t UI_DoContextMenu(const boost::shared_ptr<OSMenu>& menu, void* node,
                              teskcore::geom::PointT<float> position);

}  // namespace teskui::ui
