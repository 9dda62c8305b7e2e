#include "teskcore/filesupport/CommonDirs.h"

#include "teskcore/filesupport/Paths.h"

#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

namespace teskcore::filesupport::commondirs {
namespace {

std::mutex& OverrideMutex() {
  static std::mutex mutex;
  return mutex;
}

std::optional<Dir>& Override() {
  static std::optional<Dir> directory;
  return directory;
}

}  // namespace

Dir ExecutableDir() {
  {
    const std::lock_guard lock(OverrideMutex());
    if (Override()) return *Override();
  }
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return Dir(utility::UTF16String(u"."));
  return Dir(detail::FromNativePath(executable.parent_path()));
}

ScopedExecutableDirOverride::ScopedExecutableDirOverride(Dir directory) {
  const std::lock_guard lock(OverrideMutex());
  previous_ = std::exchange(Override(), std::move(directory));
}

ScopedExecutableDirOverride::~ScopedExecutableDirOverride() {
  const std::lock_guard lock(OverrideMutex());
  Override() = std::move(previous_);
}

}  // namespace teskcore::filesupport::commondirs
