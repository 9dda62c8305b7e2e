/*
 * Checks the serialised form of a feature table, the reader that rebuilds it, the huge-page advice
 * for its storage and the reporting of bad saved state. A block holds two 4-byte positions per
 * cell for the whole table, followed by one 4-byte status per cell, so n cells take 12n bytes.
 * Tests build a table with Table(), turn it into bytes with Write() and then either inspect
 * integers at computed offsets or feed the bytes back through a stream. Damage tests shorten those
 * bytes or pass counts that do not fit them, and compare the destination with what it held before.
 * The recorded errors are shared state, so tests that count them clear them first.
 */
#include "qel/analysis/src/TrackedFeatures.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "qel/analysis/src/AnalysisStateError.h"
#include "qel/analysis/src/HugePageAdvice.h"
#include "teskcore/config/ConfigError.h"
#include "teskcore/filesupport/StringByteStream.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qel::analysis {
namespace {

using Cell = solvix::tracking::tracking_feature<float>;
using teskcore::filesupport::IStringByteStream;
using teskcore::filesupport::OStringByteStream;

// Delivers its bytes but, like a compressed stream, does not know how many remain.
class UnsizedByteStream final : public teskcore::filesupport::IByteStream {
 public:
  explicit UnsizedByteStream(std::string bytes) : bytes_(std::move(bytes)) {}
  // Reading past the end latches the failure and returns a filler byte without moving the
  // position. A reader therefore has to check the failure state, because 0xFF alone could be real
  // data.
  std::uint8_t GetByte() override {
    if (position_ >= bytes_.size()) {
      LatchFailure();
      return 0xFF;
    }
    return static_cast<std::uint8_t>(bytes_[position_++]);
  }
  bool AtEnd() override { return position_ >= bytes_.size(); }

