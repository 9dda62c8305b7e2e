/*
 * Tests the JSON writer and reader together, mostly by printing a value, parsing the text and
 * comparing the two trees. RoundTrip does the first two steps and SameTree the third, insisting on
 * identical kinds and not just equal values. Other tests fix the reader alone: how number kinds
 * are chosen, which texts give null and how deep nesting may go. The UTF-16 entry points get the
 * same treatment, and a final loop feeds randomly damaged text to the parser and reprints whatever
 * still parses.
 */
#include "teskcore/serialization/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <bit>

namespace teskcore::serialization {
namespace {

// Same kinds and values all the way down; doubles compared bit for bit.
::testing::AssertionResult SameTree(const boost::any& a, const boost::any& b);

::testing::AssertionResult SameTree(const Variant& a, const Variant& b) {
  // Two null handles count as equal, but one null handle never equals a handle holding an empty
  // any: the first is no value, the second JSON null.
  if (!a || !b) {
    if (!a && !b) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "one side is null";
  }
  return SameTree(*a, *b);
}

::testing::AssertionResult SameTree(const boost::any& a, const boost::any& b) {
  // Checking the types first makes the casts of b below valid. An empty any reports void as its
  // type, so once the types match, testing a alone for emptiness is enough.
  if (a.type() != b.type()) {
    return ::testing::AssertionFailure() << a.type().name() << " against " << b.type().name();
  }
  if (a.empty()) return ::testing::AssertionSuccess();
  if (a.type() == typeid(bool) && boost::any_cast<bool>(a) == boost::any_cast<bool>(b)) {
    return ::testing::AssertionSuccess();
  }
  if (a.type() == typeid(std::int64_t) && boost::any_cast<std::int64_t>(a) == boost::any_cast<std::int64_t>(b)) {
    return ::testing::AssertionSuccess();
  }
  if (a.type() == typeid(std::uint64_t) &&
      boost::any_cast<std::uint64_t>(a) == boost::any_cast<std::uint64_t>(b)) {
    return ::testing::AssertionSuccess();
  }
  // Comparing bits tells -0.0 from 0.0, which == would not. As in the other scalar branches,
  // unequal values fall through to the failure at the end.
  if (a.type() == typeid(double) &&
      std::bit_cast<std::uint64_t>(boost::any_cast<double>(a)) ==
          std::bit_cast<std::uint64_t>(boost::any_cast<double>(b))) {
    return ::testing::AssertionSuccess();
  }
  if (a.type() == typeid(std::string) &&
      boost::any_cast<const std::string&>(a) == boost::any_cast<const std::string&>(b)) {
    return ::testing::AssertionSuccess();
  }
  if (a.type() == typeid(VariantArray)) {
    const auto& x = boost::any_cast<const VariantArray&>(a);
    const auto& y = boost::any_cast<const VariantArray&>(b);
    if (x.size() != y.size()) return ::testing::AssertionFailure() << "array sizes differ";
    for (std::size_t i = 0; i < x.size(); ++i) {
      // The position is added while the recursion unwinds, so the path reads from the inside out:
      // a difference at index 1 of the member list ends in "at [1] at .list".
      if (auto same = SameTree(x[i], y[i]); !same) return same << " at [" << i << "]";
    }
    return ::testing::AssertionSuccess();
  }
  if (a.type() == typeid(VariantObject)) {
    const auto& x = boost::any_cast<const VariantObject&>(a);
    const auto& y = boost::any_cast<const VariantObject&>(b);
    // With equal counts, finding every key of x in y proves that the key sets are the same, so y
    // needs no pass of its own.
    if (x.size() != y.size()) return ::testing::AssertionFailure() << "member counts differ";
    for (const auto& [key, value] : x) {
      const Variant other = GetVariantInObject(y, key);
      if (!other) return ::testing::AssertionFailure() << "no member " << key;
      if (auto same = SameTree(value, other); !same) return same << " at ." << key;
    }
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "values differ";
}

// false asks for the bare value; with true the writer puts it under a wrapper key and the tree
// would no longer match the input.
Variant RoundTrip(const boost::any& value) { return JSONParse(GetJSONUTF8String(value, false)); }

struct KindCase {
  const char* name;
  boost::any value;
};

class JsonRoundTrip : public ::testing::TestWithParam<KindCase> {};

TEST_P(JsonRoundTrip, KeepsKindAndValue) {
  const Variant back = RoundTrip(GetParam().value);
  ASSERT_NE(back, nullptr) << GetJSONUTF8String(GetParam().value, false);
  EXPECT_TRUE(SameTree(GetParam().value, *back)) << GetJSONUTF8String(GetParam().value, false);
}

// Non-negative integers are given as uint64 and negative ones as int64, because the reader picks
// the kind by sign; an int64 zero would come back as uint64 and fail. WholeDouble needs the writer
// to mark 1.0 as a double, since a plain 1 reads as an integer. TwoPow63PlusOne,
// 9223372036854775809, is above the int64 range and has no exact double, so a detour through
// either type would change it.
INSTANTIATE_TEST_SUITE_P(
    Kinds, JsonRoundTrip,
    ::testing::Values(
        KindCase{"Null", boost::any()}, KindCase{"True", true}, KindCase{"False", false},
        KindCase{"MinusOne", std::int64_t{-1}},
        KindCase{"Int64Min", std::numeric_limits<std::int64_t>::min()},
        KindCase{"Zero", std::uint64_t{0}},
        KindCase{"TwoPow63PlusOne", std::uint64_t{(std::uint64_t{1} << 63) + 1}},
        KindCase{"UInt64Max", std::numeric_limits<std::uint64_t>::max()},
        KindCase{"FloatThousandthAsDouble", static_cast<double>(0.001f)},
        KindCase{"Thousandth", 0.001}, KindCase{"WholeDouble", 1.0}, KindCase{"NegativeZero", -0.0},
        KindCase{"Huge", 1.7976931348623157e308}, KindCase{"Denormal", 4.9406564584124654e-324},
        KindCase{"Third", 1.0 / 3.0}, KindCase{"EmptyText", std::string()},
        KindCase{"Utf8", std::string("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80")},
        KindCase{"Escapes", std::string("quote\" back\\ nl\n tab\t ctl\x01 slash/")},
        KindCase{"EmptyArray", VariantArray{}}, KindCase{"EmptyObject", VariantObject{}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Json, NestedTreeRoundTrips) {
  VariantObject inner;
  AddToObject(inner, "value", std::int64_t{-3});
  AddToObject(inner, "scale", std::uint64_t{30000});
  VariantArray list;
  AppendToArray(list, inner);
  // SameTree compares stored types, so this literal has to be held as std::string, the kind in
  // which the reader returns text, and not as a character pointer.
  AppendToArray(list, "x");
  AppendToArray(list, boost::any());
  VariantObject root;
  AddToObject(root, "StartTime", inner);
  AddToObject(root, "list", list);
  AddToObject(root, "ProjectPath", "");
  AddToObject(root, "presmoothing", false);

  const Variant back = RoundTrip(root);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(SameTree(boost::any(root), *back));
}

// The kinds change on the way, an int 7 returning as uint64 and a float as double, so members are
// checked one by one instead of with SameTree. The any holding a Variant must print as the value
// it points to, without an extra level.
TEST(Json, WriterWidensSmallNumbersAndFollowsSharedPointers) {
  VariantObject object;
  AddToObject(object, "int", 7);
  AddToObject(object, "float", 0.5f);
  AddToObject(object, "nested", boost::any(MakeVariant(std::int64_t{-2})));
  const Variant back = RoundTrip(object);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(VariantCast<std::uint64_t>(GetVariantInObject(back, "int")), 7u);
  EXPECT_EQ(VariantCast<double>(GetVariantInObject(back, "float")), 0.5);
  EXPECT_EQ(VariantCast<std::int64_t>(GetVariantInObject(back, "nested")), -2);
}

TEST(Json, WrappedValueSitsUnderTheWrapperKey) {
  const std::string text = GetJSONUTF8String(MakeVariant("8B1C35D0-0D51-4E8B-9B7E-93A1C0E1F2A3"), true);
  const Variant back = JSONParse(text);
  ASSERT_NE(back, nullptr) << text;
  const auto& object = VariantCast<VariantObject>(back);
  ASSERT_EQ(object.size(), 1u);
  EXPECT_EQ(VariantCast<std::string>(GetVariantInObject(object, "SerializerWrappedObject")),
            "8B1C35D0-0D51-4E8B-9B7E-93A1C0E1F2A3");
}

TEST(Json, UnprintableHoldRaisesBadCast) {
  EXPECT_THROW(GetJSONUTF8String(boost::any(std::u16string(u"wide")), false), BadCast);
  VariantObject object;
  // A plain char is not among the small numbers that get widened, and the exception has to come
  // out of the object that contains it.
  AddToObject(object, "bad", 'c');
  EXPECT_THROW(GetJSONUTF8String(boost::any(object), false), BadCast);
}

TEST(Json, InvalidUtf8IsPrintedAsReplacementCharacter) {
  // 0xFF never occurs in UTF-8. The writer replaces it with U+FFFD, bytes EF BF BD, while the
  // reader refuses such a byte outright. The literal is split because b is a hex digit and would
  // otherwise join the escape.
  const Variant back = RoundTrip(std::string("a\xFF" "b"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(VariantCast<std::string>(back), "a\xEF\xBF\xBD" "b");
}

// The text is only a view, so it must refer to a string literal or something else that outlives
// the test run; a temporary std::string would leave it dangling.
struct TextCase {
  const char* name;
  std::string_view text;
};

TEST(Json, NumbersTakeTheirKindFromTheText) {
  EXPECT_EQ(VariantCast<std::int64_t>(JSONParse("-5")), -5);
  EXPECT_EQ(VariantCast<std::uint64_t>(JSONParse("5")), 5u);
  EXPECT_EQ(VariantCast<std::uint64_t>(JSONParse("0")), 0u);
  EXPECT_EQ(VariantCast<std::uint64_t>(JSONParse("18446744073709551615")),
            std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(VariantCast<std::int64_t>(JSONParse("-9223372036854775808")),
            std::numeric_limits<std::int64_t>::min());
  // 2^64 is one more than uint64 can hold and becomes a double, which represents it exactly.
  EXPECT_EQ(VariantCast<double>(JSONParse("18446744073709551616")), 18446744073709551616.0);
  EXPECT_EQ(VariantCast<double>(JSONParse("1.5")), 1.5);
  EXPECT_EQ(VariantCast<double>(JSONParse("1e2")), 100.0);
  // This comparison holds for either sign of zero; the sign itself is checked by the NegativeZero
  // round trip, which compares bits.
  EXPECT_EQ(VariantCast<double>(JSONParse("-0.0")), 0.0);
}

TEST(Json, DuplicateKeyKeepsTheLastValue) {
  const Variant back = JSONParse(R"({"a": 1, "a": 2})");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(VariantCast<std::uint64_t>(GetVariantInObject(back, "a")), 2u);
}

class JsonMalformed : public ::testing::TestWithParam<TextCase> {};

TEST_P(JsonMalformed, GivesNull) { EXPECT_EQ(JSONParse(GetParam().text), nullptr); }

// EmbeddedNul passes its length of 5 explicitly. Built from the literal alone, the view would end
// at the NUL and show only [1], which is valid JSON. Overflow expects 1e400 to be refused instead
// of read as infinity.
INSTANTIATE_TEST_SUITE_P(
    Texts, JsonMalformed,
    ::testing::Values(TextCase{"Empty", ""}, TextCase{"Blank", "  \n"}, TextCase{"OpenObject", "{"},
                      TextCase{"OpenArray", "[1, 2"}, TextCase{"TrailingComma", "[1,]"},
                      TextCase{"KeyWithoutValue", R"({"a"})"}, TextCase{"BareWord", "nul"},
                      TextCase{"LeadingZero", "01"}, TextCase{"TrailingGarbage", "[1] x"},
                      TextCase{"SingleQuotes", "{'a': 1}"}, TextCase{"NotANumber", "NaN"},
                      TextCase{"Overflow", "1e400"}, TextCase{"Comment", "/* c */ 1"},
                      TextCase{"InvalidUtf8", "\"\xFF\""}, TextCase{"LoneSurrogate", R"("\ud800")"},
                      TextCase{"ControlCharacter", "\"a\x01\""}, TextCase{"UnquotedKey", "{a: 1}"},
                      TextCase{"EmbeddedNul", std::string_view("[1]\0]", 5)}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Depth 2 with the object pieces gives {"a":{"a":0}}; the innermost 0 is a scalar and adds no
// level.
std::string Nested(int depth, const char* open, const char* close) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += open;
  text += "0";
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

TEST(Json, NestingUpToTheLimitParses) {
  EXPECT_NE(JSONParse(Nested(kMaxJSONDepth, "[", "]")), nullptr);
  EXPECT_NE(JSONParse(Nested(kMaxJSONDepth, R"({"a":)", "}")), nullptr);
}

TEST(Json, NestingBeyondTheLimitGivesNull) {
  EXPECT_EQ(JSONParse(Nested(kMaxJSONDepth + 1, "[", "]")), nullptr);
  EXPECT_EQ(JSONParse(Nested(kMaxJSONDepth + 1, R"({"a":)", "}")), nullptr);
  // Shows that arrays and objects share one count: for a limit of 2k, k arrays around k + 1
  // objects make 2k + 1 levels, though neither kind passes the limit alone. This relies on
  // kMaxJSONDepth being even, since an odd limit would be met exactly and the text would parse.
  const std::string inner = Nested(kMaxJSONDepth / 2 + 1, R"({"a":)", "}");
  EXPECT_EQ(JSONParse(std::string(kMaxJSONDepth / 2, '[') + inner + std::string(kMaxJSONDepth / 2, ']')),
            nullptr);
  // Hostile depth must neither overflow the stack nor take long.
  EXPECT_EQ(JSONParse(std::string(1'000'000, '[')), nullptr);
}

}  // namespace
}  // namespace teskcore::serialization

namespace teskcore::serialization {
namespace {

TEST(JsonUtf16, TextRoundTripsThroughUtf16) {
  VariantObject object;
  AddToObject(object, "ProjectPath", std::string("C:/Proj\xC3\xA9ts/\xF0\x9F\x98\x80.qxp"));
  AddToObject(object, "FieldType", std::int64_t{-1});
  const utility::UTF16String text = GetJSONString(boost::any(object), false);
  EXPECT_NE(text.find(u"Proj\u00E9ts/\U0001F600"), utility::UTF16String::npos);

  const Variant back = JSONParse(text);
  ASSERT_NE(back, nullptr);
  // SameTree is in reach because an unnamed namespace reopened in the same translation unit is the
  // same namespace.
  EXPECT_TRUE(SameTree(boost::any(object), *back));
  EXPECT_EQ(JSONParse(utility::UTF16String(u"{\"a\":")), nullptr);
  EXPECT_EQ(JSONParse(utility::UTF16String()), nullptr);
}

TEST(JsonUtf16, UnpairedSurrogateIsNotWellFormed) {
  const char16_t high = 0xD83D, low = 0xDE00;
  EXPECT_NE(JSONParse(utility::UTF16String{u'"', high, low, u'"'}), nullptr);
  EXPECT_EQ(JSONParse(utility::UTF16String{u'"', high, u'"'}), nullptr);
  EXPECT_EQ(JSONParse(utility::UTF16String{u'"', low, high, u'"'}), nullptr);
  EXPECT_EQ(JSONParse(utility::UTF16String{u'"', u'a', high}), nullptr);
}

}  // namespace
}  // namespace teskcore::serialization

namespace teskcore::serialization {
namespace {

// Damaged text in any form must come back as a tree or as nothing, and a
// tree must print again; crashes and over-reads show under the sanitizers.
TEST(Json, MutatedTextNeverBreaksTheParser) {
  const std::string seed =
      R"({"job_guid":"8B1C35D0-0D51-4E8B-9B7E-93A1C0E1F2A3","job_stage":1,"list":[-1,2.5e-3,true,null,)"
      R"("\u00e9\ud83d\ude00"],"job_input_parameters":{"StartTime":{"value":0,"scale":1}}})";
  // The seed has to be valid, or the trials would start from text that is already broken.
  ASSERT_NE(JSONParse(seed), nullptr);
  std::mt19937_64 random(5);
  static constexpr char kNoise[] = "{}[]\",:\\-+.eE0123456789tfnu \xC3\xFF\x00";
  // sizeof less one drops the terminator but keeps the explicit NUL at the end of the noise, which
  // a length taken with strlen would lose.
  const std::string_view noise(kNoise, sizeof kNoise - 1);
  int parsed = 0;
  for (int trial = 0; trial < 5000; ++trial) {
    std::string text = seed;
    for (int edit = 0, edits = 1 + static_cast<int>(random() % 3); edit < edits; ++edit) {
      const std::size_t at = random() % text.size();
      switch (random() % 3) {
        case 0: text[at] = noise[random() % noise.size()]; break;
        case 1: text.erase(at, 1 + random() % 8); break;
        default: text = text.substr(0, at) + noise[random() % noise.size()] + text.substr(at); break;
      }
      // An erase can remove everything that is left; the refill keeps the next edit from taking a
      // remainder by zero.
      if (text.empty()) text.push_back('[');
    }
    const Variant tree = JSONParse(text);
    if (tree) {
      ++parsed;
      EXPECT_NE(JSONParse(GetJSONUTF8String(tree, false)), nullptr) << text;
    }
  }
  // Makes sure that the reprinting branch above ran at least once.
  EXPECT_GT(parsed, 0);
}

}  // namespace
}  // namespace teskcore::serialization
