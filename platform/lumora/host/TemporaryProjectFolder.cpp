/*
 * Makes one folder per temporary directory on first use, puts new project files in it, and deletes
 * the folders on destruction. Create holds the mutex from lookup to finished file, so concurrent
 * calls share one folder. The destructor takes no lock, so no Create may still be running then.
 */
#include "lumora/host/TemporaryProjectFolder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "lumora/host/FileReplace.h"

namespace lumora::host {
namespace {

std::string Reason(int error) { return std::strerror(error); }

}  // namespace

TemporaryProjectFolder::~TemporaryProjectFolder() {
  for (const auto& [directory, folder] : folders_) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
}

std::string TemporaryProjectFolder::Create(const std::string& directory, const std::string& stem,
                                           std::string_view text, std::string& error) {
  const std::lock_guard lock(mutex_);
  std::string& folder = folders_[directory];
  if (folder.empty()) {
    std::string pattern = directory + "/lumora-host-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      error = "cannot make a folder in " + directory + ": " + Reason(errno);
      // Drops the empty entry that operator[] has just added, so the destructor gets no empty
      // path.
      folders_.erase(directory);
      return "";
    }
    folder = pattern;
  }
  const std::string suffix = ".qxp";
  std::string path = folder + "/lumora-temp-" + stem + "-XXXXXX" + suffix;
  // The suffix length, 4 for ".qxp", tells mkostemps that the XXXXXX ends before it.
  const int fd = mkostemps(path.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) {
    error = "cannot make a temporary project in " + folder + ": " + Reason(errno);
    return "";
  }
  int failure = WriteWhole(fd, text);
  // close can report a delayed write error; an earlier failure keeps precedence.
  if (close(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0) {
    unlink(path.c_str());
    error = "cannot write the temporary project " + path + ": " + Reason(failure);
    return "";
  }
  return path;
}

}  // namespace lumora::host