 private:
  std::string bytes_;
  std::size_t position_ = 0;
};

// The counts and the cell vector are independent on purpose: tests pass vectors shorter or longer
// than frames x points to see which of the two the writer follows.
AllFeatures Table(std::int32_t frames, std::int32_t points, std::vector<Cell> cells) {
  AllFeatures table;
  table.NumFrames = frames;
  table.NumFeatures = points;
  table.StartFrame = 0;
  table.features = boost::make_shared<FeatureTable>(std::move(cells));
  return table;
}

std::string Write(const AllFeatures& table) {
  std::string bytes;
  OStringByteStream out(bytes);
  WriteTrackedFeatures(kFixedPointTrackFormat, out, table);
  return bytes;
}

// Copies with memcpy because the offset need not be aligned for an int32. There is no bounds
// check, so callers assert the block's size first.
std::int32_t Int32At(const std::string& bytes, std::size_t offset) {
  std::int32_t value;
  std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

void AppendInt32(std::string& bytes, std::int32_t value) {
  char raw[4];
  std::memcpy(raw, &value, 4);
  bytes.append(raw, 4);
}

// The rule is floor(v * 32 + 0.5), so halves go up rather than away from zero: 2.5 units become
// floor(3.0) = 3, while -2.5 units become floor(-2.0) = -2. NaN has no nearest integer and is
// stored as 0.
TEST(TrackedFeatures, PositionsRoundToThirtySecondsAndSaturate) {
  const struct {
    float value;
    std::int32_t stored;
  } cases[] = {
      {10.0f, 320},
      {-0.015625f, 0},
      {-0.03125f, -1},
      {0.015625f, 1},
      {2.5f / 32, 3},
      {-2.5f / 32, -2},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {1e12f, std::numeric_limits<std::int32_t>::max()},
      {-1e12f, std::numeric_limits<std::int32_t>::min()},
      {std::numeric_limits<float>::infinity(), std::numeric_limits<std::int32_t>::max()},
  };
  for (const auto& c : cases) {
    // The same value goes into x and y, so both halves of the position are held to the rule.
    const std::string bytes = Write(Table(1, 1, {Cell{c.value, c.value, 1, 0}}));
    ASSERT_EQ(bytes.size(), 12u);
    EXPECT_EQ(Int32At(bytes, 0), c.stored) << c.value;
    EXPECT_EQ(Int32At(bytes, 4), c.stored) << c.value;
  }
}

TEST(TrackedFeatures, BlockIsPositionsThenStatusesInTableOrder) {
  // The fourth members 77 and 88 must not reach the block: 24 bytes is exactly two positions of 8
  // bytes and two statuses of 4. The statuses therefore start at offset 16.
  const std::string bytes = Write(Table(2, 1, {Cell{1.0f, 2.0f, 5, 77}, Cell{3.0f, 4.0f, -11, 88}}));
  ASSERT_EQ(bytes.size(), 24u);
  EXPECT_EQ(Int32At(bytes, 0), 32);
  EXPECT_EQ(Int32At(bytes, 4), 64);
  EXPECT_EQ(Int32At(bytes, 8), 96);
  EXPECT_EQ(Int32At(bytes, 12), 128);
  EXPECT_EQ(Int32At(bytes, 16), 5);
  EXPECT_EQ(Int32At(bytes, 20), -11);
}

TEST(TrackedFeatures, VersionFourRoundTripKeepsDeletedStatuses) {
  // Each coordinate is a multiple of 1/32, so fixed point loses nothing and the exact comparisons
  // below are valid; -4.25, for instance, is stored as -136.
  const AllFeatures table =
      Table(2, 2, {Cell{10.0f, 0.5f, 3, 9}, Cell{-4.25f, 7.0f, -10, 9}, Cell{10.5f, 1.0f, 0, 9}, Cell{0, 0, -11, 9}});
  const std::string bytes = Write(table);
  IStringByteStream in(bytes);
  AllFeatures read;
  ReadTrackedFeatures(kFixedPointTrackFormat, in, 40, 2, 2, read);
  EXPECT_EQ(read.NumFrames, 2);
  EXPECT_EQ(read.NumFeatures, 2);
  EXPECT_EQ(read.StartFrame, 40);
  ASSERT_EQ(read.features->size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ((*read.features)[i].x, (*table.features)[i].x) << i;
    EXPECT_EQ((*read.features)[i].y, (*table.features)[i].y) << i;
    EXPECT_EQ((*read.features)[i].status, (*table.features)[i].status) << i;
    // The fourth member was 9 in the source table but is not stored, so it comes back as 0.
    EXPECT_EQ((*read.features)[i].fourth, 0) << i;
  }
}

TEST(TrackedFeatures, VersionThreeBlockHoldsFloatPixels) {
  std::string bytes;
  // Version 3 stores the float's own bits. Read as fixed point they would give a wildly different
  // position, so the version passed to the reader must match the block.
  AppendInt32(bytes, std::bit_cast<std::int32_t>(1.75f));
  AppendInt32(bytes, std::bit_cast<std::int32_t>(-3.5f));
  AppendInt32(bytes, 4);
  IStringByteStream in(bytes);
  AllFeatures read;
  ReadTrackedFeatures(3, in, 0, 1, 1, read);
  ASSERT_EQ(read.features->size(), 1u);
  EXPECT_EQ((*read.features)[0].x, 1.75f);
  EXPECT_EQ((*read.features)[0].y, -3.5f);
  EXPECT_EQ((*read.features)[0].status, 4);
}

TEST(TrackedFeatures, WritesExactlyTheCountedCellsPaddingWithEmptyOnes) {
  // The counts ask for four cells but only one is held. Positions fill bytes 0 to 31, the held
  // status is at 32, and the three padded cells carry status -1 from 36 on.
  const std::string short_vector = Write(Table(2, 2, {Cell{1.0f, 1.0f, 2, 0}}));
  ASSERT_EQ(short_vector.size(), 48u);
  EXPECT_EQ(Int32At(short_vector, 32), 2);
  EXPECT_EQ(Int32At(short_vector, 36), -1);
  EXPECT_EQ(Int32At(short_vector, 44), -1);
  EXPECT_EQ(Int32At(short_vector, 8), 0);  // an empty cell's position

  // The opposite mismatch: the counts ask for one cell, so the other two are dropped and the block
  // stays at 12 bytes.
  const std::string long_vector = Write(Table(1, 1, {Cell{1, 1, 1, 0}, Cell{2, 2, 2, 0}, Cell{3, 3, 3, 0}}));
  EXPECT_EQ(long_vector.size(), 12u);
  EXPECT_TRUE(Write(Table(0, 5, {})).empty());
  // A negative count writes nothing, even though the vector holds a cell.
  EXPECT_TRUE(Write(Table(-3, 5, {Cell{1, 1, 1, 0}})).empty());
}

TEST(TrackedFeatures, EmptyCountsReadNothingAndLeaveAnEmptyTable) {
  for (auto [frames, points] : {std::pair{0, 0}, std::pair{0, 7}, std::pair{7, 0}}) {
    const std::string bytes = "trailing";
    IStringByteStream in(bytes);
    // Starts from a filled table, so an empty result proves that the old cells were replaced and
    // not merely left unset.
    AllFeatures read = Table(1, 1, {Cell{1, 1, 1, 1}});
    ReadTrackedFeatures(kFixedPointTrackFormat, in, 3, frames, points, read);
    EXPECT_TRUE(read.features->empty());
    EXPECT_EQ(read.NumFrames, frames);
    // No byte may be consumed, or whatever follows the block in the stream would be read from the
    // wrong place.
    EXPECT_EQ(in.GetPosition(), 0u);
  }
}

// One way for the saved bytes and the requested counts to disagree. The counts are what the reader
// is told; the bytes are cut from a valid block of 72, which is 6 cells of 12 bytes.
struct DamagedBlock {
  const char* name;
  std::int32_t frames;
  std::int32_t points;
  std::size_t bytes_present;  // of a valid block of 2 x 3 cells
  bool sized_stream;

  // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
  // raw bytes of the struct.
  friend void PrintTo(const DamagedBlock& block, std::ostream* out) { *out << block.name; }
};

class TrackedFeaturesDamaged : public testing::TestWithParam<DamagedBlock> {};

TEST_P(TrackedFeaturesDamaged, EndsInStateDeserializationFailedAndLeavesTheTableAlone) {
  const DamagedBlock& c = GetParam();
  std::string bytes = Write(Table(2, 3, std::vector<Cell>(6, Cell{1.0f, 2.0f, 1, 0})));
  // The minimum keeps resize from growing the string, which would append zero bytes that look like
  // data.
  bytes.resize(std::min(bytes.size(), c.bytes_present));

  AllFeatures destination = Table(1, 1, {Cell{5.0f, 6.0f, 7, 8}});
  // Comparing the pointer later shows that the destination still holds the same table object, not
  // an equal copy or a half-filled replacement.
  const auto* before = destination.features.get();
  // The test expects exactly one record, so errors left by earlier tests must go first.
  teskcore::config::ClearRecordedErrors();

  IStringByteStream sized(bytes);
  UnsizedByteStream unsized(bytes);
  teskcore::filesupport::IByteStream& in = c.sized_stream ? static_cast<teskcore::filesupport::IByteStream&>(sized)
                                                          : static_cast<teskcore::filesupport::IByteStream&>(unsized);
  EXPECT_THROW(ReadTrackedFeatures(kFixedPointTrackFormat, in, 0, c.frames, c.points, destination),
               StateDeserializationFailed);

  EXPECT_EQ(destination.features.get(), before);
  EXPECT_EQ(destination.NumFrames, 1);
  EXPECT_EQ(destination.NumFeatures, 1);
  EXPECT_EQ((*destination.features)[0].status, 7);
  const auto errors = teskcore::config::GetRecordedErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].key, kBadSerializedDataKey);
  EXPECT_EQ(errors[0].level, 1);
  EXPECT_EQ(errors[0].error_number, 1273);
  EXPECT_EQ(errors[0].message, u"Vistrel requires re-analysis because saved data has been damaged.");
}

