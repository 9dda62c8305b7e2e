// The saved state's JSON texts: bare and wrapped values, defaults for
// missing keys, integers of either sign, and the errors of damaged texts.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "plugin/effect/Vistrel/state/JobDescriptionJson.h"
#include "teskcore/filesupport/StreamOperators.h"
#include "teskcore/filesupport/StringByteStream.h"
#include "teskcore/serialization/Json.h"
#include "teskcore/utility/TextConversion.h"

namespace vistrel::testing {
namespace {

// Feeds JSON texts to the job-description parsers and compares the resulting records, or the text
// of the exception raised, with expected values. ParseDescription converts its text to UTF-16,
// writes it to a byte stream and parses it from there into a default record. ErrorOf turns an
// exception into a string, so that damaged inputs can be compared like values. The job-input and
// GUID parsers take UTF-16 text directly and are checked without the stream.
AnalyzerRecord ParseDescription(const std::string& json) {
  std::string bytes;
  teskcore::filesupport::OStringByteStream out(bytes);
  teskcore::filesupport::operator<<(out, teskcore::utility::UTF8to16(json));
  teskcore::filesupport::IStringByteStream in(bytes);
  AnalyzerRecord record = DefaultJobDescription();
  ParseJobDescriptionJson(in, record);
  return record;
}

// Returns what() of a std::exception, or "none" if the call returns normally; an exception of
// another type passes through to the test framework.
std::string ErrorOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "none";
}

// 32 hexadecimal digits and four hyphens make the 36 characters passed as the length below.
const char* const kGuid = "01234567-89AB-CDEF-0123-456789ABCDEF";

TEST(JobDescriptionJson, WrittenRecordReadsBackBareAndWrapped) {
  AnalyzerRecord record = DefaultJobDescription();
  record.job_identifier = teskcore::utility::Guid::StringToGUID(kGuid, 36);
  record.job_input.ProjectPath = u"/p/q.qxp";
  record.job_input.FieldType = 2;
  record.job_input.StepTime = boost::rational<std::int64_t>(1001, 30000);
  // Filled by position, so the order of the fields matters: the fourth value, 8, is read back as
  // half_winy and the sixth, 0.01f, as threshold. The neighbouring 7 and 8 differ, so a swap would
  // show.
  record.selector = {500, 4, 7, 8, 12, 0.01f, 1.0f, 6000.0f, true, 0.1f, 15.0f};
  record.tracker = TrackerParameters();
  record.tracker.kill_tracks_shorter_than = -3;
  // An identifier that is set by hand and not computed from the parameters shows that a stored one
  // is read back instead of being derived again.
  record.tracker_identifier.Data1 = 99;
  record.job_stage = 1;
  const teskcore::serialization::Variant value = WriteJobDescriptionJson(record);
  // The bare text and the one inside a wrapper object must give the same record.
  for (const bool wrapped : {false, true}) {
    const AnalyzerRecord read =
        ParseDescription(teskcore::serialization::GetJSONUTF8String(value, wrapped));
    EXPECT_EQ(read.job_identifier, record.job_identifier);
    EXPECT_EQ(read.job_input.ProjectPath, record.job_input.ProjectPath);
    EXPECT_EQ(read.job_input.FieldType, 2);
    EXPECT_EQ(read.job_input.StepTime, record.job_input.StepTime);
    EXPECT_EQ(read.selector.max_count, 500u);
    EXPECT_EQ(read.selector.half_winy, 8u);
    EXPECT_EQ(read.selector.threshold, 0.01f);
    EXPECT_TRUE(read.selector.presmoothing);
    EXPECT_EQ(read.tracker.kill_tracks_shorter_than, -3);
    // Not set by this test: 0.7 is what a fresh TrackerParameters holds, carried through the text.
    EXPECT_EQ(read.tracker.tolerance_min_correlation, 0.7);
    EXPECT_EQ(read.tracker_identifier, record.tracker_identifier);
    EXPECT_EQ(read.job_stage, 1);
  }
}

TEST(JobDescriptionJson, MissingKeysTakeTheirDefaults) {
  const AnalyzerRecord empty = ParseDescription("{}");
  EXPECT_EQ(empty.job_identifier, teskcore::utility::Guid{});
  EXPECT_EQ(empty.job_input.FieldType, -1);  // no job input: its defaults
  EXPECT_EQ(empty.selector.max_count, 0u);
  EXPECT_FALSE(empty.selector.presmoothing);
  EXPECT_EQ(empty.tracker.max_iterations, 25u);  // no tracker: the tracker's defaults
  EXPECT_EQ(empty.tracker.color_correction_affine, 2);
  EXPECT_TRUE(empty.tracker.affine_verification);
  EXPECT_EQ(empty.job_stage, 0);
  // Without a "tracker_guid" the identifier is computed from the selector and tracker parameters
  // just read.
  EXPECT_EQ(empty.tracker_identifier,
            qel::analysis::Analyzer::GetIdentifierForTracker(empty.selector, empty.tracker));

  // A section that is present but incomplete takes other defaults than an absent one: FieldType
  // becomes 0 instead of -1, and affine_verification false instead of true.
  const AnalyzerRecord partial = ParseDescription(
      R"({"job_input_parameters": {}, "selector_params": {"max_count": 5}, "tracker_params": {"max_iterations": 9}})");
  EXPECT_EQ(partial.job_input.FieldType, 0);  // a job input without "FieldType"
  // Missing keys are not simply zeroed: this threshold falls back to 5, the plain one below to 0.
  EXPECT_EQ(partial.selector.eig_ratio_threshold, 5.0f);
  EXPECT_EQ(partial.selector.threshold, 0.0f);
  EXPECT_EQ(partial.tracker.tolerance_primary_color_threshold, 5.0);
  EXPECT_EQ(partial.tracker.kill_tracks_shorter_than, 0);
  EXPECT_FALSE(partial.tracker.affine_verification);
  EXPECT_EQ(partial.tracker_identifier,
            qel::analysis::Analyzer::GetIdentifierForTracker(partial.selector, partial.tracker));

  // A GUID in the text takes precedence over the computed identifier.
  const AnalyzerRecord kept = ParseDescription(std::string(R"({"tracker_guid": ")") + kGuid + R"("})");
  EXPECT_EQ(kept.tracker_identifier, teskcore::utility::Guid::StringToGUID(kGuid, 36));
}

TEST(JobDescriptionJson, IntegersOfEitherSignAndTheLowBitsOfTheStage) {
  const AnalyzerRecord record = ParseDescription(
      R"({"selector_params": {"spacing": -2, "threshold": 3, "presmoothing": "true"},)"
      R"( "tracker_params": {"color_correction_affine": 4294967298, "tolerance_affine": -1, "affine_verification": 0},)"
      R"( "job_stage": 4294967297})");
  // The negative number wraps in 64 bits, so -2 is held as 2^64 - 2.
  EXPECT_EQ(record.selector.spacing, static_cast<std::uint64_t>(-2));
  EXPECT_EQ(record.selector.threshold, 3.0f);
  // The text "true" is accepted for a boolean, and so is the integer 0 further down; the double
  // 1.0 is refused in the next test.
  EXPECT_TRUE(record.selector.presmoothing);
  // 4294967298 is 2^32 + 2, and the low 32 bits leave 2. The stage, 2^32 + 1, becomes 1 in the
  // same way.
  EXPECT_EQ(record.tracker.color_correction_affine, 2);
  EXPECT_EQ(record.tracker.tolerance_affine, -1.0);
  EXPECT_FALSE(record.tracker.affine_verification);
  EXPECT_EQ(record.job_stage, 1);
}

TEST(JobDescriptionJson, DamagedTextsRaiseTheirErrors) {
  struct Case {
    const char* name;
    std::string json;
    const char* error;
  };
  // The first text breaks off and fails as JSON; the others are well-formed but hold a value of
  // the wrong kind, or a GUID one character short, and fail in the conversion.
  const Case cases[] = {
      {"not JSON", "{\"job_stage\": ", "JSON not well-formed"},
      {"stage as text", R"({"job_stage": "1"})", "bad cast"},
      {"description not an object", "[1]", "bad cast"},
      {"selector not an object", R"({"selector_params": 3})", "bad cast"},
      {"35-character GUID", R"({"job_guid": "01234567-89AB-CDEF-0123-456789ABCDE"})", "bad cast"},
      {"GUID as a number", R"({"tracker_guid": 7})", "bad cast"},
      {"boolean as a double", R"({"tracker_params": {"affine_verification": 1.0}})", "bad cast"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf([&] { ParseDescription(c.json); }), c.error) << c.name;

  EXPECT_EQ(ErrorOf([] { ParseJobInputParamsJson(u"not json"); }), "JSON not well-formed");
  EXPECT_EQ(ErrorOf([] { ParseJobInputParamsJson(u"3"); }), "bad cast");
  // A rational cannot have a zero denominator. Any exception will do here, so its text is not
  // pinned down.
  EXPECT_NE(ErrorOf([] { ParseJobInputParamsJson(u"{\"Duration\": {\"value\": 1, \"scale\": 0}}"); }), "none");
}

TEST(JobDescriptionJson, JobInputAndGuidTextsReadBareOrWrapped) {
  const JobInputParameters input = ParseJobInputParamsJson(
      u"{\"SerializerWrappedObject\": {\"ProjectPath\": \"/a\", \"FieldType\": 4294967295, "
      u"\"StartTime\": {\"value\": 2, \"scale\": 4}}}");
  EXPECT_EQ(input.ProjectPath, u"/a");
  // 4294967295 has all 32 bits set, which reads as -1 in a signed 32-bit field.
  EXPECT_EQ(input.FieldType, -1);
  // boost::rational keeps its lowest terms, so 2/4 compares equal to 1/2.
  EXPECT_EQ(input.StartTime, boost::rational<std::int64_t>(1, 2));
  EXPECT_EQ(input.Duration, boost::rational<std::int64_t>(0, 1));
  EXPECT_EQ(input.TrailingFactor, 1.0);

  teskcore::utility::Guid guid;
  guid.Data1 = 0xABCDEF01u;
  EXPECT_EQ(ParseWrappedGuidJson(WriteGuidJson(guid)), guid);
  // Text after the 36th character is ignored, whereas a GUID that is too short is an error.
  EXPECT_EQ(ParseWrappedGuidJson(teskcore::utility::UTF8to16(
                std::string("{\"SerializerWrappedObject\": \"") + kGuid + "trailing\"}")),
            teskcore::utility::Guid::StringToGUID(kGuid, 36));
  // An object without the wrapper key is not unwrapped, and an object is no GUID text.
  EXPECT_EQ(ErrorOf([] { ParseWrappedGuidJson(u"{\"a\": 1}"); }), "bad cast");
}

}  // namespace
}  // namespace vistrel::testing
