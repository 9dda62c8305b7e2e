/*
 * Turns the analysis server's replies into job states, feature tables and GUIDs. Feature data
 * arrives as binary text, is decoded to bytes and converted record by record into float cells. The
 * readers do not compare the counts with the table, so a caller must pass the result through
 * HasConsistentTable before indexing by them.
 */
#include "qel/client/ReplyReaders.h"

#include <algorithm>

#include "qel/client/VariantForms.h"
#include "teskcore/serialization/BinaryText.h"

namespace qel::client {
namespace {

using qel::analysis::AllFeatures;
using qel::analysis::FeatureTable;
using qel::analysis::serialized_tracking_feature_t;
using teskcore::serialization::GetVariantInObject;

constexpr float kWireUnit = 0.03125f;  // 1/32 pixel

// Built from single bytes, so neither the host's byte order nor the buffer's alignment matters.
// Shifting unsigned values keeps the top byte out of the sign bit until the final cast: FF FF FF
// FF gives -1.
std::int32_t LittleEndianInt32(const std::uint8_t* bytes) {
  const std::uint32_t bits = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                             std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
  return static_cast<std::int32_t>(bits);
}

// A wire x of 48 becomes 1.5 pixels. Above 2^24 the rounding shows: 16777217 becomes 16777216 and
// then 524288.0. Status and the fourth field pass through unchanged.
solvix::tracking::tracking_feature<float> ToCell(std::int32_t x, std::int32_t y, std::int32_t status,
                                                std::int32_t fourth) {
  // The integer is rounded to float first; the scaling by 2^-5 is exact.
  return {static_cast<float>(x) * kWireUnit, static_cast<float>(y) * kWireUnit, status, fourth};
}

}  // namespace

JobStatus ReadJobStatus(const Variant& reply, const char* key) {
  JobStatus status;
  const Variant member = GetVariantInObject(reply, key);
  if (!member) return status;
  const VariantObject& object = *VariantCastObject(member.get());
  status.jobState = ReadInt32OfEitherSign(object, "jobState");
  status.renderTime = ReadRationalTime(object, "renderTime");
  status.fieldType = ReadInt32OfEitherSign(object, "fieldType");
  return status;
}

void ReadAllFeatures(AllFeatures& result, const Variant& reply, const char* key) {
  // Cleared first and filled only at the end, so a member of the wrong kind that raises midway
  // leaves an empty result, not old data or half a table.
  result = AllFeatures();
  const Variant member = GetVariantInObject(reply, key);
  if (!member) return;
  const VariantObject& object = *VariantCastObject(member.get());
  AllFeatures read;
  ReadFeaturesVector(object, "FeaturesVector", read.features);
  read.NumFeatures = ReadInt32OfEitherSign(object, "NumFeatures");
  read.StartFrame = ReadInt32OfEitherSign(object, "StartFrame");
  read.NumFrames = ReadInt32OfEitherSign(object, "NumFrames");
  result = std::move(read);
}

void ReadFeaturesVector(const VariantObject& object, const char* key, boost::shared_ptr<FeatureTable>& table) {
  boost::shared_ptr<FeatureTable> read;
  if (const Variant member = GetVariantInObject(object, key)) read = DecodeFeaturesVector(member.get());
  table = std::move(read);
}

boost::shared_ptr<FeatureTable> DecodeFeaturesVector(const boost::any* value) {
  // A value that is not text does not raise here; it is decoded as empty text instead.
  static const std::string kNoText;
  const std::string* text = &kNoText;
  try {
    text = VariantCastUTF8String(value);
  } catch (const boost::bad_any_cast&) {
  }
  std::vector<std::uint8_t> bytes;
  if (!teskcore::utility::DecodeBinaryDataFromUTF8String(*text, bytes)) return {};
  // The division drops an incomplete last record: with 16-byte records, 40 bytes give 2 cells and
  // the last 8 bytes are ignored.
  const std::size_t count = bytes.size() / sizeof(serialized_tracking_feature_t);
  // Straight from the bytes into the table: one pass, one allocation.
  auto table = boost::make_shared<FeatureTable>(count);
  const std::uint8_t* record = bytes.data();
  for (std::size_t i = 0; i < count; ++i, record += sizeof(serialized_tracking_feature_t)) {
    (*table)[i] = ToCell(LittleEndianInt32(record), LittleEndianInt32(record + 4), LittleEndianInt32(record + 8),
                         LittleEndianInt32(record + 12));
  }
  return table;
}

// For records already held as integers in memory, so no byte order is involved; the scaling is the
// same as for decoded ones.
boost::shared_ptr<FeatureTable> ConvertSerializedFeatures(const std::vector<serialized_tracking_feature_t>& records) {
  auto table = boost::make_shared<FeatureTable>(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    (*table)[i] = ToCell(records[i].x, records[i].y, records[i].status, records[i].fourth);
  }
  return table;
}

teskcore::utility::Guid ReadGuidText(const boost::any* value) {
  const std::string text = ReadUTF8StringValue(value);
  // 32 digits and 4 hyphens make 36 characters; shorter text is passed with its own length.
  return teskcore::utility::Guid::StringToGUID(text.c_str(), std::min<std::size_t>(text.size(), 36));
}

bool HasConsistentTable(const AllFeatures& features) {
  // Negative counts must go first, as the unsigned conversion below would turn them into huge
  // ones. Zero counts pass only with a table that exists and is empty.
  if (features.NumFeatures < 0 || features.NumFrames < 0 || !features.features) return false;
  // Widened before multiplying: 100000 x 100000 is 10^10, too big for 32 bits, while the largest
  // product of two int32 counts still fits in 64.
  const std::uint64_t cells = std::uint64_t(features.NumFeatures) * std::uint64_t(features.NumFrames);
  return features.features->size() == cells;
}

}  // namespace qel::client
