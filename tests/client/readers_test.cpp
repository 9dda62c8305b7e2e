// Reply readers, casts and the feature encoding.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qel/client/ReplyReaders.h"
#include "qel/client/VariantCasts.h"
#include "teskcore/serialization/BinaryText.h"
#include "teskcore/serialization/Json.h"

namespace qel::client {
namespace {

using teskcore::serialization::AddToObject;
using teskcore::serialization::MakeVariant;

// Builds the shape the readers expect of a server reply: an object whose "value" member holds the
// payload.
Variant Reply(boost::any value) {
  VariantObject reply;
  AddToObject(reply, "value", std::move(value));
  return MakeVariant(std::move(reply));
}

std::string Encoded(const std::vector<std::uint8_t>& bytes) {
  return teskcore::utility::EncodeBinaryDataToUTF8String(bytes);
}

// Packs four integers into one 16-byte record, lowest byte first. The cast to unsigned makes the
// shift work on the plain bit pattern of negative numbers: -32 gives E0 FF FF FF.
std::vector<std::uint8_t> Record(std::int32_t x, std::int32_t y, std::int32_t status, std::int32_t fourth) {
  std::vector<std::uint8_t> bytes;
  for (const std::int32_t v : {x, y, status, fourth}) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
  }
  return bytes;
}

TEST(FeatureEncoding, WireRecordBecomesPixels) {
  // One record: 0x40 is 64, and 64 / 32 gives x = 2.0; FFFFFFE0 is -32 and gives y = -1.0. The
  // last two fields, 1 and 0, are taken over unscaled.
  const std::vector<std::uint8_t> bytes = {0x40, 0, 0, 0, 0xE0, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0};
  const VariantObject object{{"FeaturesVector", MakeVariant(Encoded(bytes))}};
  boost::shared_ptr<qel::analysis::FeatureTable> table;
  ReadFeaturesVector(object, "FeaturesVector", table);
  ASSERT_TRUE(table);
  ASSERT_EQ(table->size(), 1u);
  EXPECT_EQ((*table)[0].x, 2.0f);
  EXPECT_EQ((*table)[0].y, -1.0f);
  EXPECT_EQ((*table)[0].status, 1);
  EXPECT_EQ((*table)[0].fourth, 0);
}

TEST(FeatureEncoding, IntegerRoundsToFloatBeforeScaling) {
  // 1 / 32 is 0.03125, and 2^24 / 32 is 524288. The third and fourth values pass through
  // unchanged, sign included.
  const auto table = ConvertSerializedFeatures({{1, (1 << 24) + 1, -11, 77}});
  ASSERT_EQ(table->size(), 1u);
  EXPECT_EQ((*table)[0].x, 0.03125f);
  EXPECT_EQ((*table)[0].y, 524288.0f);  // 2^24 + 1 rounds to 2^24 first
  EXPECT_EQ((*table)[0].status, -11);
  EXPECT_EQ((*table)[0].fourth, 77);
}

TEST(FeatureEncoding, WholeRecordsOnly) {
  struct Case {
    std::size_t bytes;
    std::size_t entries;
  };
  // A record takes 16 bytes and a trailing part is dropped: 40 bytes hold two records and 8 spare
  // bytes, 15 hold none. Even without a whole record the result is an empty table, not a null one.
  for (const Case c : {Case{40, 2}, Case{15, 0}, Case{0, 0}, Case{16, 1}}) {
    const std::vector<std::uint8_t> bytes(c.bytes, 0x11);
    const auto table = DecodeFeaturesVector(MakeVariant(Encoded(bytes)).get());
    ASSERT_TRUE(table) << c.bytes;
    EXPECT_EQ(table->size(), c.entries) << c.bytes;
  }
}

// Callers can tell two outcomes apart: text that can't be decoded gives a null table, while a
// value that is not text counts as empty text and gives a table with no entries.
TEST(FeatureEncoding, UndecodableTextGivesNoTableAndNumberGivesEmptyText) {
  EXPECT_FALSE(DecodeFeaturesVector(MakeVariant(std::string("not base64!")).get()));
  const auto from_number = DecodeFeaturesVector(MakeVariant(boost::any(std::uint64_t{12})).get());
  ASSERT_TRUE(from_number);  // an empty text decodes to nothing
  EXPECT_TRUE(from_number->empty());
}

TEST(AllFeaturesReader, CountsOfEitherSignAndTheTable) {
  const std::vector<std::uint8_t> bytes = Record(64, 32, 1, 0);
  VariantObject results;
  AddToObject(results, "NumFeatures", boost::any(std::uint64_t{500}));
  AddToObject(results, "StartFrame", boost::any(std::int64_t{-3}));
  // The count is narrowed to 32 bits without a range check, so 2^32 + 3 is read as 3.
  AddToObject(results, "NumFrames", boost::any((std::uint64_t{1} << 32) + 3));
  AddToObject(results, "FeaturesVector", boost::any(Encoded(bytes)));
  qel::analysis::AllFeatures read;
  ReadAllFeatures(read, Reply(results), "value");
  EXPECT_EQ(read.NumFeatures, 500);
  EXPECT_EQ(read.StartFrame, -3);
  EXPECT_EQ(read.NumFrames, 3);  // low 32 bits
  ASSERT_TRUE(read.features);
  // 500 features are announced but the table has one entry, and the reader accepts that. Comparing
  // the counts with the table is left to HasConsistentTable.
  EXPECT_EQ(read.features->size(), 1u);
}

// Two kinds of absence differ. A value without "FeaturesVector" keeps its counts and gets a null
// table; a reply without the value itself gives zero counts and an empty table that is not null.
TEST(AllFeaturesReader, AbsentTableOrValue) {
  VariantObject results;
  AddToObject(results, "NumFeatures", boost::any(std::uint64_t{4}));
  AddToObject(results, "NumFrames", boost::any(std::uint64_t{2}));
  qel::analysis::AllFeatures no_table;
  ReadAllFeatures(no_table, Reply(results), "value");
  EXPECT_EQ(no_table.NumFeatures, 4);
  EXPECT_EQ(no_table.NumFrames, 2);
  EXPECT_FALSE(no_table.features);

  qel::analysis::AllFeatures no_value;
  // The 9 is set beforehand to show that reading resets the output, so a reused object keeps no
  // count from an earlier reply.
  no_value.NumFeatures = 9;
  ReadAllFeatures(no_value, MakeVariant(VariantObject{}), "value");
  EXPECT_EQ(no_value.NumFeatures, 0);
  ASSERT_TRUE(no_value.features);
  EXPECT_TRUE(no_value.features->empty());
}

TEST(AllFeaturesReader, DoubleCountRaises) {
  VariantObject results;
  // 500.0 is a whole number but is stored as a double, and counts are accepted by stored type, not
  // by numeric value.
  AddToObject(results, "NumFeatures", boost::any(500.0));
  qel::analysis::AllFeatures read;
  EXPECT_THROW(ReadAllFeatures(read, Reply(results), "value"), boost::bad_any_cast);
}

TEST(AllFeaturesReader, ConsistencyOfCountsAndTable) {
  qel::analysis::AllFeatures features;
  features.NumFeatures = 2;
  features.NumFrames = 3;
  // Six entries match 2 features times 3 frames; removing one breaks the match.
  features.features = boost::make_shared<qel::analysis::FeatureTable>(6);
  EXPECT_TRUE(HasConsistentTable(features));
  features.features->pop_back();
  EXPECT_FALSE(HasConsistentTable(features));
  // The product of -2 and -3 is also 6, the size of the table, so comparing the product alone
  // would accept it. Negative counts have to be refused on their own.
  features.NumFeatures = -2;
  features.NumFrames = -3;
  features.features = boost::make_shared<qel::analysis::FeatureTable>(6);
  EXPECT_FALSE(HasConsistentTable(features));
  features.NumFeatures = 0x10000;
  features.NumFrames = 0x10000;  // 2^32 cells: a 32-bit product would wrap to 0
  features.features = boost::make_shared<qel::analysis::FeatureTable>();
  EXPECT_FALSE(HasConsistentTable(features));
  // With zero features there are no cells to store, yet a null table is still not consistent; an
  // empty table and a missing one are not the same here.
  features.features.reset();
  features.NumFeatures = 0;
  EXPECT_FALSE(HasConsistentTable(features));
}

TEST(JobStatusReader, ReadsMembersAndDefaults) {
  VariantObject status;
  // Only jobState is present, so the other members must show their defaults: a render time of 0/1
  // and a field type of 0.
  AddToObject(status, "jobState", boost::any(std::uint64_t{4}));
  const JobStatus read = ReadJobStatus(Reply(status), "value");
  EXPECT_EQ(read.jobState, 4);
  EXPECT_EQ(read.renderTime, boost::rational<std::int64_t>(0, 1));
  EXPECT_EQ(read.fieldType, 0);

  VariantObject full;
  AddToObject(full, "jobState", boost::any(std::uint64_t{1}));
  AddToObject(full, "fieldType", boost::any(std::int64_t{-1}));
  // The time travels as value over scale and becomes a reduced fraction: 2002 / 30000 is 1001 /
  // 15000. One part is signed and the other unsigned, and both kinds are accepted.
  AddToObject(full, "renderTime",
              boost::any(VariantObject{{"value", MakeVariant(boost::any(std::int64_t{2002}))},
                                       {"scale", MakeVariant(boost::any(std::uint64_t{30000}))}}));
  const JobStatus running = ReadJobStatus(Reply(full), "value");
  EXPECT_EQ(running.jobState, 1);
  EXPECT_EQ(running.fieldType, -1);
  EXPECT_EQ(running.renderTime, boost::rational<std::int64_t>(1001, 15000));

  // A reply without the value is no error; it gives a default JobStatus.
  EXPECT_EQ(ReadJobStatus(MakeVariant(VariantObject{}), "value"), JobStatus{});
}

TEST(JobStatusReader, WrongKindsRaise) {
  EXPECT_THROW(ReadJobStatus(Reply(std::string("running")), "value"), boost::bad_any_cast);
  VariantObject bad_time;
  // A scale of 0 would be the denominator, which boost::rational refuses with bad_rational. This
  // exception differs from the bad_any_cast thrown for a value of the wrong kind.
  AddToObject(bad_time, "renderTime",
              boost::any(VariantObject{{"value", MakeVariant(boost::any(std::int64_t{1}))},
                                       {"scale", MakeVariant(boost::any(std::int64_t{0}))}}));
  EXPECT_THROW(ReadJobStatus(Reply(bad_time), "value"), boost::bad_rational);
}

TEST(VariantToBoolTest, AcceptedValues) {
  struct Case {
    const char* name;
    boost::any value;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"bool false", false, false},
      {"bool true", true, true},
      {"int 7", 7, true},
      {"int 0", 0, false},
      {"int64 1", std::int64_t{1}, true},
      {"uint64 0", std::uint64_t{0}, false},
      {"uint64 large", std::uint64_t{1} << 40, true},
      {"text true", std::string("true"), true},
      {"text false", std::string("false"), false},
  };
  // Integers are true when not zero, judged at full width: the low 32 bits of 2^40 are all zero,
  // so a conversion narrowed to int would wrongly give false. The name tells which case failed.
  for (const Case& c : cases) EXPECT_EQ(VariantToBool(&c.value), c.expected) << c.name;
}

