// Binary data in text (base64): only the canonical form decodes, and it
// encodes back to itself; a refused text leaves no bytes; any bytes encode
// to a text that decodes to them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "teskcore/serialization/BinaryText.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using teskcore::utility::DecodeBinaryDataFromUTF8String;
  using teskcore::utility::EncodeBinaryDataToUTF8String;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::uint8_t> bytes = {1, 2, 3};  // replaced or emptied, never kept
  if (DecodeBinaryDataFromUTF8String(text, bytes)) {
    FUZZ_CHECK(EncodeBinaryDataToUTF8String(bytes) == text);
  } else {
    FUZZ_CHECK(bytes.empty());
  }
  const std::string encoded = EncodeBinaryDataToUTF8String(data, size);
  std::vector<std::uint8_t> back;
  FUZZ_CHECK(DecodeBinaryDataFromUTF8String(encoded, back));
  FUZZ_CHECK(back == std::vector<std::uint8_t>(data, data + size));
  return 0;
}
