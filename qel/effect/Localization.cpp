/*
 * Looks texts up through the core localizer, and reads switches by comparing the stored string
 * with "true".
 */
#include "qel/effect/Localization.h"

#include "teskcore/config/Localizer.h"

namespace qel::effect {

teskcore::utility::UTF16String LocalizeString(std::string_view key) { return teskcore::config::Localizer::Get(key); }

bool ReadDebugDatabaseBool(const teskcore::debug::DebugDatabase& database, const std::string& key,
                           bool default_value) {
  // A stored "1" or "True" gives false even when default_value is true.
  return database.GetEntry(key, default_value ? "true" : "false") == "true";
}

}  // namespace qel::effect
