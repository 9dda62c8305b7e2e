#pragma once
// Well-known directories of the running program.

#include "teskcore/filesupport/Dir.h"

#include <optional>

namespace teskcore::filesupport::commondirs {

// The directory that holds the running program's executable, or the test
// override while one is set.
Dir ExecutableDir();

// Tests point ExecutableDir elsewhere for the life of this object; overrides
// nest and restore the previous one.
class ScopedExecutableDirOverride {
 public:
  explicit ScopedExecutableDirOverride(Dir directory);
  ~ScopedExecutableDirOverride();
  ScopedExecutableDirOverride(const ScopedExecutableDirOverride&) = delete;
  ScopedExecutableDirOverride& operator=(const ScopedExecutableDirOverride&) = delete;

 private:
  std::optional<Dir> previous_;
};

}  // namespace teskcore::filesupport::commondirs
