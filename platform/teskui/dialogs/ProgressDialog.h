// A progress dialog polled by the thread doing the work.
#pragma once

#include "pennix/PennixInterfaces.h"
#include "teskcore/utility/UTF16String.h"

namespace teskui::dialogs {

class ProgressDialog {
 public:
  ProgressDialog(pennix::SupplierInterface* supplier, const teskcore::utility::UTF16String& title,
                 const teskcore::utility::UTF16String& text, void* node, bool modal, bool can_cancel);
  ~ProgressDialog();
  ProgressDialog(const ProgressDialog&) = delete;
  ProgressDialog& operator=(const ProgressDialog&) = delete;

  void SetStep(int step, int total, const teskcore::utility::UTF16String& text);
  void SetExtraText(const teskcore::utility::UTF16String& text);
  void Show();
  // Handles what the user did since the last poll (a cancel among it).
  void ProcessPendingInput();
  bool IsCancelled();
  void Close();

  int GetStep() const { return step_; }
  int GetTotal() const { return total_; }

 private:
  int id_;
  int cancel_at_poll_;  // 0: never
  int polls_ = 0;
  int step_ = 0;
  int total_ = 0;
  bool cancelled_ = false;
  bool closed_ = false;
};

}  // namespace teskui::dialogs
