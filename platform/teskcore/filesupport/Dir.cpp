#include "teskcore/filesupport/Dir.h"

#include "teskcore/filesupport/Paths.h"

#include <system_error>
#include <utility>

namespace teskcore::filesupport {
namespace {

std::filesystem::path Absolute(const utility::UTF16String& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(detail::ToNativePath(path), error);
  if (error) absolute = detail::ToNativePath(path);
  absolute = absolute.lexically_normal();
  if (absolute.has_relative_path() && !absolute.has_filename()) absolute = absolute.parent_path();
  return absolute;
}

}  // namespace

Dir::Dir(utility::UTF16String path) : path_(std::move(path)) {}

utility::UTF16String Dir::FullPath() const { return detail::FromNativePath(Absolute(path_)); }

bool Dir::Exists() const {
  std::error_code error;
  return std::filesystem::is_directory(Absolute(path_), error);
}

File::File(const Dir& directory, const utility::UTF16String& name)
    : path_(detail::FromNativePath(Absolute(directory.FullPath()) / detail::ToNativePath(name))) {}

File::File(utility::UTF16String path) : path_(std::move(path)) {}

utility::UTF16String File::FullPath() const { return detail::FromNativePath(Absolute(path_)); }

bool File::Exists() const {
  std::error_code error;
  return std::filesystem::is_regular_file(Absolute(path_), error);
}

}  // namespace teskcore::filesupport
