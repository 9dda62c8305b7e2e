// Localised texts and boolean developer switches.
#pragma once

#include <string>
#include <string_view>

#include "teskcore/debug/DebugDatabase.h"
#include "teskcore/utility/UTF16String.h"

namespace qel::effect {

// The text of a localisation key ("$$$/path=default text"); the default
// text when no translation exists.
teskcore::utility::UTF16String LocalizeString(std::string_view key);

// True exactly when the entry is "true" (case matters); any other entry is
// false. With no entry the default's text stands in, so the default is given.
bool ReadDebugDatabaseBool(const teskcore::debug::DebugDatabase& database, const std::string& key,
                           bool default_value);

}  // namespace qel::effect
