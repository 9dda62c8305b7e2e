// The saved state's track block over any bytes, from a stream that knows its
// size and from one that does not: both read alike; a refused block leaves
// the destination as it was; an accepted one is a consistent table that
// writes and reads back to itself. Memory grows only with the bytes read, so
// counts the bytes cannot back never reach a huge allocation.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "qel/analysis/src/AnalysisStateError.h"
#include "qel/analysis/src/TrackedFeatures.h"
#include "teskcore/filesupport/StringByteStream.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using qel::analysis::AllFeatures;
using teskcore::filesupport::IByteStream;

// A stream that cannot say how much is left.
class UnsizedStream final : public IByteStream {
 public:
  explicit UnsizedStream(std::string_view bytes) : bytes_(bytes) {}
  std::uint8_t GetByte() override {
    if (next_ >= bytes_.size()) {
      LatchFailure();
      return 0xFF;
    }
    return static_cast<std::uint8_t>(bytes_[next_++]);
  }
  bool AtEnd() override { return next_ >= bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t next_ = 0;
};

std::int32_t Int32At(const std::uint8_t* p) {
  std::uint32_t v = 0;
  std::memcpy(&v, p, 4);
  return static_cast<std::int32_t>(v);
}

AllFeatures Sentinel() {
  AllFeatures table;
  table.NumFeatures = 1;
  table.NumFrames = 1;
  table.StartFrame = 7;
  table.features->push_back({1.5f, 2.5f, 1, 0});
  return table;
}

bool IsSentinel(const AllFeatures& t, const qel::analysis::FeatureTable* cells) {
  return t.NumFeatures == 1 && t.NumFrames == 1 && t.StartFrame == 7 && t.features.get() == cells &&
         cells->size() == 1 && (*cells)[0].x == 1.5f && (*cells)[0].status == 1;
}

// Reads, catching the refusal; true when the block was accepted.
bool Read(std::int32_t version, IByteStream& in, std::int32_t start, std::int32_t frames, std::int32_t points,
          AllFeatures& table) {
  const qel::analysis::FeatureTable* cells = table.features.get();
  try {
    qel::analysis::ReadTrackedFeatures(version, in, start, frames, points, table);
    return true;
  } catch (const qel::analysis::StateDeserializationFailed&) {
    FUZZ_CHECK(IsSentinel(table, cells));
    return false;
  }
}

bool SameCells(const AllFeatures& a, const AllFeatures& b) {
  if (a.NumFeatures != b.NumFeatures || a.NumFrames != b.NumFrames || a.StartFrame != b.StartFrame) return false;
  if (a.features->size() != b.features->size()) return false;
  for (std::size_t i = 0; i < a.features->size(); ++i) {
    const auto &x = (*a.features)[i], &y = (*b.features)[i];
    if (std::memcmp(&x.x, &y.x, 4) != 0 || std::memcmp(&x.y, &y.y, 4) != 0 || x.status != y.status) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return 0;
  const std::int32_t version = 3 + data[0] % 22;
  const std::int32_t frames = Int32At(data + 1);
  const std::int32_t points = Int32At(data + 5);
  const std::string_view body(reinterpret_cast<const char*>(data) + 9, size - 9);

  AllFeatures sized_table = Sentinel();
  teskcore::filesupport::IStringByteStream sized(body);
  const bool sized_ok = Read(version, sized, 11, frames, points, sized_table);
  AllFeatures unsized_table = Sentinel();
  UnsizedStream unsized(body);
  const bool unsized_ok = Read(version, unsized, 11, frames, points, unsized_table);
  FUZZ_CHECK(sized_ok == unsized_ok);
  if (!sized_ok) return 0;
  FUZZ_CHECK(SameCells(sized_table, unsized_table));
  FUZZ_CHECK(sized_table.NumFrames >= 0 && sized_table.NumFeatures >= 0);
  FUZZ_CHECK(sized_table.features->size() ==
             static_cast<std::uint64_t>(sized_table.NumFrames) * static_cast<std::uint64_t>(sized_table.NumFeatures));

  // Positions become 1/32-pixel integers once written; from then on a round
  // trip changes nothing.
  std::string written;
  {
    teskcore::filesupport::OStringByteStream out(written);
    qel::analysis::WriteTrackedFeatures(24, out, sized_table);
  }
  AllFeatures once;
  teskcore::filesupport::IStringByteStream first(written);
  FUZZ_CHECK(Read(24, first, 11, sized_table.NumFrames, sized_table.NumFeatures, once));
  std::string rewritten;
  {
    teskcore::filesupport::OStringByteStream out(rewritten);
    qel::analysis::WriteTrackedFeatures(24, out, once);
  }
  AllFeatures twice;
  teskcore::filesupport::IStringByteStream second(rewritten);
  FUZZ_CHECK(Read(24, second, 11, once.NumFrames, once.NumFeatures, twice));
  FUZZ_CHECK(SameCells(once, twice));
  return 0;
}
