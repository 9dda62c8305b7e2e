/*
 * Converts analysis job records and GUIDs to JSON and back. The Parse functions take text, run it
 * through Parse, which strips an optional wrapper object, and hand the resulting variant to the
 * Read functions; these build records member by member with the GetJson helpers. A missing member
 * gets a default, while a member of the wrong kind raises an exception. The key names in
 * WriteJobDescriptionJson and ReadJobDescriptionJson have to stay in step, as do the defaults for
 * missing members, on which older texts may rely.
 */
#include "plugin/effect/Vistrel/state/JobDescriptionJson.h"

#include <stdexcept>
#include <string>

#include "qel/client/VariantCasts.h"
#include "qel/client/VariantForms.h"
#include "teskcore/filesupport/StreamOperators.h"
#include "teskcore/serialization/Json.h"
#include "teskcore/utility/TextConversion.h"

namespace vistrel {
namespace {

using teskcore::serialization::AddToObject;
using teskcore::serialization::GetVariantInObject;
using teskcore::serialization::ObjectHasProperty;
using teskcore::serialization::ThrowBadCast;
using teskcore::serialization::VariantCast;

constexpr const char* kWrapper = "SerializerWrappedObject";
// 32 hex digits and 4 hyphens. GuidOfText passes on just this many characters, so text after them
// is ignored.
constexpr std::size_t kGuidTextLength = 36;

// The parsed value of a text, unwrapped.
Variant Parse(const UTF16String& text) {
  Variant value = teskcore::serialization::JSONParse(text);
  if (!value) throw std::runtime_error("JSON not well-formed");
  // The pointer form of any_cast gives null instead of throwing, so a bare string such as a GUID
  // falls through and is returned as it is. One wrapper level is removed, not several.
  if (const auto* object = boost::any_cast<VariantObject>(value.get())) {
    if (ObjectHasProperty(*object, kWrapper)) return GetVariantInObject(*object, kWrapper);
  }
  return value;
}

// boost::any matches exact types, so both integer types have to be tried. A negative number keeps
// its two's complement bits: -1 comes back as 18446744073709551615, which Low32 turns into -1
// again.
std::uint64_t IntegerBits(const boost::any* value) {
  if (const auto* u = value != nullptr ? boost::any_cast<std::uint64_t>(value) : nullptr) return *u;
  return static_cast<std::uint64_t>(VariantCast<std::int64_t>(value));
}

// Drops the upper half without a range check: 4294967295 gives -1 and 4294967297 gives 1.
std::int32_t Low32(std::uint64_t bits) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)); }

// A GUID of a UTF-8 text of at least 36 characters; a shorter one is damage.
Guid GuidOfText(const std::string& text) {
  if (text.size() < kGuidTextLength) ThrowBadCast();
  return Guid::StringToGUID(text.data(), kGuidTextLength);
}

// Reads a job input that is present. A missing FieldType reads as 0 here, whereas DefaultJobInput,
// used when the whole object is missing, gives -1.
JobInputParameters ReadJobInputObject(const VariantObject& object) {
  JobInputParameters input;
  input.ProjectPath = GetJsonWideString(object, "ProjectPath");
  // Without a SourceID the record keeps the identifier it was constructed with; an empty variant
  // must not reach GetJsonGuid.
  if (const Variant id = GetVariantInObject(object, "SourceID")) input.SourceID = GetJsonGuid(id);
  input.FieldType = ObjectHasProperty(object, "FieldType") ? GetJsonInteger32(object, "FieldType") : 0;
  input.StartTime = qel::client::ReadRationalTime(object, "StartTime");
  input.Duration = qel::client::ReadRationalTime(object, "Duration");
  input.StepTime = qel::client::ReadRationalTime(object, "StepTime");
  return input;
}

JobInputParameters DefaultJobInput() {
  JobInputParameters input;
  input.FieldType = -1;
  input.StartTime = input.Duration = input.StepTime = boost::rational<std::int64_t>(0, 1);
  input.TrailingFactor = 1.0;
  return input;
}

}  // namespace

// Absent and stored 0 look the same to the caller. Where the two must differ, the readers below
// ask ObjectHasProperty first.
std::uint64_t GetJsonInteger(const VariantObject& object, const char* key) {
  const Variant member = GetVariantInObject(object, key);
  return member ? IntegerBits(member.get()) : 0;
}

std::int32_t GetJsonInteger32(const VariantObject& object, const char* key) {
  return Low32(GetJsonInteger(object, key));
}