TEST(VariantToBoolTest, RefusedValues) {
  // Text must match "true" or "false" exactly, with no change of case and no trimming. "1" is
  // refused although the integer 1 is accepted, and a double, an empty any, an object and a null
  // pointer raise as well.
  const std::vector<boost::any> refused = {std::string("True"), std::string("1"), std::string(""),
                                           std::string("true "), 1.0, boost::any(), VariantObject{}};
  for (const boost::any& value : refused) EXPECT_THROW(VariantToBool(&value), boost::bad_any_cast);
  EXPECT_THROW(VariantToBool(nullptr), boost::bad_any_cast);
}

// The same 5 is stored under three types, and each cast accepts just its own. There is no
// conversion between signed and unsigned or between int and 64 bits, so a reader that takes either
// sign must look at the stored type first.
TEST(VariantCastsTest, ExactTypesOnly) {
  const boost::any unsigned_value = std::uint64_t{5};
  const boost::any signed_value = std::int64_t{5};
  const boost::any int_value = 5;
  EXPECT_EQ(*VariantCastUInt64(&unsigned_value), 5u);
  EXPECT_THROW(VariantCastInt64(&unsigned_value), boost::bad_any_cast);
  EXPECT_THROW(VariantCastUInt64(&signed_value), boost::bad_any_cast);
  EXPECT_THROW(VariantCastInt64(&int_value), boost::bad_any_cast);
  EXPECT_EQ(*VariantCastInt(&int_value), 5);
  EXPECT_THROW(VariantCastObject(nullptr), boost::bad_any_cast);
}

TEST(TextReaders, StringsAndGuids) {
  const boost::any number = std::int64_t{7};
  const boost::any text = std::string("Analysis failed: no footage");
  // In contrast to the casts, the text readers don't raise: a number or a null pointer reads as
  // empty text.
  EXPECT_EQ(ReadUTF8StringValue(&number), "");
  EXPECT_EQ(ReadUTF8StringValue(&text), "Analysis failed: no footage");
  EXPECT_EQ(ReadUTF8StringValue(nullptr), "");

  const auto guid = teskcore::utility::Guid::CreateUnique();
  const boost::any full = guid.AsUTF8String();
  EXPECT_EQ(ReadGuidText(&full), guid);
  // Text that is too short, empty or not hexadecimal, and a value that is not text, all give the
  // nil id, so callers have to test IsNil instead of catching an exception.
  for (const boost::any& bad : {boost::any(std::string("0F1E2D3C-4B5A")), boost::any(std::string()),
                                boost::any(std::string(40, 'Z')), boost::any(std::uint64_t{3})}) {
    EXPECT_TRUE(ReadGuidText(&bad).IsNil());
  }
}

}  // namespace
}  // namespace qel::client
