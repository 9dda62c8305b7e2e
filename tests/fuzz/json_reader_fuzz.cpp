// The JSON reader on any bytes: it never throws; what it accepts prints as
// text that reads back to the same tree (printing again gives the same text).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "teskcore/serialization/Json.h"
#include "tests/fuzz/fuzz_check.h"

namespace serialization = teskcore::serialization;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const serialization::Variant tree = serialization::JSONParse(text);
  if (!tree) return 0;
  const std::string printed = serialization::GetJSONUTF8String(tree, false);
  const serialization::Variant again = serialization::JSONParse(printed);
  FUZZ_CHECK(again != nullptr);
  FUZZ_CHECK(serialization::GetJSONUTF8String(again, false) == printed);
  // The wrapped form is an object of one member around the same text.
  const std::string wrapped = serialization::GetJSONUTF8String(tree, true);
  FUZZ_CHECK(serialization::JSONParse(wrapped) != nullptr);
  return 0;
}