// A whole number such as 5 can be held as an integer, which an exact-type cast to double would
// refuse, so both integer types are tried first. Integers beyond 2^53 are rounded to the nearest
// double.
double GetJsonNumber(const VariantObject& object, const char* key) {
  const Variant member = GetVariantInObject(object, key);
  if (!member) return 0.0;
  if (const auto* u = boost::any_cast<std::uint64_t>(member.get())) return static_cast<double>(*u);
  if (const auto* s = boost::any_cast<std::int64_t>(member.get())) return static_cast<double>(*s);
  return VariantCast<double>(member);
}

// Strings are held as UTF-8 and converted here; a member that is present but no string raises
// instead of reading as empty.
UTF16String GetJsonWideString(const VariantObject& object, const char* key) {
  const Variant member = GetVariantInObject(object, key);
  return member ? teskcore::utility::UTF8to16(VariantCast<std::string>(member)) : UTF16String();
}

Guid GetJsonGuid(const Variant& value) { return GuidOfText(VariantCast<std::string>(value)); }

Variant WriteJobDescriptionJson(const AnalyzerRecord& record) {
  VariantObject object;
  AddToObject(object, "job_guid", boost::any(record.job_identifier.AsUTF8String()));
  AddToObject(object, "job_input_parameters", qel::client::WriteJobInputParameters(record.job_input));
  AddToObject(object, "selector_params", qel::client::WriteSelectorParameters(record.selector));
  AddToObject(object, "tracker_params", qel::client::WriteTrackerParameters(record.tracker));
  // Widened to int64 because IntegerBits looks for 64-bit integers only; an int32 in the variant
  // would not match.
  AddToObject(object, "job_stage", boost::any(static_cast<std::int64_t>(record.job_stage)));
  AddToObject(object, "tracker_guid", boost::any(record.tracker_identifier.AsUTF8String()));
  return teskcore::serialization::MakeVariant(boost::any(std::move(object)));
}

// Writes the GUID as a bare JSON string; ParseWrappedGuidJson reads it with or without the
// wrapper.
UTF16String WriteGuidJson(const Guid& guid) {
  return teskcore::serialization::GetJSONString(boost::any(guid.AsUTF8String()), false);
}

JobInputParameters ParseJobInputParamsJson(const UTF16String& text) {
  // Kept as one expression: the parsed variant is a temporary that lives until ReadJobInputObject
  // has returned.
  return ReadJobInputObject(VariantCast<VariantObject>(Parse(text)));
}

void ParseJobDescriptionJson(teskcore::filesupport::IByteStream& in, AnalyzerRecord& record) {
  std::u16string text;
  in >> text;
  // The text is parsed completely before the assignment, so an exception leaves `record` as it
  // was, although the stream has already been read.
  const AnalyzerRecord parsed = ReadJobDescriptionJson(Parse(text));
  record = parsed;
}

Guid ParseWrappedGuidJson(const UTF16String& text) { return GetJsonGuid(Parse(text)); }

// Starts from DefaultJobDescription and overwrites what the object holds, so a missing job GUID or
// stage keeps its default. The value itself has to be an object.
AnalyzerRecord ReadJobDescriptionJson(const Variant& value) {
  const VariantObject& object = VariantCast<VariantObject>(value);
  AnalyzerRecord record = DefaultJobDescription();
  if (const Variant id = GetVariantInObject(object, "job_guid")) record.job_identifier = GetJsonGuid(id);
  record.job_input = ReadJobInputParamsJson(object, "job_input_parameters");
  if (const Variant selector = GetVariantInObject(object, "selector_params")) {
    record.selector = ReadSelectorParamsJson(selector);
  }
  record.tracker = TrackerParameters();
  if (const Variant tracker = GetVariantInObject(object, "tracker_params")) {
    record.tracker = ReadTrackerParamsJson(tracker);
  }
  if (ObjectHasProperty(object, "job_stage")) record.job_stage = GetJsonInteger32(object, "job_stage");
  // A description without a tracker GUID gets one computed from its selector and tracker
  // parameters. Both must therefore be read before this step, or the identifier would describe the
  // defaults.
  if (const Variant id = GetVariantInObject(object, "tracker_guid")) {
    record.tracker_identifier = GetJsonGuid(id);
  } else {
    record.tracker_identifier = qel::analysis::Analyzer::GetIdentifierForTracker(record.selector, record.tracker);
  }
  return record;
}

