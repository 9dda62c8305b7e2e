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

// The entry read as exactly "true" or "false"; any other text, or no entry,
// gives the default.
bool ReadDebugDatabaseBool(const teskcore::debug::DebugDatabase& database, const std::string& key,
                           bool default_value);

}  // namespace qel::effect
