/*
 * Plays the user from queues of prepared answers and records what was asked. Each kind of question
 * takes the front of its own queue, so answers must be queued in the order in which questions of
 * that kind come. Every public method but Instance holds the one mutex for its whole body, and the
 * readers return copies, which later calls don't change.
 */
#include "teskui/testing/ScriptedUi.h"

namespace teskui::testing {

ScriptedUi& ScriptedUi::Instance() {
  static ScriptedUi instance;
  return instance;
}

// Numbering restarts at 0, so a progress dialog that outlives the reset can share its number with
// a new one.
void ScriptedUi::Reset() {
  std::lock_guard lock(mutex_);
  menu_answers_.clear();
  confirmations_.clear();
  files_.clear();
  progress_cancels_.clear();
  mod_keys_.clear();
  held_keys_ = {};
  menus_.clear();
  calls_.clear();
  progress_dialogs_ = 0;
}

void ScriptedUi::QueueMenuChoice(std::int32_t id) {
  std::lock_guard lock(mutex_);
  menu_answers_.push_back({MenuAnswer::Kind::kId, id, {}});
}

void ScriptedUi::QueueMenuChoiceByText(const teskcore::utility::UTF16String& text) {
  std::lock_guard lock(mutex_);
  menu_answers_.push_back({MenuAnswer::Kind::kText, 0, text});
}

void ScriptedUi::QueueMenuNone() {
  std::lock_guard lock(mutex_);
  menu_answers_.push_back({});
}

void ScriptedUi::QueueConfirmation(bool yes) {
  std::lock_guard lock(mutex_);
  confirmations_.push_back(yes);
}

void ScriptedUi::QueueSaveAsFile(const teskcore::utility::UTF16String& path) {
  std::lock_guard lock(mutex_);
  files_.push_back(path);
}

void ScriptedUi::QueueSaveAsCancel() {
  std::lock_guard lock(mutex_);
  files_.push_back(std::nullopt);
}

void ScriptedUi::QueueProgressCancelAtPoll(int k) {
  std::lock_guard lock(mutex_);
  progress_cancels_.push_back(k);
}

void ScriptedUi::QueueModKeys(ui::ModKeys keys) {
  std::lock_guard lock(mutex_);
  mod_keys_.push_back(keys);
}

void ScriptedUi::HoldModKeys(ui::ModKeys keys) {
  std::lock_guard lock(mutex_);
  held_keys_ = keys;
}

std::vector<RecordedMenu> ScriptedUi::Menus() const {
  std::lock_guard lock(mutex_);
  return menus_;
}

std::vector<DialogCall> ScriptedUi::DialogCalls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

// The front answer is used up even when no item fits it, and the menu is recorded either way. With
// Copy (id 5, disabled) and Paste (id 6), a queued id 5 gives 0.
std::int32_t ScriptedUi::AnswerMenu(const ui::OSMenu& menu, void* node, teskcore::geom::PointT<float> position) {
  std::lock_guard lock(mutex_);
  MenuAnswer answer;
  if (!menu_answers_.empty()) {
    answer = menu_answers_.front();
    menu_answers_.pop_front();
  }
  std::int32_t chosen = 0;
  for (const ui::OSMenuItem& item : menu.Items()) {
    // Passed over before the comparison, so a later enabled item with the same id or text can
    // still match.
    if (item.separator || !item.enabled) continue;
    const bool match = (answer.kind == MenuAnswer::Kind::kId && item.id == answer.id) ||
                       (answer.kind == MenuAnswer::Kind::kText && item.text == answer.text);
    if (match) {
      chosen = item.id;
      break;
    }
  }
  menus_.push_back({position, node, menu.Items(), chosen});
  return chosen;
}

bool ScriptedUi::AnswerConfirmation(const teskcore::utility::UTF16String& title,
                                    const teskcore::utility::UTF16String& message) {
  std::lock_guard lock(mutex_);
  bool yes = false;
  if (!confirmations_.empty()) {
    yes = confirmations_.front();
    confirmations_.pop_front();
  }
  DialogCall call = MakeDialogCall(DialogKind::kConfirmation, "Ask", title, message);
  call.result = yes ? 1 : 0;
  // Pushed directly because Record would lock the same non-recursive mutex again.
  calls_.push_back(std::move(call));
  return yes;
}

// An empty queue and a queued cancel both return no value; a queued empty path still counts as a
// choice, with result 1.
std::optional<teskcore::utility::UTF16String> ScriptedUi::AnswerSaveAs(
    const std::vector<dialogs::FileDialogFilterInfo>& filters, std::int32_t options) {
  std::lock_guard lock(mutex_);
  std::optional<teskcore::utility::UTF16String> file;
  if (!files_.empty()) {
    file = files_.front();
    files_.pop_front();
  }
  DialogCall call = MakeDialogCall(DialogKind::kSaveAs, "RunModal", {}, file.value_or(teskcore::utility::UTF16String()));
  call.filters = filters;
  call.options = options;
  call.result = file ? 1 : 0;
  calls_.push_back(std::move(call));
  return file;
}

// The first dialog gets number 0. Each dialog uses up one queue entry, so queueing 0 and then 2
// spares the first dialog and cancels the second at its poll 2.
int ScriptedUi::NextProgressDialog(int& cancel_at_poll) {
  std::lock_guard lock(mutex_);
  cancel_at_poll = 0;
  if (!progress_cancels_.empty()) {
    cancel_at_poll = progress_cancels_.front();
    progress_cancels_.pop_front();
  }
  return progress_dialogs_++;
}

// A queued entry serves one call; the held keys are not used up.
ui::ModKeys ScriptedUi::TakeModKeys() {
  std::lock_guard lock(mutex_);
  if (mod_keys_.empty()) return held_keys_;
  const ui::ModKeys keys = mod_keys_.front();
  mod_keys_.pop_front();
  return keys;
}

void ScriptedUi::Record(DialogCall call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

}  // namespace teskui::testing
