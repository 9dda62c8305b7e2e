#pragma once
// Conversions between our UTF-16 paths and the operating system's.

#include "teskcore/utility/UTF16String.h"

#include <filesystem>

namespace teskcore::filesupport::detail {

std::filesystem::path ToNativePath(const utility::UTF16String& path);
utility::UTF16String FromNativePath(const std::filesystem::path& path);

}  // namespace teskcore::filesupport::detail