// 70000 x 70000 is 4.9 billion cells, beyond 32 bits, so a product in 32-bit arithmetic would wrap
// to a smaller, believable count. Positions of the 2 x 3 table end at byte 48: a cut at 40 falls
// among them and a cut at 70 falls in the last status. 3 x 3 cells would need 108 bytes. The names
// become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Counts, TrackedFeaturesDamaged,
    testing::Values(DamagedBlock{"NegativeFrames", -1, 3, 72, true}, DamagedBlock{"NegativePoints", 2, -3, 72, true},
                    DamagedBlock{"HugeSized", 70000, 70000, 72, true},
                    DamagedBlock{"HugeUnsized", 70000, 70000, 72, false},
                    DamagedBlock{"MoreCellsThanBytes", 3, 3, 72, true},
                    DamagedBlock{"CutPositionsUnsized", 2, 3, 40, false},
                    DamagedBlock{"CutStatusesUnsized", 2, 3, 70, false},
                    DamagedBlock{"CutSized", 2, 3, 70, true}, DamagedBlock{"NothingLeft", 2, 3, 0, false}),
    [](const testing::TestParamInfo<DamagedBlock>& param_info) { return std::string(param_info.param.name); });

// Positions are converted a chunk at a time; every float, including NaN,
// infinities, subnormals and values beyond int32, must land as the single
// precision floor(v * 32 + 0.5) saturated to int32.
TEST(TrackedFeatures, EveryPositionConvertsAsTheScalarRule) {
  std::mt19937 random(5);
  // With no arguments the range is the whole of uint32, so the bit patterns include NaNs,
  // infinities and subnormals.
  std::uniform_int_distribution<std::uint32_t> bits;
  std::uniform_real_distribution<float> near(-5000.0f, 5000.0f);
  constexpr std::int32_t kCells = 20011;
  std::vector<Cell> cells;
  for (std::int32_t i = 0; i < kCells; ++i) {
    // Odd cells take y from an ordinary pixel range, because random bit patterns seldom land there
    // and would leave normal rounding thinly covered.
    cells.push_back(Cell{std::bit_cast<float>(bits(random)), i % 2 ? near(random) : std::bit_cast<float>(bits(random)),
                         0, 0});
  }
  cells[3].x = std::numeric_limits<float>::denorm_min();
  cells[4].x = -std::numeric_limits<float>::infinity();
  cells[5].x = -67108864.0f;  // -2^31 / 32 exactly
  cells[6].x = 67108860.0f;   // the largest below 2^31 / 32
  // One float step below the limit is -67108872, which scales to -2147483904 and has to saturate.
  cells[7].x = std::nextafter(-67108864.0f, -1e9f);
  const auto expected = [](float v) {
    // The sum must stay in float, since its rounding is part of the rule. If v * 32 is the float
    // just below 0.5, adding 0.5 rounds to 1.0 and gives 1, where double arithmetic would give 0.
    const float scaled = v * 32.0f + 0.5f;
    // NaN is tested first because it fails both comparisons below and would reach a cast whose
    // result is undefined.
    if (std::isnan(scaled)) return std::int32_t{0};
    // Compares with 2^31, which float represents exactly; the largest int32 has no float of its
    // own.
    if (scaled >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (scaled < -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(std::floor(scaled));
  };
  const std::string bytes = Write(Table(1, kCells, cells));
  ASSERT_EQ(bytes.size(), 12u * kCells);
  for (std::int32_t i = 0; i < kCells; ++i) {
    ASSERT_EQ(Int32At(bytes, 8 * i), expected(cells[i].x)) << i << " " << cells[i].x;
    ASSERT_EQ(Int32At(bytes, 8 * i + 4), expected(cells[i].y)) << i << " " << cells[i].y;
    // The single-value conversion must agree with the one used for whole blocks.
    ASSERT_EQ(ToFixedPoint(cells[i].x), expected(cells[i].x)) << i;
  }
}

// Several chunks and a tail, through a stream that knows its size and one
// that does not, in both position forms.
TEST(TrackedFeatures, LargeBlocksRoundTripAcrossChunks) {
  constexpr std::int32_t kFrames = 3;
  constexpr std::int32_t kPoints = 7001;
  std::mt19937 random(9);
  // Whole units of 1/32 within 6250 pixels are exact in float, so both position forms must return
  // identical values.
  std::uniform_int_distribution<std::int32_t> units(-200000, 200000);
  std::uniform_int_distribution<std::int32_t> status(-11, 6);
  std::vector<Cell> cells;
  for (std::int32_t i = 0; i < kFrames * kPoints; ++i) {
    cells.push_back(Cell{units(random) / 32.0f, units(random) / 32.0f, status(random), 0});
  }
  const AllFeatures table = Table(kFrames, kPoints, cells);
  const std::string fixed = Write(table);
  ASSERT_EQ(fixed.size(), 12u * cells.size());
  // The version 3 block is assembled by hand: all positions first, then all statuses in a second
  // loop, matching the layout the reader expects.
  std::string floats;
  for (const Cell& cell : cells) {
    AppendInt32(floats, std::bit_cast<std::int32_t>(cell.x));
    AppendInt32(floats, std::bit_cast<std::int32_t>(cell.y));
  }
  for (const Cell& cell : cells) AppendInt32(floats, cell.status);

  const std::pair<std::int32_t, const std::string*> blocks[] = {{kFixedPointTrackFormat, &fixed}, {3, &floats}};
  for (const auto& [version, bytes] : blocks) {
    for (bool sized : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "version " << version << (sized ? " sized" : " unsized"));
      IStringByteStream sized_in(*bytes);
      UnsizedByteStream unsized_in(*bytes);
      teskcore::filesupport::IByteStream& in = sized ? static_cast<teskcore::filesupport::IByteStream&>(sized_in)
                                                     : static_cast<teskcore::filesupport::IByteStream&>(unsized_in);
      AllFeatures read;
      ReadTrackedFeatures(version, in, 12, kFrames, kPoints, read);
      // The reader must stop exactly at the end of the block, neither short of it nor asking for
      // more.
      EXPECT_TRUE(in.AtEnd());
      ASSERT_EQ(read.features->size(), cells.size());
      for (std::size_t i = 0; i < cells.size(); ++i) {
        const Cell& got = (*read.features)[i];
        ASSERT_EQ(got.x, cells[i].x) << i;
        ASSERT_EQ(got.y, cells[i].y) << i;
        ASSERT_EQ(got.status, cells[i].status) << i;
        ASSERT_EQ(got.fourth, 0) << i;
      }
    }
  }
}

// A table large enough for its storage to be advised onto huge pages.
TEST(TrackedFeatures, ATableOfSeveralMegabytesReadsBack) {
  constexpr std::int32_t kFrames = 300;
  constexpr std::int32_t kPoints = 1001;
  std::vector<Cell> cells;
  // Coordinates are again multiples of 1/32, and -i / 16 is -2i units. The status cycles from -1
  // to 5.
  for (std::int32_t i = 0; i < kFrames * kPoints; ++i) cells.push_back(Cell{i / 32.0f, -i / 16.0f, i % 7 - 1, 0});
  const std::string bytes = Write(Table(kFrames, kPoints, cells));
  IStringByteStream in(bytes);
  AllFeatures read;
  ReadTrackedFeatures(kFixedPointTrackFormat, in, 0, kFrames, kPoints, read);
  ASSERT_EQ(read.features->size(), cells.size());
  // Differences are counted and checked once, so a broken read of 300300 cells gives one failure
  // instead of a flood.
  std::size_t differing = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Cell& got = (*read.features)[i];
    differing += got.x != cells[i].x || got.y != cells[i].y || got.status != cells[i].status || got.fourth != 0;
  }
  EXPECT_EQ(differing, 0u);
}

