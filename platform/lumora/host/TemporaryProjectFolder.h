// Where one host keeps the temporary projects it makes for the analysis
// server: a folder of its own (only its user may enter it) in the host's
// temporary directory, made at the first project, and in it a new file per
// project whose name no other process can have taken. Two hosts at once, or
// anyone else writing there, never share or replace a project. The folder
// goes, with whatever the effect left in it, when the host ends.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace lumora::host {

class TemporaryProjectFolder {
 public:
  TemporaryProjectFolder() = default;
  ~TemporaryProjectFolder();
  TemporaryProjectFolder(const TemporaryProjectFolder&) = delete;
  TemporaryProjectFolder& operator=(const TemporaryProjectFolder&) = delete;

  // A new file "lumora-temp-<stem>-XXXXXX.qxp" holding `text`, in this host's
  // folder inside `directory`. Its path, or empty with `error` saying why;
  // nothing is left behind on failure.
  std::string Create(const std::string& directory, const std::string& stem, std::string_view text,
                     std::string& error);

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> folders_;  // temporary directory → this host's folder in it
};

}  // namespace lumora::host
