/*
 * Holds JSONParse to the same verdict and the same tree as nlohmann's parser, on fixed edge cases
 * and on random texts. Both results are turned into one-line text by Describe, nlohmann's after
 * FromNlohmann has rebuilt it from Variant values, so a refusal, a different number kind or a
 * changed bit all show up as a string difference. The later tests cover what needs its own input:
 * nesting at the depth limit, special bytes at shifting offsets, and a string of many megabytes.
 */
#include "teskcore/serialization/Json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <string_view>

#include "tests/support/gcc_false_positives.h"

namespace teskcore::serialization {
namespace {

// Kind and value of a tree in one line, doubles by their bits, so two trees
// compare as text and a difference shows where it is.
std::string Describe(const Variant& variant) {
  // A null Variant means the text was refused, while a Variant holding an empty any is JSON null.
  // The two must print differently, or a refusal would pass for a parsed null.
  if (!variant) return "<none>";
  const boost::any& value = *variant;
  if (value.empty()) return "null";
  if (value.type() == typeid(bool)) return boost::any_cast<bool>(value) ? "true" : "false";
  // The prefix keeps the integer kinds apart: 5 prints as u5 when held as uint64 and as i5 when
  // held as int64, so a reader that picks the wrong kind fails even if the number is right.
  if (value.type() == typeid(std::int64_t)) return "i" + std::to_string(boost::any_cast<std::int64_t>(value));
  if (value.type() == typeid(std::uint64_t)) return "u" + std::to_string(boost::any_cast<std::uint64_t>(value));
  if (value.type() == typeid(double)) {
    char bits[32];
    // Needs 18 bytes: the d, sixteen hex digits and the NUL. 1.5 gives d3ff8000000000000, and -0.0
    // differs from 0.0 in its first digit.
    std::snprintf(bits, sizeof bits, "d%016llx",
                  static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(boost::any_cast<double>(value))));
    return bits;
  }
  if (value.type() == typeid(std::string)) {
    const auto& text = boost::any_cast<const std::string&>(value);
    // The length in front keeps contents from passing for structure: the one string a,b prints as
    // s3:a,b and cannot be mistaken for two elements.
    std::string out = "s";
    out += std::to_string(text.size());
    out += ':';
    out += text;
    return out;
  }
  std::string out;
  if (value.type() == typeid(VariantArray)) {
    out = "[";
    for (const auto& element : boost::any_cast<const VariantArray&>(value)) out += Describe(element) + ",";
    return out + "]";
  }
  if (value.type() == typeid(VariantObject)) {
    out = "{";
    for (const auto& [key, member] : boost::any_cast<const VariantObject&>(value)) {
      out += std::to_string(key.size()) + ":" + key + "=" + Describe(member) + ",";
    }
    return out + "}";
  }
  return "<other>";
}

Variant FromNlohmann(const nlohmann::json& json) {
  switch (json.type()) {
    case nlohmann::json::value_t::null: return MakeVariant(boost::any());
    case nlohmann::json::value_t::boolean: return MakeVariant(json.get<bool>());
    // nlohmann gives number_integer to integers written with a minus sign and number_unsigned to
    // the rest, moving to number_float when the value does not fit. So -0 is an int64 zero here,
    // and JSONParse must make the same choice.
    case nlohmann::json::value_t::number_integer: return MakeVariant(json.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: return MakeVariant(json.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: return MakeVariant(json.get<double>());
    case nlohmann::json::value_t::string: return MakeVariant(json.get<std::string>());
    case nlohmann::json::value_t::array: {
      VariantArray array;
      for (const auto& element : json) array.push_back(FromNlohmann(element));
      return MakeVariant(std::move(array));
    }
    case nlohmann::json::value_t::object: {
      VariantObject object;
      for (const auto& [key, member] : json.items()) object[key] = FromNlohmann(member);
      return MakeVariant(std::move(object));
    }
    default: return nullptr;
  }
}

// What nlohmann's own parser makes of the text, with our two extra refusals
// (a NUL anywhere and deep nesting): the reading ours must agree with. Only
// for texts nesting fewer than kMaxJSONDepth levels.
std::string ReadWithNlohmann(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return "<none>";
  // The last argument turns exceptions off, so malformed text comes back as a discarded value.
  // NULs are ruled out beforehand because nlohmann's lexer takes one as the end of the input and
  // could accept what stands before it.
  const nlohmann::json json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  return json.is_discarded() ? "<none>" : Describe(FromNlohmann(json));
}

struct TextCase {
  const char* name;
  std::string text;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing parameter would be
// printed as the raw bytes of the struct.
void PrintTo(const TextCase& text_case, std::ostream* out) { *out << text_case.name; }

class JsonReaderAgreesWithNlohmann : public ::testing::TestWithParam<TextCase> {};

TEST_P(JsonReaderAgreesWithNlohmann, OnTheSameText) {
  EXPECT_EQ(Describe(JSONParse(GetParam().text)), ReadWithNlohmann(GetParam().text)) << GetParam().text;
}

// Several number cases separate the digits from the final value. A 1 with 400 zeros overflows on
// its own, but with e-500 it is 1e-100 and must be read. 2e-324 lies below half the smallest
// denormal, about 2.47e-324, and rounds to zero, whereas 1e309 has no finite double and is
// refused. Integers just outside the 64-bit ranges, such as 9223372036854775808 with a minus sign
// and one more, become doubles instead of wrapping.
INSTANTIATE_TEST_SUITE_P(
    Texts, JsonReaderAgreesWithNlohmann,
    ::testing::Values(
        // Numbers: kinds at the edges of each range, and the grammar's refusals.
        TextCase{"MinusZero", "-0"}, TextCase{"MinusZeroFraction", "-0.0"}, TextCase{"ZeroExponent", "0e0"},
        TextCase{"Int64MaxPlusOne", "9223372036854775808"}, TextCase{"Int64MinMinusOne", "-9223372036854775809"},
        TextCase{"UInt64MaxPlusOne", "18446744073709551616"},
        TextCase{"LongInteger", "123456789012345678901234567890"}, TextCase{"UpperExponent", "1E+2"},
        TextCase{"NegativeExponent", "25e-1"}, TextCase{"Denormal", "4.9406564584124654e-324"},
        TextCase{"BelowHalfTheSmallestDenormal", "2e-324"}, TextCase{"Underflow", "1e-400"},
        TextCase{"NegativeUnderflow", "-1e-400"}, TextCase{"HugeNegativeExponent", "1.5e-99999999999999999999"},
        TextCase{"UnderflowByLeadingZeros", "0." + std::string(400, '0') + "1"},
        TextCase{"OverflowByDigits", "1" + std::string(400, '0')},
        TextCase{"ManyDigitsScaledBack", "1" + std::string(400, '0') + "e-500"},
        TextCase{"Overflow", "-1e309"}, TextCase{"HugeExponent", "1e99999999999999999999"},
        TextCase{"ZeroWithHugeExponent", "0e99999999999999999999"},
        TextCase{"LongFraction", "0.1000000000000000055511151231257827021181583404541015625"},
        TextCase{"Plus", "+1"}, TextCase{"LeadingDot", ".5"}, TextCase{"TrailingDot", "1."},
        TextCase{"BareExponent", "1e"}, TextCase{"SignedBareExponent", "1e+"}, TextCase{"MinusOnly", "-"},
        TextCase{"MinusLeadingZero", "-01"}, TextCase{"DoubleZero", "00"}, TextCase{"Hex", "0x10"},
        TextCase{"MinusSpace", "- 1"}, TextCase{"Infinity", "Infinity"}, TextCase{"DoubleMinus", "--1"},
        // Literals and whitespace.
        TextCase{"Literals", " [true,false,null]\r\n\t"}, TextCase{"CapitalTrue", "True"},
        TextCase{"ShortTrue", "tru"}, TextCase{"TrueAndMore", "truex"}, TextCase{"FormFeedSpace", "\f1"},
        TextCase{"VerticalTabSpace", "[1\v]"}, TextCase{"TwoValues", "1 2"},
        TextCase{"ByteOrderMark", "\xEF\xBB\xBF" "1"}, TextCase{"ByteOrderMarkOnly", "\xEF\xBB\xBF"},
        TextCase{"ByteOrderMarkAfterSpace", " \xEF\xBB\xBF" "1"}, TextCase{"ByteOrderMarkInArray", "[\xEF\xBB\xBF" "1]"},
        // Strings: escapes, surrogate pairs, UTF-8 accepted and refused.
        TextCase{"Escapes", R"("\"\\\/\b\f\n\r\t")"}, TextCase{"UnknownEscape", R"("\a")"},
        TextCase{"EscapedNul", R"("a\u0000b")"}, TextCase{"UpperHex", R"("\u00E9\u20AC")"},
        TextCase{"SurrogatePair", R"("\uD83D\uDE00")"}, TextCase{"LowSurrogateFirst", R"("\uDE00\uD83D")"},
        TextCase{"HighSurrogateThenLetter", R"("\uD83Dx")"}, TextCase{"TwoHighSurrogates", R"("\uD83D\uD83D")"},
        TextCase{"HighSurrogateAtEnd", R"("\uD83D)"}, TextCase{"ShortEscape", R"("\u12")"},
        TextCase{"BadHexDigit", R"("\u12G4")"}, TextCase{"BackslashAtEnd", "\"\\"},
        TextCase{"Unterminated", "\"abc"}, TextCase{"Delete", "\"\x7F\""}, TextCase{"Tab", "\"\t\""},
        TextCase{"TwoByte", "\"\xC3\xA9\""}, TextCase{"ThreeByte", "\"\xE2\x82\xAC\""},
        TextCase{"FourByte", "\"\xF0\x9F\x98\x80\""}, TextCase{"LargestCodePoint", "\"\xF4\x8F\xBF\xBF\""},
        TextCase{"PastLargestCodePoint", "\"\xF4\x90\x80\x80\""}, TextCase{"OverlongSlash", "\"\xC0\xAF\""},
        TextCase{"OverlongTwoByte", "\"\xC1\xBF\""}, TextCase{"OverlongThreeByte", "\"\xE0\x9F\xBF\""},
        TextCase{"OverlongFourByte", "\"\xF0\x8F\xBF\xBF\""}, TextCase{"EncodedSurrogate", "\"\xED\xA0\x80\""},
        TextCase{"LastBeforeSurrogates", "\"\xED\x9F\xBF\""}, TextCase{"LoneContinuation", "\"\x80\""},
        TextCase{"TruncatedSequence", "\"\xE2\x82\""}, TextCase{"SequenceCutByQuote", "\"\xE2\"\x82"},
        TextCase{"LeadF5", "\"\xF5\x80\x80\x80\""}, TextCase{"LeadFF", "\"\xFF\""},
        TextCase{"NonAsciiOutsideString", "[\xC3\xA9]"},
        // Structure.
        TextCase{"Nested", R"({"a":[1,{"b":null}],"c":{}})"}, TextCase{"SpacedStructure", " { \"a\" : [ ] , \"b\" : { } } "},
        TextCase{"DuplicateKeys", R"({"a":1,"b":2,"a":[3]})"}, TextCase{"EmptyKey", R"({"":0})"},
        TextCase{"LeadingComma", "[,1]"}, TextCase{"DoubleComma", "[1,,2]"}, TextCase{"ObjectTrailingComma", R"({"a":1,})"},
        TextCase{"MissingColon", R"({"a" 1})"}, TextCase{"NumberKey", "{1:2}"}, TextCase{"MissingComma", "[1 2]"},
        TextCase{"MismatchedClose", "[}"}, TextCase{"ExtraClose", "[]]"}, TextCase{"ObjectInArray", "[{}]"},
        TextCase{"ColonInArray", "[1:2]"}, TextCase{"OnlyComma", ","}, TextCase{"KeyThenComma", R"({"a",1})"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Random texts from JSON's own tokens, some damaged, read both ways.
TEST(JsonReader, AgreesWithNlohmannOnRandomTexts) {
  // Tokens are joined without separators, so neighbours can merge: 1.5 followed by 2e-3 reads as
  // 1.52e-3. The quote with a backslash opens a string and escapes whatever token comes next.
  static const std::string_view kTokens[] = {
      "[", "]", "{", "}", ",", ":", " ", "\n", "\"a\"", "\"\"", "\"k\\u00e9\\ud83d\\ude00\"", "\"x\\n\\\"y\"",
      "\"\xC3\xA9\"", "0", "-0", "12", "-7", "1.5", "2e-3", "1E400", "1e-400", "18446744073709551616", "-",
      ".", "e", "true", "false", "null", "\"\\", "\xE2\x82", "\"\xF0\x9F\x98\x80 plain text long enough\""};
  // The seed is fixed and the engine's output is set by the standard, so a failing text turns up
  // again on every run.
  std::mt19937_64 random(17);
  int accepted = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    std::string text;
    // Twelve tokens with at most one bracket each keep the nesting to twelve levels, since
    // ReadWithNlohmann does not apply the depth limit itself.
    const int tokens = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < tokens; ++i) text += kTokens[random() % std::size(kTokens)];
    // The cast keeps the low byte, so the damage can be a NUL, a control character or a byte that
    // breaks UTF-8.
    if (random() % 4 == 0 && !text.empty()) text[random() % text.size()] = static_cast<char>(random());
    const std::string ours = Describe(JSONParse(text));
    ASSERT_EQ(ours, ReadWithNlohmann(text)) << text;
    if (ours != "<none>") ++accepted;
  }
  // Enough of the texts must be JSON for the comparison to mean something.
  EXPECT_GT(accepted, 500);
}

std::string Nested(int depth) {
  std::string text;
  // Even levels are arrays and odd ones objects; the closing loop counts down so that each level
  // gets its matching bracket. Depth 3 gives [{"k":["leaf"]}].
  for (int i = 0; i < depth; ++i) text += i % 2 == 0 ? "[" : R"({"k":)";
  text += "\"leaf\"";
  for (int i = depth - 1; i >= 0; --i) text += i % 2 == 0 ? "]" : "}";
  return text;
}

TEST(JsonReader, MixedNestingStopsAfterTheLimit) {
  // ReadWithNlohmann has no depth check and returns a tree for this text, so equality also proves
  // that JSONParse accepts nesting of exactly kMaxJSONDepth.
  EXPECT_EQ(Describe(JSONParse(Nested(kMaxJSONDepth))), ReadWithNlohmann(Nested(kMaxJSONDepth)));
  EXPECT_EQ(JSONParse(Nested(kMaxJSONDepth + 1)), nullptr);
  // Siblings do not add up: two arrays of full depth side by side are fine.
  const std::string two = "[" + Nested(kMaxJSONDepth - 1) + "," + Nested(kMaxJSONDepth - 1) + "]";
  EXPECT_NE(JSONParse(two), nullptr);
}

// Strings are scanned eight bytes at a time; put each kind of special byte
// at every position of a word, past the first word and near the end.
TEST(JsonReader, SpecialBytesAnywhereInAWordAreSeen) {
  // Each entry stands between the quotes of a string. Some are valid escapes or characters, others
  // must be refused; the bare quote closes the string early and leaves at least one stray quote
  // behind it.
  const std::string_view kSpecials[] = {"\\\"", "\\\\", "\\u00e9", "\\ud83d\\ude00", "\xC3\xA9", "\xE2\x82\xAC",
                                        "\xF0\x9F\x98\x80", "\x01", "\x1F", "\xFF", "\xC3", "\"", "\\x"};
  for (const std::string_view special : kSpecials) {
    // Twenty prefix lengths move the special bytes through all eight offsets of a word more than
    // twice. The suffixes leave nothing, less than a word, just over a word or three words of
    // plain text after them, so a fast scan and its byte-wise tail both get their turn.
    for (std::size_t before = 0; before < 20; ++before) {
      for (const std::size_t after : {std::size_t{0}, std::size_t{3}, std::size_t{9}, std::size_t{24}}) {
        VISTREL_GCC_RESTRICT_FALSE_POSITIVE_BEGIN
        const std::string text = "\"" + std::string(before, 'a') + std::string(special) + std::string(after, 'b') + "\"";
        VISTREL_GCC_RESTRICT_FALSE_POSITIVE_END
        ASSERT_EQ(Describe(JSONParse(text)), ReadWithNlohmann(text)) << text;
      }
    }
  }
}

TEST(JsonReader, ResultsSizedStringReadsWhole) {
  // A job's results: one base64 string of about 12.8 MB among small members.
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // The length is one more than a multiple of eight, so the payload does not divide evenly into
  // eight-byte words. The loop below stops before the last character, which stays '='.
  std::string payload(12'800'001, '=');
  std::mt19937 random(3);
  for (std::size_t i = 0; i + 1 < payload.size(); ++i) payload[i] = kAlphabet[random() % 64];
  const std::string text = R"({"id":7,"value":{"NumFeatures":2000,"NumFrames":300,"Features":")" + payload +
                           R"(","Escaped":"tab\there"}})";

  const Variant tree = JSONParse(text);
  ASSERT_NE(tree, nullptr);
  const Variant value = GetVariantInObject(tree, "value");
  EXPECT_EQ(VariantCast<std::string>(GetVariantInObject(value, "Features")), payload);
  EXPECT_EQ(VariantCast<std::string>(GetVariantInObject(value, "Escaped")), "tab\there");
  EXPECT_EQ(VariantCast<std::uint64_t>(GetVariantInObject(value, "NumFrames")), 300u);

  // The same text damaged once deep inside the string, and cut short.
  std::string damaged = text;
  // The payload is nearly the whole text, so its middle byte lies inside the string, where a raw
  // control character is not allowed.
  damaged[damaged.size() / 2] = '\x02';
  EXPECT_EQ(JSONParse(damaged), nullptr);
  // Only 25 bytes follow the payload, so dropping 40 cuts into the payload itself and leaves the
  // string without its closing quote.
  EXPECT_EQ(JSONParse(std::string_view(text).substr(0, text.size() - 40)), nullptr);
}

}  // namespace
}  // namespace teskcore::serialization
