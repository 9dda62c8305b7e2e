#pragma once
// Directories and files named by UTF-16 paths.

#include "teskcore/utility/UTF16String.h"

namespace teskcore::filesupport {

class Dir {
 public:
  explicit Dir(utility::UTF16String path);

  // Absolute and lexically normalised (no "." or ".." parts, no trailing
  // separator); relative paths are taken from the current directory.
  utility::UTF16String FullPath() const;
  bool Exists() const;

 private:
  utility::UTF16String path_;
};

class File {
 public:
  File(const Dir& directory, const utility::UTF16String& name);
  explicit File(utility::UTF16String path);

  utility::UTF16String FullPath() const;
  // True for an existing regular file (or a link to one), not a directory.
  bool Exists() const;

 private:
  utility::UTF16String path_;
};

}  // namespace teskcore::filesupport
