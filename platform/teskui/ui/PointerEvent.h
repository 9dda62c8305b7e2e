// Pointer and mouse events as the interface library hands them to panels.
#pragma once

#include <cstdint>

#include "teskcore/utility/Flags.h"
#include "teskcore/utility/PointT.h"

namespace teskui::ui {

using ModKeys = teskcore::utility::Flags<unsigned char>;

// Modifier-key bits.
inline constexpr unsigned char kModKeyAlt = 0x1;
inline constexpr unsigned char kModKeyShift = 0x2;
inline constexpr unsigned char kModKeyControl = 0x4;
inline constexpr unsigned char kModKeyCapsLock = 0x8;

class PointerEvent {
 public:
  PointerEvent(teskcore::geom::PointT<float> position, ModKeys mod_keys) : position_(position), mod_keys_(mod_keys) {}
  virtual ~PointerEvent() = default;

  teskcore::geom::PointT<float> GetPosition() const { return position_; }
  ModKeys GetModKey() const { return mod_keys_; }

 private:
  teskcore::geom::PointT<float> position_;
  ModKeys mod_keys_;
};

// Mouse actions and buttons.
inline constexpr int kMouseActionDown = 1;
inline constexpr int kMouseActionUp = 2;
inline constexpr int kMouseActionMove = 3;
inline constexpr int kMouseButtonLeft = 1;
inline constexpr int kMouseButtonRight = 2;
inline constexpr int kMouseButtonMiddle = 4;

class MouseEvent : public PointerEvent {
 public:
  // A press of the right button asks for the context menu; modifier keys
  // with the left button stay selection modifiers.
  MouseEvent(teskcore::geom::PointT<float> position, ModKeys mod_keys, int action, int button, int click_count);

  bool IsAction(int action) const { return action_ == action; }
  int GetAction() const { return action_; }
  int GetButton() const { return button_; }
  int GetClickCount() const { return click_count_; }
  bool IsContextMenuClick() const { return context_menu_; }
  // A single press of the left button without the context-menu modifier.
  bool IsLeftButtonSingleDown() const;

 private:
  int action_;
  int button_;
  int click_count_;
  bool context_menu_;
};

}  // namespace teskui::ui
