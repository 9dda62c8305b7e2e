// The transport's frame reader over any bytes, however they are split: the
// same frames and the same error whether the bytes come at once, one by one
// or in pieces the input chooses; the frames re-encode to the bytes they
// came from; an error sticks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tesktransport/FrameCodec.h"
#include "tests/fuzz/fuzz_check.h"

using tesktransport::FrameError;
using tesktransport::FrameReader;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte sets the reader's limit (up to 64 KiB), the second the
  // size of the pieces; the rest is the stream.
  const std::size_t limit = std::size_t{data[0]} << 8;
  const std::size_t piece = 1 + data[1] % 17;
  const char* stream = reinterpret_cast<const char*>(data + 2);
  const std::size_t n = size - 2;

  FrameReader whole(limit);
  std::vector<std::string> at_once;
  const FrameError error = whole.Feed(stream, n, at_once);

  FrameReader bytes(limit);
  std::vector<std::string> one_by_one;
  for (std::size_t i = 0; i < n; ++i) bytes.Feed(stream + i, 1, one_by_one);
  FUZZ_CHECK(bytes.error() == error);
  FUZZ_CHECK(one_by_one == at_once);

  FrameReader pieces(limit);
  std::vector<std::string> in_pieces;
  for (std::size_t i = 0; i < n; i += piece) pieces.Feed(stream + i, std::min(piece, n - i), in_pieces);
  FUZZ_CHECK(pieces.error() == error);
  FUZZ_CHECK(in_pieces == at_once);

  std::string encoded;
  for (const std::string& frame : at_once) {
    FUZZ_CHECK(!frame.empty() && frame.size() <= limit);
    encoded += tesktransport::EncodeFrame(frame);
  }
  FUZZ_CHECK(encoded.size() <= n && std::equal(encoded.begin(), encoded.end(), stream));
  if (error != FrameError::kNone) {
    std::vector<std::string> more;
    FUZZ_CHECK(whole.Feed("\x01\x00\x00\x00x", 5, more) == error && more.empty());
  }
  return 0;
}