TEST(TrackedFeatures, PaddingThatStartsInsideALaterChunk) {
  constexpr std::int32_t kFrames = 2;
  constexpr std::int32_t kPoints = 5000;
  // Of the 10000 counted cells 8200 are held, which is 8 more than 8192. The remaining 1800 must
  // come out as empty cells with position 0 and status -1.
  constexpr std::size_t kHeld = 8200;
  const std::string bytes = Write(Table(kFrames, kPoints, std::vector<Cell>(kHeld, Cell{2.0f, 3.0f, 4, 0})));
  ASSERT_EQ(bytes.size(), 12u * kFrames * kPoints);
  const std::size_t statuses = 8u * kFrames * kPoints;
  for (std::size_t i = 0; i < std::size_t{kFrames} * kPoints; ++i) {
    const bool held = i < kHeld;
    ASSERT_EQ(Int32At(bytes, 8 * i), held ? 64 : 0) << i;
    ASSERT_EQ(Int32At(bytes, 8 * i + 4), held ? 96 : 0) << i;
    ASSERT_EQ(Int32At(bytes, statuses + 4 * i), held ? 4 : -1) << i;
  }
}

TEST(TrackedFeatures, ACutInALaterChunkLeavesTheTableAlone) {
  constexpr std::int32_t kPoints = 20000;
  const std::string whole = Write(Table(1, kPoints, std::vector<Cell>(kPoints, Cell{1.0f, 1.0f, 1, 0})));
  // The first cut, 65544, ends cleanly after 8193 positions; the second, 192771, falls inside a
  // status; the third drops only the last byte. The stream cannot tell its size, so the shortage
  // shows only once reading is under way.
  for (std::size_t cut : {std::size_t{8 * 8192 + 8}, std::size_t{8 * kPoints + 4 * 8192 + 3}, whole.size() - 1}) {
    SCOPED_TRACE(cut);
    UnsizedByteStream in(whole.substr(0, cut));
    AllFeatures destination = Table(1, 1, {Cell{5.0f, 6.0f, 7, 8}});
    const auto* before = destination.features.get();
    EXPECT_THROW(ReadTrackedFeatures(kFixedPointTrackFormat, in, 0, 1, kPoints, destination),
                 StateDeserializationFailed);
    EXPECT_EQ(destination.features.get(), before);
    EXPECT_EQ(destination.NumFeatures, 1);
  }
}

