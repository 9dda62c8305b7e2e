/*
 * Plays a progress dialog from a script and records its operations under the dialog's number. A
 * cancel takes effect only inside ProcessPendingInput, so work that tests IsCancelled without
 * polling never sees one; once set, it stays set.
 */
#include "teskui/dialogs/ProgressDialog.h"

#include "teskui/testing/ScriptedUi.h"

namespace teskui::dialogs {

using testing::DialogCall;
using testing::DialogKind;
using testing::MakeDialogCall;
using testing::ScriptedUi;

// The call that yields id_ also writes cancel_at_poll_ through a reference, before that member's
// own turn in the initialisation order. The member must stay without an initialiser, which would
// overwrite the scripted value.
ProgressDialog::ProgressDialog(pennix::SupplierInterface*, const teskcore::utility::UTF16String& title,
                               const teskcore::utility::UTF16String& text, void*, bool modal, bool can_cancel)
    : id_(ScriptedUi::Instance().NextProgressDialog(cancel_at_poll_)) {
  DialogCall call = MakeDialogCall(DialogKind::kProgress, "Create", title, text);
  call.dialog = id_;
  call.values[0] = modal ? 1 : 0;
  call.values[1] = can_cancel ? 1 : 0;
  ScriptedUi::Instance().Record(std::move(call));
}

// An explicit Close before destruction leaves a single "Close" in the record.
ProgressDialog::~ProgressDialog() {
  if (!closed_) Close();
}

void ProgressDialog::SetStep(int step, int total, const teskcore::utility::UTF16String& text) {
  step_ = step;
  total_ = total;
  DialogCall call = MakeDialogCall(DialogKind::kProgress, "SetStep", {}, text);
  call.dialog = id_;
  call.values[0] = step;
  call.values[1] = total;
  ScriptedUi::Instance().Record(std::move(call));
}

void ProgressDialog::SetExtraText(const teskcore::utility::UTF16String& text) {
  DialogCall call = MakeDialogCall(DialogKind::kProgress, "SetExtraText", {}, text);
  call.dialog = id_;
  ScriptedUi::Instance().Record(std::move(call));
}

void ProgressDialog::Show() {
  DialogCall call = MakeDialogCall(DialogKind::kProgress, "Show");
  call.dialog = id_;
  ScriptedUi::Instance().Record(std::move(call));
}

void ProgressDialog::ProcessPendingInput() {
  ++polls_;
  // With a cancel at 3, polls 1 and 2 leave the flag down and poll 3 raises it; 0 turns the test
  // off.
  if (cancel_at_poll_ > 0 && polls_ >= cancel_at_poll_) cancelled_ = true;
  DialogCall call = MakeDialogCall(DialogKind::kProgress, "ProcessPendingInput");
  call.dialog = id_;
  call.values[0] = polls_;
  call.result = cancelled_ ? 1 : 0;
  ScriptedUi::Instance().Record(std::move(call));
}

bool ProgressDialog::IsCancelled() {
  DialogCall call = MakeDialogCall(DialogKind::kProgress, "IsCancelled");
  call.dialog = id_;
  call.result = cancelled_ ? 1 : 0;
  ScriptedUi::Instance().Record(std::move(call));
  return cancelled_;
}

void ProgressDialog::Close() {
  if (closed_) return;
  closed_ = true;
  DialogCall call = MakeDialogCall(DialogKind::kProgress, "Close");
  call.dialog = id_;
  ScriptedUi::Instance().Record(std::move(call));
}

}  // namespace teskui::dialogs
