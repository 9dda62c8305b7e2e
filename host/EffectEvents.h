// What the host learns of an effect's background work from the commands it
// runs, the way the host's own interface shows it: the progress text of a
// running analysis (the name of the enabled button that carries it), the
// effect telling the host it stored an analysis job's results, the
// three-line report a collected camera solve posts to the info panel (its
// third line, the average error, is empty when the solve failed), and the
// messages the effect asked the host to display.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/CommandResult.h"

namespace lumora::driver {

class EffectEvents {
 public:
  void Observe(const CommandResult& result);

  int AnalysesStored() const { return analyses_stored_; }
  int SolveReports() const { return solve_reports_; }
  // The report of the last collected solve: "Camera Tracking finished:", the
  // layer's name and the average error (empty after a failed solve).
  const std::vector<std::string>& LastSolveReport() const { return last_solve_report_; }
  bool LastSolveFailed() const { return last_solve_report_.size() == 3 && last_solve_report_[2].empty(); }
  // The progress text the effect shows, empty when it shows none.
  const std::string& ProgressText() const { return progress_; }
  // The last message the effect displayed (with its display flag), and how
  // many it displayed.
  const std::string& LastMessage() const { return last_message_; }
  int Messages() const { return messages_; }

 private:
  int analyses_stored_ = 0;
  int solve_reports_ = 0;
  std::vector<std::string> last_solve_report_;
  std::string progress_;
  int32_t progress_index_ = -1;  // the button that shows it
  std::string last_message_;
  int messages_ = 0;
};

// The whole percentage at the start of a progress text ("40% (frame 17 of
// 40)"), or -1 when it starts with none.
int LeadingPercent(const std::string& text);

}  // namespace lumora::driver