#if defined(__linux__)
// Whether the mapping that holds `address` carries the huge-page advice;
// nothing when the process's mappings cannot be read.
std::optional<bool> AdvisedHugePages(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  if (!smaps) return std::nullopt;
  const auto at = reinterpret_cast<unsigned long long>(address);
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long long low = 0;
    unsigned long long high = 0;
    // Two numbers match only on a line that opens a mapping. Attribute lines may begin with a hex
    // letter, as AnonHugePages does, but lack the dash. The upper address is exclusive.
    if (std::sscanf(line.c_str(), "%llx-%llx ", &low, &high) == 2) {
      inside = low <= at && at < high;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      // In the VmFlags line, hg marks a mapping advised with MADV_HUGEPAGE.
      return line.find(" hg") != std::string::npos;
    }
  }
  return std::nullopt;
}

TEST(HugePageAdvice, CoversOnlyTheAlignedInteriorAndKeepsTheData) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  // Rounding up to a boundary loses less than one huge page, so more than four remain, enough for
  // the range and the probe behind it.
  constexpr std::size_t kMapped = 5 * kHugePage;
  void* mapped = mmap(nullptr, kMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  const auto base = reinterpret_cast<std::uintptr_t>(mapped);
  // Adding one less than the page size and clearing the low bits rounds up: 0x300000 becomes
  // 0x400000, and an aligned address stays put.
  char* const aligned = reinterpret_cast<char*>((base + kHugePage - 1) & ~(kHugePage - 1));
  // From just past one boundary to just past the second boundary after it:
  // only the one whole 2 MB page between them is advised.
  char* const start = aligned + 4096;
  const std::size_t length = 2 * kHugePage;
  AdviseHugePages(start, length);
  // A null address and a range too short to hold a whole huge page must both be harmless calls.
  AdviseHugePages(nullptr, kMapped);
  AdviseHugePages(start, 100);

  const std::optional<bool> interior = AdvisedHugePages(aligned + kHugePage);
  // Covers both an unreadable smaps and a kernel that ignored the advice. The mapping is released
  // first because the skip returns from the test.
  if (!interior.value_or(false)) {
    munmap(mapped, kMapped);
    GTEST_SKIP() << "this kernel takes no huge-page advice";
  }
  // An empty optional is not equal to false, so this also fails if the mapping cannot be found.
  EXPECT_EQ(AdvisedHugePages(start), false);
  EXPECT_EQ(AdvisedHugePages(aligned + 2 * kHugePage + 4096), false);

  std::memset(start, 0x5C, length);
  EXPECT_EQ(start[0], 0x5C);
  EXPECT_EQ(start[length - 1], 0x5C);
  munmap(mapped, kMapped);
}
#endif

// The argument replaces ^1 in the text after the equals sign. Both calls leave a record, so asking
// for the exception adds to the report and does not replace it.
TEST(AnalysisStateError, ReportsWithoutThrowingUnlessAsked) {
  teskcore::config::ClearRecordedErrors();
  EXPECT_NO_THROW(ReportAnalysisStateError(nullptr, nullptr, "$$$/Test/Key=Value ^1", false, u"one"));
  EXPECT_THROW(ReportAnalysisStateError(nullptr, nullptr, "$$$/Test/Key=Value ^1", true, u"two"),
               StateDeserializationFailed);
  const auto errors = teskcore::config::GetRecordedErrors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].message, u"Value one");
  EXPECT_EQ(errors[1].message, u"Value two");
  EXPECT_EQ(errors[1].error_group, 1);
  EXPECT_TRUE(errors[1].show_to_user);
  EXPECT_STREQ(StateDeserializationFailed().what(), "");
}

}  // namespace
}  // namespace qel::analysis
