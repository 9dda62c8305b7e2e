/*
 * Answers the question from the queued confirmations and records title and message; the supplier
 * and the three pointers are not used.
 */
#include "teskui/dialogs/ConfirmationBox.h"

#include "teskui/testing/ScriptedUi.h"

namespace teskui::dialogs {

bool SimpleConfirmationBox(pennix::SupplierInterface*, const teskcore::utility::UTF16String& title,
                           const teskcore::utility::UTF16String& message, void*, void*, void*) {
  return testing::ScriptedUi::Instance().AnswerConfirmation(title, message);
}

}  // namespace teskui::dialogs
