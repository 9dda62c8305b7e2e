/*
 * Builds a running picture of an effect's background work from the command results handed to
 * Observe: counts add up, while the last report, message and progress text are replaced. Button
 * updates are taken in order, so the last enabled button with a name supplies the progress text.
 */
#include "host/EffectEvents.h"

#include <cctype>

#include "host/Driver.h"
#include "lumora/LF_Constants.h"
#include "lumora/LF_Param.h"

namespace lumora::driver {
namespace {

constexpr size_t kSolveReportLines = 3;  // "LF QX Adv App Suite" fn8

}  // namespace

void EffectEvents::Observe(const CommandResult& result) {
  analyses_stored_ += result.analysis_results_stored;
  // A panel event's three lines are a tip to the user, not a solve's report.
  if (result.info_lines.size() == kSolveReportLines && !result.info_lines[0].empty() &&
      result.command != LF_Command_EVENT) {
    ++solve_reports_;
    last_solve_report_ = result.info_lines;
  }
  for (const auto& [index, def] : result.param_updates) {
    if (def.param_type != LF_Param_BUTTON) continue;
    const std::string name = ParamName(def);
    const bool enabled = (def.ui_flags & LF_ParamUI_DISABLED) == 0;
    if (enabled && !name.empty()) {
      progress_ = name;
      progress_index_ = index;
    } else if (index == progress_index_) {
      // Only the button that supplied the text can clear it; disabling another one changes
      // nothing.
      progress_.clear();
      progress_index_ = -1;
    }
  }
  if ((result.out_flags & LF_OutFlag_DISPLAY_ERROR_MESSAGE) != 0 && !result.message.empty()) {
    last_message_ = result.message;
    ++messages_;
  }
}

// Reads at most three digits and then requires a percent sign: "7%" gives 7, but "1000%" gives -1
// because a fourth digit stands where the sign should be.
int LeadingPercent(const std::string& text) {
  size_t i = 0;
  int value = 0;
  while (i < text.size() && i < 3 && std::isdigit(static_cast<unsigned char>(text[i]))) value = value * 10 + (text[i++] - '0');
  if (i == 0 || i >= text.size() || text[i] != '%') return -1;
  return value;
}

}  // namespace lumora::driver
