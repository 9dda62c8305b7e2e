#pragma once

#include <string>

#include "teskcore/serialization/Variant.h"

namespace zentari::server {

// The name of the first member of a "CreateJob" parameter array that is
// missing, unexpected or of the wrong kind ("params" when the array itself
// is not three objects); empty when all is well. The three objects are the
// job input (6 members), the selector (11) and the tracker (14).
std::string FirstBadCreateJobMember(const teskcore::serialization::Variant& params);

}  // namespace zentari::server
