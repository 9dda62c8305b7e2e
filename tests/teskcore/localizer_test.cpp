/*
 * Covers how a localization key yields its default text and how ThrowError turns such a key into a
 * reported error. The Localizer cases compare the UTF-16 text obtained from a UTF-8 key. The error
 * tests follow one call through its effects: caret markers are filled with the given values, the
 * record is kept, listeners are told, and a ConfigError is thrown. Records and listeners outlast
 * the call that made them, so the tests clear or remove them.
 */
#include "teskcore/config/ConfigError.h"
#include "teskcore/config/Localizer.h"

#include <gtest/gtest.h>

#include <string>

namespace teskcore::config {
namespace {

struct LocalizerCase {
  const char* name;
  std::string key;
  utility::UTF16String text;
};

class LocalizerTest : public ::testing::TestWithParam<LocalizerCase> {};

TEST_P(LocalizerTest, GivesTheDefaultText) { EXPECT_EQ(Localizer::Get(GetParam().key), GetParam().text); }

// The text is what follows the first equals sign, and a key without one gives an empty text. A
// COMMENT marker drops the rest, and an MSWindows marker drops what stands before it, so
// Mac{{*MSWindows*}}Win #{rsquo}{{*COMMENT*}}a note becomes Win and a right quote. Known entities
// are replaced, while an unknown or unclosed one stays as written, as do %s, ^2 and @0.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocalizerTest,
    ::testing::Values(
        LocalizerCase{"Plain", "$$$/qel/analysis/parameter/name/AnalyzeButton=Analyze", u"Analyze"},
        LocalizerCase{"TranslatorNoteDropped",
                      "$$$/Plugin/AnalysisEffect/PressAnalyze=Click Analyze to begin."
                      "{{*COMMENT*}}Analyze must match param button, STR#0010",
                      u"Click Analyze to begin."},
        LocalizerCase{"Apostrophe",
                      "$$$/Plugin/AnalysisServer/Error/TimeRemapLayerError=%s doesn#{rsquo}t work with Time Remapping",
                      u"%s doesn\u2019t work with Time Remapping"},
        LocalizerCase{"Quotes", "$$$/k=for layer #{ldquo}^2#{rdquo} requires", u"for layer \u201C^2\u201D requires"},
        LocalizerCase{"CarriageReturns", "$$$/QX/Vistrel/LStr/0000=Vistrel, v%d.%d#{cr}#{cr}Extracts",
                      u"Vistrel, v%d.%d\r\rExtracts"},
        LocalizerCase{"OnlyTheFirstEqualsSplits", "$$$/k=a=b", u"a=b"},
        LocalizerCase{"UnknownEntityKept", "$$$/k=#{nbsp}#{cr", u"#{nbsp}#{cr"},
        LocalizerCase{"Utf8Default", "$$$/k=Gr\xC3\xB6\xC3\x9F" "e", u"Gr\u00F6\u00DFe"},
        LocalizerCase{"EmptyDefault", "$$$/k=", u""},
        LocalizerCase{"NoDefault", "$$$/k", u""},
        LocalizerCase{"PlaceholdersKept", "$$$/Plugin/AnalysisState/Errors/DimensionSubstring=@0x@1", u"@0x@1"},
        LocalizerCase{"WindowsWordingKept",
                      "$$$/qel/analysis/Vistrel/usability/ContextClickToCreateLine2=Control-click the target "
                      "or{{*MSWindows*}}Right-click the target or",
                      u"Right-click the target or"},
        LocalizerCase{"WindowsWordingBeforeANote", "$$$/k=Mac{{*MSWindows*}}Win #{rsquo}{{*COMMENT*}}a note",
                      u"Win \u2019"}),
    [](const ::testing::TestParamInfo<LocalizerCase>& param_info) { return std::string(param_info.param.name); });

class ThrowErrorTest : public ::testing::Test {
 protected:
  // The tests count records exactly, so leftovers from an earlier test would break them. Clearing
  // afterwards as well keeps these errors from reaching other tests in the same process.
  void SetUp() override { ClearRecordedErrors(); }
  void TearDown() override { ClearRecordedErrors(); }
};

TEST_F(ThrowErrorTest, FillsTheValuesRecordsAndThrows) {
  const std::string key =
      "$$$/Plugin/AnalysisState/Error/SizeMismatch=^1 for layer #{ldquo}^2#{rdquo} requires re-analysis "
      "because the source dimensions have changed from ^3 to ^4";
  try {
    ThrowError(1, key, 1273, 1, true, u"Vistrel", u"Shot 1", u"1920x1080", u"1280x720");
    // FAIL returns from the test, so the checks below run only if a ConfigError was caught.
    FAIL() << "ThrowError returned";
  } catch (const ConfigError& error) {
    const utility::UTF16String expected =
        u"Vistrel for layer \u201CShot 1\u201D requires re-analysis because the source dimensions have changed "
        u"from 1920x1080 to 1280x720";
    EXPECT_EQ(error.GetRecord().message, expected);
    // what() carries the same message in UTF-8: the left quote U+201C becomes the bytes E2 80 9C.
    EXPECT_EQ(std::string(error.what()),
              "Vistrel for layer \xE2\x80\x9CShot 1\xE2\x80\x9D requires re-analysis because the source "
              "dimensions have changed from 1920x1080 to 1280x720");
  }
  // The record survives the caught exception. It keeps the key as passed, markers included, next
  // to the filled message.
  const auto recorded = GetRecordedErrors();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].level, 1);
  EXPECT_EQ(recorded[0].key, key);
  EXPECT_EQ(recorded[0].error_number, 1273);
  EXPECT_EQ(recorded[0].error_group, 1);
  EXPECT_TRUE(recorded[0].show_to_user);
}

