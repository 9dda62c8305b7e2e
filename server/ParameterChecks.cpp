#include "server/ParameterChecks.h"

#include <cstdint>
#include <span>

namespace zentari::server {
namespace {

using teskcore::serialization::GetVariantInObject;
using teskcore::serialization::Variant;
using teskcore::serialization::VariantArray;
using teskcore::serialization::VariantObject;

enum class Kind { kText, kSignedInteger, kUnsignedInteger, kReal, kBool, kTime };

struct Member {
  const char* key;
  Kind kind;
};

constexpr Member kJobInput[] = {
    {"ProjectPath", Kind::kText},  {"SourceID", Kind::kText}, {"FieldType", Kind::kSignedInteger},
    {"StartTime", Kind::kTime},    {"Duration", Kind::kTime}, {"StepTime", Kind::kTime},
};

constexpr Member kSelector[] = {
    {"max_count", Kind::kUnsignedInteger}, {"spacing", Kind::kUnsignedInteger},
    {"half_winx", Kind::kUnsignedInteger}, {"half_winy", Kind::kUnsignedInteger},
    {"border", Kind::kUnsignedInteger},    {"threshold", Kind::kReal},
    {"min_eig", Kind::kReal},              {"max_eig", Kind::kReal},
    {"presmoothing", Kind::kBool},         {"presmooth_factor", Kind::kReal},
    {"eig_ratio_threshold", Kind::kReal},
};

constexpr Member kTracker[] = {
    {"max_iterations", Kind::kUnsignedInteger},
    {"tolerance_translation", Kind::kReal},
    {"tolerance_affine", Kind::kReal},
    {"pyramidal_levels", Kind::kUnsignedInteger},
    {"half_win_x", Kind::kUnsignedInteger},
    {"half_win_y", Kind::kUnsignedInteger},
    {"color_correction_translation", Kind::kSignedInteger},
    {"color_correction_affine", Kind::kSignedInteger},
    {"affine_verification", Kind::kBool},
    {"tolerance_color_lambda", Kind::kReal},
    {"tolerance_color_delta", Kind::kReal},
    {"tolerance_min_correlation", Kind::kReal},
    {"tolerance_primary_color_threshold", Kind::kReal},
    {"kill_tracks_shorter_than", Kind::kSignedInteger},
};

bool IsSignedInteger(const boost::any& value) {
  if (value.type() == typeid(std::int64_t)) return true;
  const auto* u = boost::any_cast<std::uint64_t>(&value);
  return u != nullptr && *u <= static_cast<std::uint64_t>(INT64_MAX);
}

bool IsUnsignedInteger(const boost::any& value) {
  if (value.type() == typeid(std::uint64_t)) return true;
  const auto* s = boost::any_cast<std::int64_t>(&value);
  return s != nullptr && *s >= 0;
}

bool IsTime(const boost::any& value) {
  const auto* time = boost::any_cast<VariantObject>(&value);
  if (time == nullptr || time->size() != 2) return false;
  const Variant numerator = GetVariantInObject(*time, "value");
  const Variant scale = GetVariantInObject(*time, "scale");
  if (!numerator || !scale || !IsSignedInteger(*numerator) || !IsSignedInteger(*scale)) return false;
  const auto* s = boost::any_cast<std::int64_t>(scale.get());
  const auto* u = boost::any_cast<std::uint64_t>(scale.get());
  return s ? *s > 0 : *u > 0;
}

bool HasKind(const boost::any& value, Kind kind) {
  switch (kind) {
    case Kind::kText:
      return value.type() == typeid(std::string);
    case Kind::kSignedInteger:
      return IsSignedInteger(value);
    case Kind::kUnsignedInteger:
      return IsUnsignedInteger(value);
    case Kind::kReal:  // an integer is a real number too
      return value.type() == typeid(double) || IsSignedInteger(value) || IsUnsignedInteger(value);
    case Kind::kBool:
      return value.type() == typeid(bool);
    case Kind::kTime:
      return IsTime(value);
  }
  return false;
}

std::string FirstBadMember(const Variant& element, std::span<const Member> members) {
  const auto* object = element ? boost::any_cast<VariantObject>(element.get()) : nullptr;
  if (object == nullptr) return "params";
  for (const Member& member : members) {
    const Variant value = GetVariantInObject(*object, member.key);
    if (!value || !HasKind(*value, member.kind)) return member.key;
  }
  for (const auto& [key, value] : *object) {
    bool known = false;
    for (const Member& member : members) known = known || key == member.key;
    if (!known) return key;
  }
  return {};
}

}  // namespace

std::string FirstBadCreateJobMember(const Variant& params) {
  const auto* array = params ? boost::any_cast<VariantArray>(params.get()) : nullptr;
  if (array == nullptr || array->size() != 3) return "params";
  for (const auto& [index, members] : {std::pair{0, std::span<const Member>(kJobInput)},
                                       std::pair{1, std::span<const Member>(kSelector)},
                                       std::pair{2, std::span<const Member>(kTracker)}}) {
    std::string bad = FirstBadMember((*array)[index], members);
    if (!bad.empty()) return bad;
  }
  return {};
}

}  // namespace zentari::server