// An absent member gives the defaults, while a present member that is not an object raises.
JobInputParameters ReadJobInputParamsJson(const VariantObject& object, const char* key) {
  const Variant member = GetVariantInObject(object, key);
  if (!member) return DefaultJobInput();
  return ReadJobInputObject(VariantCast<VariantObject>(member));
}

// Missing members read as 0 or false, except eig_ratio_threshold. Real values are read as double
// and narrowed to float, so 0.1 becomes the nearest float.
lk_selector_parameters_t ReadSelectorParamsJson(const Variant& value) {
  const VariantObject& object = VariantCast<VariantObject>(value);
  lk_selector_parameters_t selector{};
  selector.max_count = GetJsonInteger(object, "max_count");
  selector.spacing = GetJsonInteger(object, "spacing");
  selector.half_winx = GetJsonInteger(object, "half_winx");
  selector.half_winy = GetJsonInteger(object, "half_winy");
  selector.border = GetJsonInteger(object, "border");
  selector.threshold = static_cast<float>(GetJsonNumber(object, "threshold"));
  selector.min_eig = static_cast<float>(GetJsonNumber(object, "min_eig"));
  selector.max_eig = static_cast<float>(GetJsonNumber(object, "max_eig"));
  const Variant presmoothing = GetVariantInObject(object, "presmoothing");
  // The test for an empty variant comes first, so VariantToBool is called only for a member that
  // exists.
  selector.presmoothing = presmoothing && qel::client::VariantToBool(presmoothing.get());
  selector.presmooth_factor = static_cast<float>(GetJsonNumber(object, "presmooth_factor"));
  // GetJsonNumber would give 0 for a missing key, so presence is checked apart: missing means 5, a
  // stored 0 stays 0.
  selector.eig_ratio_threshold =
      ObjectHasProperty(object, "eig_ratio_threshold") ? static_cast<float>(GetJsonNumber(object, "eig_ratio_threshold"))
                                                       : 5.0f;
  return selector;
}

// Follows the rules of ReadSelectorParamsJson, but keeps real values as double. The members read
// with GetJsonInteger32 keep their sign: a stored -1 stays -1.
TrackerParameters ReadTrackerParamsJson(const Variant& value) {
  const VariantObject& object = VariantCast<VariantObject>(value);
  TrackerParameters tracker;
  tracker.max_iterations = GetJsonInteger(object, "max_iterations");
  tracker.tolerance_translation = GetJsonNumber(object, "tolerance_translation");
  tracker.tolerance_affine = GetJsonNumber(object, "tolerance_affine");
  tracker.pyramidal_levels = GetJsonInteger(object, "pyramidal_levels");
  tracker.half_win_x = GetJsonInteger(object, "half_win_x");
  tracker.half_win_y = GetJsonInteger(object, "half_win_y");
  tracker.color_correction_translation = GetJsonInteger32(object, "color_correction_translation");
  tracker.color_correction_affine = GetJsonInteger32(object, "color_correction_affine");
  const Variant verification = GetVariantInObject(object, "affine_verification");
  tracker.affine_verification = verification && qel::client::VariantToBool(verification.get());
  tracker.tolerance_color_lambda = GetJsonNumber(object, "tolerance_color_lambda");
  tracker.tolerance_color_delta = GetJsonNumber(object, "tolerance_color_delta");
  tracker.tolerance_min_correlation = GetJsonNumber(object, "tolerance_min_correlation");
  // As with eig_ratio_threshold, a missing key means 5 and a stored 0 is kept.
  tracker.tolerance_primary_color_threshold = ObjectHasProperty(object, "tolerance_primary_color_threshold")
                                                  ? GetJsonNumber(object, "tolerance_primary_color_threshold")
                                                  : 5.0;
  tracker.kill_tracks_shorter_than = ObjectHasProperty(object, "kill_tracks_shorter_than")
                                         ? GetJsonInteger32(object, "kill_tracks_shorter_than")
                                         : 0;
  return tracker;
}

AnalyzerRecord DefaultJobDescription() {
  AnalyzerRecord record;
  record.job_input = DefaultJobInput();
  record.selector = lk_selector_parameters_t{};
  // The values are matched to the fields by position, so a field added or moved in
  // TrackerParameters needs a change here. The primary colour threshold is 0 here, not the 5 that
  // ReadTrackerParamsJson gives a tracker object lacking that key.
  record.tracker = TrackerParameters{0, 0.0, 0.0, 0, 0, 0, 0, 0, false, 0.0, 0.0, 0.0, 0.0, 0};
  record.job_stage = 0;
  return record;
}

}  // namespace vistrel