TEST_F(ThrowErrorTest, EmptyValuesLeaveTheirPlaceEmptyAndOtherCaretsStay) {
  EXPECT_THROW(ThrowError(1, "$$$/teskcore/utility/Error/InvalidTypeConversion=Invalid type conversion.", 105, 21,
                          true),
               ConfigError);
  // Only one value is given, so ^1 becomes a and ^2 becomes nothing, while ^5 and the lone caret
  // are not value markers and stay: [a||^5|^].
  EXPECT_THROW(ThrowError(2, "$$$/k=[^1|^2|^5|^]", 0, 0, false, u"a"), ConfigError);
  const auto recorded = GetRecordedErrors();
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[0].message, u"Invalid type conversion.");
  EXPECT_EQ(recorded[0].error_number, 105);
  EXPECT_EQ(recorded[0].error_group, 21);
  EXPECT_EQ(recorded[1].message, u"[a||^5|^]");
  EXPECT_FALSE(recorded[1].show_to_user);
}

TEST_F(ThrowErrorTest, ListenersAreToldEveryErrorUntilRemoved) {
  std::vector<std::string> first, second;
  // The listeners hold references to the local vectors, so both must be removed before the test
  // returns. The checks in between use EXPECT for that reason, as a failed ASSERT would leave
  // early.
  const std::uint64_t one = AddErrorListener([&](const ConfigErrorRecord& r) { first.push_back(r.key); });
  const std::uint64_t two = AddErrorListener([&](const ConfigErrorRecord& r) { second.push_back(r.key); });
  EXPECT_NE(one, two);
  EXPECT_THROW(ThrowError(1, "$$$/k/a=a", 0, 0, true), ConfigError);
  RemoveErrorListener(one);
  EXPECT_THROW(ThrowError(2, "$$$/k/b=b", 0, 0, false), ConfigError);
  RemoveErrorListener(two);
  EXPECT_THROW(ThrowError(1, "$$$/k/c=c", 0, 0, true), ConfigError);
  EXPECT_EQ(first, std::vector<std::string>{"$$$/k/a=a"});
  // Error b was raised with show_to_user false and still reached the remaining listener. Error c
  // found no listener, yet it counts among the three records.
  EXPECT_EQ(second, (std::vector<std::string>{"$$$/k/a=a", "$$$/k/b=b"}));
  EXPECT_EQ(GetRecordedErrors().size(), 3u);
}

}  // namespace
}  // namespace teskcore::config
