// The saved state's body: tagged sections written with the core library's
// typed stream operators, the three JSON texts and the track table, plain or
// as a zlib stream of it. Format 24 is written; 3 to 24 are read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lumora/LF_Records.h"
#include "plugin/effect/Vistrel/state/VistrelState.h"
#include "teskcore/filesupport/ByteStream.h"

namespace vistrel {

inline constexpr std::string_view kVersionTooOldKey =
    "$$$/Plugin/Vistrel/Error/VersionTooOld=Vistrel requires re-analysis because the project data is from an old "
    "version.";
inline constexpr std::string_view kVersionTooNewKey =
    "$$$/Plugin/Vistrel/Error/VersionTooNew=Vistrel requires re-analysis because the project data is from a newer "
    "version.";

// What a restore asks of the command besides the bytes: the layer's current
// size and, for messages, the host records (none when a payload is checked on
// its bytes alone).
struct RestoreContext {
  std::int32_t layer_width = 0;
  std::int32_t layer_height = 0;
  LF_InData* in_data = nullptr;
  LF_OutData* out_data = nullptr;
};

class StateBinaryConverter {
 public:
  // Writes the body of `state` into the empty `payload`, as a zlib stream
  // (level 1) unless `store_uncompressed`. When zlib fails, the body is
  // written plain instead. Returns whether the payload is plain. Other errors
  // are thrown.
  static bool WriteState(std::int32_t format_version, const VistrelState& state, bool store_uncompressed,
                         std::string& payload);
  // The plain body's exact size, and the plain body written straight into
  // `out` (a host handle's payload area of that size).
  static std::uint64_t PlainBodySize(const VistrelState& state);
  static void WritePlainBody(const VistrelState& state, teskcore::filesupport::OByteStream& out);

  // Fills the fresh `state` from a payload of format 3 to 24; true when the
  // read failed, in which case the state is to be dropped. Nothing escapes:
  // a failure not yet reported is reported once as damaged data.
  static bool TryReadState(std::int32_t format_version, const RestoreContext& context, std::string_view payload,
                           bool stored_uncompressed, VistrelState& state);
  static bool TryReadState(std::int32_t format_version, LF_InData* in_data, LF_OutData* out_data,
                           std::string_view payload, bool stored_uncompressed, VistrelState& state);

  // The read proper; throws.
  static void ReadState(std::int32_t format_version, const RestoreContext& context, std::string_view payload,
                        bool stored_uncompressed, VistrelState& state);
  // From format 12 on, reads a tag and reports damaged data unless it is
  // `tag`; older payloads carry no tags.
  static void ExpectTag(std::int32_t format_version, teskcore::filesupport::IByteStream& stream, std::int32_t tag);
};

}  // namespace vistrel
