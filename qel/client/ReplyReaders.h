#pragma once
// How the "value" of each analysis-server reply is read.

#include <string>

#include <boost/shared_ptr.hpp>

#include "qel/analysis/records/AllFeatures.h"
#include "qel/analysis/records/JobStatus.h"
#include "qel/client/VariantCasts.h"
#include "teskcore/utility/Guid.h"

namespace qel::client {

// {"jobState", "renderTime", "fieldType"} under `key`; a new status when
// absent. Wrong kinds raise boost::bad_any_cast, a bad render time
// boost::bad_rational.
JobStatus ReadJobStatus(const Variant& reply, const char* key);

// Counts and table under `key`. Absent: counts 0 and an empty table. The
// table pointer is empty when "FeaturesVector" is absent or undecodable.
// Counts are not checked against the table here.
void ReadAllFeatures(qel::analysis::AllFeatures& result, const Variant& reply, const char* key);

void ReadFeaturesVector(const VariantObject& object, const char* key,
                        boost::shared_ptr<qel::analysis::FeatureTable>& table);
boost::shared_ptr<qel::analysis::FeatureTable> DecodeFeaturesVector(const boost::any* value);
boost::shared_ptr<qel::analysis::FeatureTable> ConvertSerializedFeatures(
    const std::vector<qel::analysis::serialized_tracking_feature_t>& records);

// The GUID of a "CreateJob" reply value: the nil GUID for anything but
// 8-4-4-4-12 hexadecimal text.
teskcore::utility::Guid ReadGuidText(const boost::any* value);

// True when the counts are not negative and the table holds exactly
// NumFrames x NumFeatures cells, so every index the counts allow is inside.
bool HasConsistentTable(const qel::analysis::AllFeatures& features);

}  // namespace qel::client
