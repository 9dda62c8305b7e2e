// Variant-tree forms of job records and rational times.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "qel/client/VariantCasts.h"
#include "qel/client/VariantForms.h"
#include "teskcore/serialization/Json.h"

namespace qel::client {
namespace {

using teskcore::serialization::GetJSONUTF8String;
using teskcore::serialization::GetVariantInObject;
using teskcore::serialization::JSONParse;
using teskcore::serialization::MakeVariant;
using Rational = boost::rational<std::int64_t>;

// The result refers into the boost::any passed in, so that any must outlive every use of it. A
// value of another type throws bad_any_cast.
const VariantObject& AsObject(const boost::any& value) { return boost::any_cast<const VariantObject&>(value); }

// Checks both presence and exact stored type, because boost::any_cast converts nothing: an int64
// member asked for as uint64 fails. The local Variant is gone by the time the caller reads the
// reference, so the object itself must go on holding the value and has to stay alive meanwhile.
template <class T>
const T& Member(const VariantObject& object, const char* key) {
  const Variant member = GetVariantInObject(object, key);
  EXPECT_TRUE(member) << key;
  EXPECT_EQ(member->type(), typeid(T)) << key;
  return boost::any_cast<const T&>(*member);
}

qel::analysis::JobInputParameters SampleInput() {
  qel::analysis::JobInputParameters input;
  // The two escapes need two and three bytes in UTF-8, so the expected text in the form test
  // covers both lengths of the conversion from UTF-16.
  input.ProjectPath = u"/tmp/Proj\u00e9t/\u4e2d.qxp";
  input.SourceID.Data1 = 0x1234;
  input.FieldType = -1;
  input.StartTime = Rational(0);
  input.Duration = Rational(10);
  // 1001 and 30000 share no factor, so boost::rational keeps them as they are and the form can be
  // checked for exactly these two numbers.
  input.StepTime = Rational(1001, 30000);
  input.TrailingFactor = 3.5;
  return input;
}

// The eleven fields set here match the eleven members the form must have. 0.001f and 0.1f have no
// exact binary value, which makes widening to double visible, while 0.25f and 1.5f are exact.
solvix::tracking::lk_selector_parameters_t SampleSelector() {
  solvix::tracking::lk_selector_parameters_t selector{};
  selector.max_count = 5000;
  selector.spacing = 9;
  selector.half_winx = 4;
  selector.half_winy = 5;
  selector.border = 16;
  selector.threshold = 0.001f;
  selector.min_eig = 0.25f;
  selector.max_eig = 1e6f;
  selector.presmoothing = false;
  selector.presmooth_factor = 1.5f;
  selector.eig_ratio_threshold = 0.1f;
  return selector;
}

TEST(JobInputForm, MembersKindsAndValues) {
  const boost::any form = WriteJobInputParameters(SampleInput());
  const VariantObject& object = AsObject(form);
  EXPECT_EQ(object.size(), 6u);  // the trailing factor is not sent
  EXPECT_EQ(Member<std::string>(object, "ProjectPath"), "/tmp/Proj\xC3\xA9t/\xE4\xB8\xAD.qxp");
  // Data1 is padded to eight hex digits, so 0x1234 becomes 00001234. The remaining groups are zero
  // because the sample sets no other part of the identifier.
  EXPECT_EQ(Member<std::string>(object, "SourceID"), "00001234-0000-0000-0000-000000000000");
  EXPECT_EQ(Member<std::int64_t>(object, "FieldType"), -1);
  const VariantObject& start = Member<VariantObject>(object, "StartTime");
  EXPECT_EQ(Member<std::int64_t>(start, "value"), 0);
  // boost::rational stores zero as 0/1, hence a scale of 1 and not 0, which the reader would
  // reject.
  EXPECT_EQ(Member<std::int64_t>(start, "scale"), 1);
  const VariantObject& step = Member<VariantObject>(object, "StepTime");
  EXPECT_EQ(Member<std::int64_t>(step, "value"), 1001);
  EXPECT_EQ(Member<std::int64_t>(step, "scale"), 30000);
  EXPECT_EQ(ReadRationalTime(object, "Duration"), Rational(10));
}

TEST(JobInputForm, EmptyPathIsEmptyText) {
  qel::analysis::JobInputParameters input;
  // The temporary form lives until the end of the full expression, so the reference taken into it
  // is still valid while the comparison runs.
  EXPECT_EQ(Member<std::string>(AsObject(WriteJobInputParameters(input)), "ProjectPath"), "");
}

TEST(SelectorForm, MembersKindsAndWidenedFloats) {
  const boost::any form = WriteSelectorParameters(SampleSelector());
  const VariantObject& object = AsObject(form);
  EXPECT_EQ(object.size(), 11u);
  for (const char* key : {"max_count", "spacing", "half_winx", "half_winy", "border"}) {
    // Called for its checks alone: each of these members must be present and stored as an unsigned
    // 64-bit integer.
    Member<std::uint64_t>(object, key);
  }
  EXPECT_EQ(Member<std::uint64_t>(object, "max_count"), 5000u);
  // Widening 0.001f gives 0.0010000000474974513 and not 0.001. The member must carry the float's
  // own value, and narrowing it again on the next line must return the same float.
  EXPECT_EQ(Member<double>(object, "threshold"), 0.0010000000474974513);
  EXPECT_EQ(static_cast<float>(Member<double>(object, "threshold")), 0.001f);
  EXPECT_EQ(Member<bool>(object, "presmoothing"), false);
  EXPECT_EQ(Member<double>(object, "eig_ratio_threshold"), static_cast<double>(0.1f));
}

TEST(TrackerForm, MembersKindsAndDefaults) {
  qel::analysis::TrackerParameters tracker;
  // The one field changed from its default. A negative number shows that this member keeps its
  // sign and is stored as int64, unlike the unsigned max_iterations and pyramidal_levels.
  tracker.kill_tracks_shorter_than = -4;
  const boost::any form = WriteTrackerParameters(tracker);
  const VariantObject& object = AsObject(form);
  EXPECT_EQ(object.size(), 14u);
  EXPECT_EQ(Member<std::uint64_t>(object, "max_iterations"), 25u);
  EXPECT_EQ(Member<double>(object, "tolerance_translation"), 0.1);
  EXPECT_EQ(Member<std::uint64_t>(object, "pyramidal_levels"), 5u);
  EXPECT_EQ(Member<std::int64_t>(object, "color_correction_affine"), 2);
  EXPECT_EQ(Member<bool>(object, "affine_verification"), true);
  EXPECT_EQ(Member<double>(object, "tolerance_primary_color_threshold"), 5.0);
  EXPECT_EQ(Member<std::int64_t>(object, "kill_tracks_shorter_than"), -4);
}

// After a trip through JSON text, integers may come back unsigned and
// doubles stay exact doubles; every form still reads back equal.
TEST(FormsThroughJSON, ReadBackEqual) {
  const boost::any forms[] = {WriteJobInputParameters(SampleInput()), WriteSelectorParameters(SampleSelector()),
                              WriteTrackerParameters(qel::analysis::TrackerParameters{})};
  for (const boost::any& form : forms) {
    const std::string text = GetJSONUTF8String(form, false);
    const Variant parsed = JSONParse(text);
    ASSERT_TRUE(parsed) << text;
    const VariantObject& before = AsObject(form);
    const VariantObject& after = AsObject(*parsed);
    // Equal sizes, together with finding each key below, prove that the trip neither dropped nor
    // added a member.
    ASSERT_EQ(before.size(), after.size());
    for (const auto& [key, value] : before) {
      const Variant back = GetVariantInObject(after, key);
      ASSERT_TRUE(back) << key;
      // The branch follows the type before the trip, so a member that comes back as another kind
      // makes the any_cast throw. For example, max_eig is the whole number 1000000.0 and must
      // still return as a double, not as an integer.
      if (value->type() == typeid(double)) {
        EXPECT_EQ(boost::any_cast<double>(*back), boost::any_cast<double>(*value)) << key;
      } else if (value->type() == typeid(bool)) {
        EXPECT_EQ(boost::any_cast<bool>(*back), boost::any_cast<bool>(*value)) << key;
      } else if (value->type() == typeid(std::string)) {
        EXPECT_EQ(boost::any_cast<std::string>(*back), boost::any_cast<std::string>(*value)) << key;
      } else if (value->type() == typeid(VariantObject)) {
        // Times are compared through the reader and not member by member, because their value and
        // scale are integers whose signedness may change in the text.
        EXPECT_EQ(ReadRationalTime(after, key.c_str()), ReadRationalTime(before, key.c_str())) << key;
      } else {
        // The integer reader takes an object and a key, so each value is wrapped under the key
        // "n". That way 5000 stored as uint64 equals 5000 stored as int64.
        const VariantObject one_before{{"n", value}};
        const VariantObject one_after{{"n", back}};
        EXPECT_EQ(ReadInt32OfEitherSign(one_after, "n"), ReadInt32OfEitherSign(one_before, "n")) << key;
      }
    }
  }
}

// An empty boost::any leaves its member out altogether, which is how the tests build a time
// without a value or without a scale. The time itself is placed under the key "t".
VariantObject TimeObject(boost::any value, boost::any scale) {
  VariantObject time;
  if (!value.empty()) time["value"] = MakeVariant(std::move(value));
  if (!scale.empty()) time["scale"] = MakeVariant(std::move(scale));
  return VariantObject{{"t", MakeVariant(std::move(time))}};
}

TEST(RationalTimeReader, Values) {
  // Results are in lowest terms: 2/4 reads as 1/2 here, and 6/4 reads as 3/2 below.
  EXPECT_EQ(ReadRationalTime(TimeObject(std::int64_t{2}, std::int64_t{4}), "t"), Rational(1, 2));
  EXPECT_EQ(ReadRationalTime(TimeObject(std::int64_t{0}, std::int64_t{7}), "t"), Rational(0));
  // A missing value counts as zero, so 0/5 gives 0. A missing time, as in the last case, gives 0
  // too and does not throw.
  EXPECT_EQ(ReadRationalTime(TimeObject(boost::any(), std::int64_t{5}), "t"), Rational(0));
  EXPECT_EQ(ReadRationalTime(TimeObject(std::uint64_t{6}, std::uint64_t{4}), "t"), Rational(3, 2));
  // Value and scale may differ in signedness: int64 -6 over uint64 4 is -3/2.
  EXPECT_EQ(ReadRationalTime(TimeObject(std::int64_t{-6}, std::uint64_t{4}), "t"), Rational(-3, 2));
  EXPECT_EQ(ReadRationalTime(TimeObject(std::int64_t{1}, std::int64_t{1}), "absent"), Rational(0));
}

TEST(RationalTimeReader, Failures) {
  try {
    // A missing scale acts as a zero denominator, unlike a missing value. The try block is used in
    // place of EXPECT_THROW so that the message can be checked as well.
    ReadRationalTime(TimeObject(std::int64_t{5}, boost::any()), "t");
    ADD_FAILURE() << "no scale must fail";
  } catch (const boost::bad_rational& failure) {
    EXPECT_STREQ(failure.what(), "bad rational: zero denominator");
  }
  // boost::rational by itself would turn 1/-2 into -1/2, so the refusal of negative scales is a
  // rule of the reader.
  EXPECT_THROW(ReadRationalTime(TimeObject(std::int64_t{1}, std::int64_t{-2}), "t"), boost::bad_rational);
  // 2^63 is one more than the largest int64, so this unsigned scale cannot be held by the rational
  // and must fail instead of wrapping to a negative number.
  EXPECT_THROW(ReadRationalTime(TimeObject(std::int64_t{1}, std::uint64_t{1} << 63), "t"), boost::bad_rational);
  // Doubles are refused on either side, even a whole one such as the scale 2.0 on the next line.
  EXPECT_THROW(ReadRationalTime(TimeObject(1.5, std::int64_t{1}), "t"), boost::bad_any_cast);
  EXPECT_THROW(ReadRationalTime(TimeObject(std::int64_t{1}, 2.0), "t"), boost::bad_any_cast);
  const VariantObject not_object{{"t", MakeVariant(std::string("1/2"))}};
  EXPECT_THROW(ReadRationalTime(not_object, "t"), boost::bad_any_cast);
}

}  // namespace
}  // namespace qel::client
