#include "qel/analysis/src/TrackedFeatures.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "qel/analysis/src/AnalysisStateError.h"
#include "teskcore/config/ConfigError.h"
#include "teskcore/filesupport/StringByteStream.h"

namespace qel::analysis {
namespace {

using Cell = solvix::tracking::tracking_feature<float>;
using teskcore::filesupport::IStringByteStream;
using teskcore::filesupport::OStringByteStream;

// Delivers its bytes but, like a compressed stream, does not know how many remain.
class UnsizedByteStream final : public teskcore::filesupport::IByteStream {
 public:
  explicit UnsizedByteStream(std::string bytes) : bytes_(std::move(bytes)) {}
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
    const std::string bytes = Write(Table(1, 1, {Cell{c.value, c.value, 1, 0}}));
    ASSERT_EQ(bytes.size(), 12u);
    EXPECT_EQ(Int32At(bytes, 0), c.stored) << c.value;
    EXPECT_EQ(Int32At(bytes, 4), c.stored) << c.value;
  }
}

TEST(TrackedFeatures, BlockIsPositionsThenStatusesInTableOrder) {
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
    EXPECT_EQ((*read.features)[i].fourth, 0) << i;
  }
}

TEST(TrackedFeatures, VersionThreeBlockHoldsFloatPixels) {
  std::string bytes;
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
  const std::string short_vector = Write(Table(2, 2, {Cell{1.0f, 1.0f, 2, 0}}));
  ASSERT_EQ(short_vector.size(), 48u);
  EXPECT_EQ(Int32At(short_vector, 32), 2);
  EXPECT_EQ(Int32At(short_vector, 36), -1);
  EXPECT_EQ(Int32At(short_vector, 44), -1);
  EXPECT_EQ(Int32At(short_vector, 8), 0);  // an empty cell's position

  const std::string long_vector = Write(Table(1, 1, {Cell{1, 1, 1, 0}, Cell{2, 2, 2, 0}, Cell{3, 3, 3, 0}}));
  EXPECT_EQ(long_vector.size(), 12u);
  EXPECT_TRUE(Write(Table(0, 5, {})).empty());
  EXPECT_TRUE(Write(Table(-3, 5, {Cell{1, 1, 1, 0}})).empty());
}

TEST(TrackedFeatures, EmptyCountsReadNothingAndLeaveAnEmptyTable) {
  for (auto [frames, points] : {std::pair{0, 0}, std::pair{0, 7}, std::pair{7, 0}}) {
    const std::string bytes = "trailing";
    IStringByteStream in(bytes);
    AllFeatures read = Table(1, 1, {Cell{1, 1, 1, 1}});
    ReadTrackedFeatures(kFixedPointTrackFormat, in, 3, frames, points, read);
    EXPECT_TRUE(read.features->empty());
    EXPECT_EQ(read.NumFrames, frames);
    EXPECT_EQ(in.GetPosition(), 0u);
  }
}

struct DamagedBlock {
  const char* name;
  std::int32_t frames;
  std::int32_t points;
  std::size_t bytes_present;  // of a valid block of 2 x 3 cells
  bool sized_stream;

  friend void PrintTo(const DamagedBlock& block, std::ostream* out) { *out << block.name; }
};

class TrackedFeaturesDamaged : public testing::TestWithParam<DamagedBlock> {};

TEST_P(TrackedFeaturesDamaged, EndsInStateDeserializationFailedAndLeavesTheTableAlone) {
  const DamagedBlock& c = GetParam();
  std::string bytes = Write(Table(2, 3, std::vector<Cell>(6, Cell{1.0f, 2.0f, 1, 0})));
  bytes.resize(std::min(bytes.size(), c.bytes_present));

  AllFeatures destination = Table(1, 1, {Cell{5.0f, 6.0f, 7, 8}});
  const auto* before = destination.features.get();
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

INSTANTIATE_TEST_SUITE_P(
    Counts, TrackedFeaturesDamaged,
    testing::Values(DamagedBlock{"NegativeFrames", -1, 3, 72, true}, DamagedBlock{"NegativePoints", 2, -3, 72, true},
                    DamagedBlock{"HugeSized", 70000, 70000, 72, true},
                    DamagedBlock{"HugeUnsized", 70000, 70000, 72, false},
                    DamagedBlock{"MoreCellsThanBytes", 3, 3, 72, true},
                    DamagedBlock{"CutPositionsUnsized", 2, 3, 40, false},
                    DamagedBlock{"CutStatusesUnsized", 2, 3, 70, false},
                    DamagedBlock{"CutSized", 2, 3, 70, true}, DamagedBlock{"NothingLeft", 2, 3, 0, false}),
    [](const testing::TestParamInfo<DamagedBlock>& info) { return std::string(info.param.name); });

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
