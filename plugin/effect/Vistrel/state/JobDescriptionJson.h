// The three JSON texts of the saved state: the job input, the description
// of the analysis job the state holds, and the deleted-points identifier of
// the last solve. Readers take the value bare or under
// "SerializerWrappedObject" and integers of either sign. A text that does
// not parse raises "JSON not well-formed"; a value of another kind (a GUID
// text under 36 characters included) raises boost::bad_any_cast ("bad
// cast"); a rational with a zero scale raises boost::bad_rational.
#pragma once

#include <cstdint>

#include "qel/analysis/src/Analyzer.h"
#include "qel/analysis/records/JobRecords.h"
#include "teskcore/filesupport/ByteStream.h"
#include "teskcore/serialization/Variant.h"
#include "teskcore/utility/Guid.h"
#include "teskcore/utility/UTF16String.h"

namespace vistrel {

using qel::analysis::AnalyzerRecord;
using qel::analysis::JobInputParameters;
using qel::analysis::TrackerParameters;
using solvix::tracking::lk_selector_parameters_t;
using teskcore::serialization::Variant;
using teskcore::serialization::VariantObject;
using teskcore::utility::Guid;
using teskcore::utility::UTF16String;

// {"job_guid", "job_input_parameters", "selector_params", "tracker_params",
// "job_stage", "tracker_guid"} in that order.
Variant WriteJobDescriptionJson(const AnalyzerRecord& record);
// The JSON text of the GUID's 36-character text.
UTF16String WriteGuidJson(const Guid& guid);

JobInputParameters ParseJobInputParamsJson(const UTF16String& text);
// Reads the description's UTF-16 text from `in` and replaces every field of
// `record` by the parsed one.
void ParseJobDescriptionJson(teskcore::filesupport::IByteStream& in, AnalyzerRecord& record);
Guid ParseWrappedGuidJson(const UTF16String& text);

AnalyzerRecord ReadJobDescriptionJson(const Variant& value);
// The defaults (empty path, zero GUID, field type -1, times 0/1) when `key`
// is absent.
JobInputParameters ReadJobInputParamsJson(const VariantObject& object, const char* key);
lk_selector_parameters_t ReadSelectorParamsJson(const Variant& value);
TrackerParameters ReadTrackerParamsJson(const Variant& value);
// Zero identifiers, the job-input defaults, every selector and tracker field
// zero, stage 0.
AnalyzerRecord DefaultJobDescription();

// Value helpers; 0 or empty when the key is absent.
std::uint64_t GetJsonInteger(const VariantObject& object, const char* key);
std::int32_t GetJsonInteger32(const VariantObject& object, const char* key);
double GetJsonNumber(const VariantObject& object, const char* key);
UTF16String GetJsonWideString(const VariantObject& object, const char* key);
// A GUID from the first 36 characters of a UTF-8 string.
Guid GetJsonGuid(const Variant& value);

}  // namespace vistrel
