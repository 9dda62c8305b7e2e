/*
 * Runs the save-as dialog against scripted answers: RunModal stores the queued path or, on a
 * cancel, clears the earlier one, so GetFile then gives an empty path.
 */
#include "teskui/dialogs/FileDialogs.h"

#include "teskui/testing/ScriptedUi.h"

namespace teskui::dialogs {

void OS_FileDialog::SetFileFilters(const std::vector<FileDialogFilterInfo>& filters) { filters_ = filters; }

teskcore::filesupport::File OS_FileDialog::GetFile() const {
  return teskcore::filesupport::File(chosen_.value_or(teskcore::utility::UTF16String()));
}

std::int32_t OS_FileSaveAsDialog::RunModal() {
  chosen_ = testing::ScriptedUi::Instance().AnswerSaveAs(GetFileFilters(), GetOptions());
  return chosen_ ? 1 : 0;
}

}  // namespace teskui::dialogs
