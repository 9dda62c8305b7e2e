#include "teskcore/filesupport/Paths.h"

#include "teskcore/utility/TextConversion.h"

namespace teskcore::filesupport::detail {

std::filesystem::path ToNativePath(const utility::UTF16String& path) {
  return std::filesystem::path(utility::UTF16to8(path));
}

utility::UTF16String FromNativePath(const std::filesystem::path& path) {
  return utility::UTF8to16(path.native());
}

}  // namespace teskcore::filesupport::detail
