// The save-as dialog and its filters.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "teskcore/filesupport/Dir.h"
#include "teskcore/utility/UTF16String.h"

namespace teskui::dialogs {

// A filter of the file dialog: its description, then the extension it
// matches and the extension it gives a typed name.
struct FileDialogFilterInfo {
  teskcore::utility::UTF16String description;
  teskcore::utility::UTF16String extensions;
  teskcore::utility::UTF16String default_extension;
  friend bool operator==(const FileDialogFilterInfo&, const FileDialogFilterInfo&) = default;
};

class OS_FileDialog {
 public:
  virtual ~OS_FileDialog() = default;

  void SetFileFilters(const std::vector<FileDialogFilterInfo>& filters);
  const std::vector<FileDialogFilterInfo>& GetFileFilters() const { return filters_; }
  void SetOptions(std::int32_t options) { options_ = options; }
  std::int32_t GetOptions() const { return options_; }

  // 1 when a file was chosen, 0 when the user cancelled.
  virtual std::int32_t RunModal() = 0;
  // The chosen file; an empty path before a choice.
  teskcore::filesupport::File GetFile() const;

 protected:
  std::optional<teskcore::utility::UTF16String> chosen_;

 private:
  std::vector<FileDialogFilterInfo> filters_;
  std::int32_t options_ = 0;
};

class OS_FileSaveAsDialog final : public OS_FileDialog {
 public:
  std::int32_t RunModal() override;
};

}  // namespace teskui::dialogs
