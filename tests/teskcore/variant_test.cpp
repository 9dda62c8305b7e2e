/*
 * Pins how values go into variant objects and arrays, how they are looked up and cast back, and
 * what shape of call object BuildCall makes from a method name and parameters. Two ways of failing
 * are kept apart throughout: looking up something absent gives null, while reading a value as a
 * type it does not hold throws BadCast.
 */
#include "teskcore/serialization/Variant.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace teskcore::serialization {
namespace {

TEST(VariantObject, AddReplacesAndLookupOfAbsentMemberIsNull) {
  VariantObject object;
  AddToObject(object, "count", std::int64_t{3});
  // The second add changes the type as well as the value: the member goes from a signed 3 to an
  // unsigned 4, and the size stays at one for this name.
  AddToObject(object, "count", std::uint64_t{4});
  AddToObject(object, "name", "text literal");

  EXPECT_TRUE(ObjectHasProperty(object, "count"));
  EXPECT_FALSE(ObjectHasProperty(object, "Count"));
  EXPECT_EQ(object.size(), 2u);
  EXPECT_EQ(VariantCast<std::uint64_t>(GetVariantInObject(object, "count")), 4u);
  // A literal is kept as text, not as a pointer into the caller's memory.
  EXPECT_EQ(VariantCast<std::string>(GetVariantInObject(object, "name")), "text literal");
  EXPECT_EQ(GetVariantInObject(object, "missing"), nullptr);
}

TEST(VariantObject, LookupThroughVariant) {
  VariantObject object;
  AddToObject(object, "value", true);
  const Variant reply = MakeVariant(object);

  EXPECT_TRUE(VariantCast<bool>(GetVariantInObject(reply, "value")));
  EXPECT_EQ(GetVariantInObject(reply, "other"), nullptr);
  EXPECT_EQ(GetVariantInObject(Variant(), "value"), nullptr);
  // Only a variant that holds something other than an object throws; an empty one, as above,
  // answers null like an absent member.
  EXPECT_THROW(GetVariantInObject(MakeVariant(std::string("not an object")), "value"), BadCast);
}

TEST(VariantArray, AppendKeepsOrderAndSharesSubtrees) {
  VariantArray array;
  const Variant shared = MakeVariant(std::int64_t{-7});
  AppendToArray(array, shared);
  AppendToArray(array, "two");
  AppendToArray(array, 3.5);

  ASSERT_EQ(array.size(), 3u);
  EXPECT_EQ(array[0], shared);
  EXPECT_EQ(VariantCast<std::string>(array[1]), "two");
  EXPECT_EQ(VariantCast<double>(array[2]), 3.5);
}

TEST(BuildCall, MakesMethodAndParams) {
  VariantArray params;
  AppendToArray(params, "8B1C35D0-0D51-4E8B-9B7E-93A1C0E1F2A3");
  const Variant call = BuildCall("GetJobStatus", params);

  const auto& object = VariantCast<VariantObject>(call);
  EXPECT_EQ(object.size(), 2u);
  EXPECT_EQ(VariantCast<std::string>(GetVariantInObject(object, "method")), "GetJobStatus");
  const auto& sent = VariantCast<VariantArray>(GetVariantInObject(object, "params"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(VariantCast<std::string>(sent[0]), "8B1C35D0-0D51-4E8B-9B7E-93A1C0E1F2A3");

  // Empty parameters still produce a "params" member holding an empty array, so a reader need not
  // handle its absence.
  const Variant probe = BuildCall("IsPresent", {});
  EXPECT_TRUE(VariantCast<VariantArray>(GetVariantInObject(probe, "params")).empty());
}

TEST(VariantCast, OnlyTheExactTypePasses) {
  const Variant unsigned_value = MakeVariant(std::uint64_t{5});
  // The literal 5 is stored as int, so even the wider std::int64_t below does not match it.
  const Variant int_value = MakeVariant(5);

  EXPECT_EQ(VariantCast<std::uint64_t>(unsigned_value), 5u);
  EXPECT_THROW(VariantCast<std::int64_t>(unsigned_value), BadCast);
  EXPECT_THROW(VariantCast<std::int64_t>(int_value), BadCast);
  EXPECT_THROW(VariantCast<int>(MakeVariant(boost::any())), BadCast);
  EXPECT_THROW(VariantCast<int>(Variant()), BadCast);
}

TEST(BadCast, IsABoostBadAnyCastReadingBadCast) {
  try {
    VariantCast<VariantObject>(MakeVariant(1.0));
    FAIL() << "no exception";
  } catch (const boost::bad_any_cast& error) {
    EXPECT_STREQ(error.what(), "bad cast");
    // The handler names the boost base class, so the cast is what shows that the thrown object
    // really is a BadCast.
    EXPECT_NE(dynamic_cast<const BadCast*>(&error), nullptr);
  }
}

}  // namespace
}  // namespace teskcore::serialization
