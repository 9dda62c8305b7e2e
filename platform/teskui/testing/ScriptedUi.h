// The interface library's user, scripted: tests and the host's scripts queue
// the answers the user would give, and every menu and dialog call is
// recorded. A modal that finds no answer queued answers none (no menu item,
// no, cancel). One instance per process, shared by the host and plug-ins.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "teskcore/utility/PointT.h"
#include "teskcore/utility/UTF16String.h"
#include "teskui/dialogs/FileDialogs.h"
#include "teskui/ui/OSMenu.h"
#include "teskui/ui/PointerEvent.h"

namespace teskui::testing {

struct MenuAnswer {
  enum class Kind { kNone, kId, kText };
  Kind kind = Kind::kNone;
  std::int32_t id = 0;
  teskcore::utility::UTF16String text;
};

struct RecordedMenu {
  teskcore::geom::PointT<float> position;
  void* node = nullptr;
  std::vector<ui::OSMenuItem> items;
  std::int32_t answer = 0;  // what UI_DoContextMenu returned
};

enum class DialogKind { kSaveAs, kConfirmation, kProgress };

struct DialogCall {
  DialogKind kind = DialogKind::kSaveAs;
  std::string operation;  // "RunModal", "Ask", "Create", "SetStep", ...
  teskcore::utility::UTF16String title;
  teskcore::utility::UTF16String text;  // message, step text or chosen path
  std::vector<dialogs::FileDialogFilterInfo> filters;
  std::int32_t options = 0;
  int dialog = 0;           // progress dialog number, in creation order
  int values[2] = {0, 0};   // step and total, poll number, or the two flags
  std::int32_t result = 0;  // 1 chosen / yes / cancelled
};

inline DialogCall MakeDialogCall(DialogKind kind, std::string operation, teskcore::utility::UTF16String title = {},
                                 teskcore::utility::UTF16String text = {}) {
  DialogCall call;
  call.kind = kind;
  call.operation = std::move(operation);
  call.title = std::move(title);
  call.text = std::move(text);
  return call;
}

class ScriptedUi {
 public:
  static ScriptedUi& Instance();

  // Drops every queued answer and record.
  void Reset();

  void QueueMenuChoice(std::int32_t id);
  void QueueMenuChoiceByText(const teskcore::utility::UTF16String& text);
  void QueueMenuNone();
  void QueueConfirmation(bool yes);
  void QueueSaveAsFile(const teskcore::utility::UTF16String& path);
  void QueueSaveAsCancel();
  // The next progress dialog made is cancelled at its k-th poll (1-based);
  // 0 never cancels.
  void QueueProgressCancelAtPoll(int k);
  // The next call of GetCurrentModKeys answers these keys.
  void QueueModKeys(ui::ModKeys keys);
  // Calls of GetCurrentModKeys with none queued answer these keys (the
  // keys held down) until HoldModKeys is called again; none at first.
  void HoldModKeys(ui::ModKeys keys);

  std::vector<RecordedMenu> Menus() const;
  std::vector<DialogCall> DialogCalls() const;

  // Used by the library itself.
  std::int32_t AnswerMenu(const ui::OSMenu& menu, void* node, teskcore::geom::PointT<float> position);
  bool AnswerConfirmation(const teskcore::utility::UTF16String& title, const teskcore::utility::UTF16String& message);
  std::optional<teskcore::utility::UTF16String> AnswerSaveAs(const std::vector<dialogs::FileDialogFilterInfo>& filters,
                                                             std::int32_t options);
  int NextProgressDialog(int& cancel_at_poll);
  ui::ModKeys TakeModKeys();
  void Record(DialogCall call);

 private:
  ScriptedUi() = default;

  mutable std::mutex mutex_;
  std::deque<MenuAnswer> menu_answers_;
  std::deque<bool> confirmations_;
  std::deque<std::optional<teskcore::utility::UTF16String>> files_;
  std::deque<int> progress_cancels_;
  std::deque<ui::ModKeys> mod_keys_;
  ui::ModKeys held_keys_;
  std::vector<RecordedMenu> menus_;
  std::vector<DialogCall> calls_;
  int progress_dialogs_ = 0;
};

}  // namespace teskui::testing
