// What a walk from footage to a solved scene ends with: the footage, the
// analysis server's tracks, the solve as the effect reports it, the tracker
// camera's solved frames, the host's wall time for each step, and every
// report the effect made to the user.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/Driver.h"

namespace lumora::driver {

struct WalkSummary {
  int32_t footage_frames = 0;
  int32_t width = 0, height = 0;
  std::optional<int64_t> tracks;    // as the analysis server reported its last job
  std::string solve_type;           // the effect's "Method Used" label, "" before a solve
  std::optional<double> error_px;   // the effect's "Average Error" label (the mean, pixels)
  std::optional<int64_t> frames_solved;  // tracker camera keys
  double seconds_analysis = 0.0;
  double seconds_solve = 0.0;
  double seconds_scene = 0.0;
  struct Report {
    EffectReport shown;
    int64_t times = 0;
  };
  std::vector<Report> reports;  // in the order first shown, kSummaryReports at most
  int64_t other_reports = 0;    // shown beyond those
};

inline constexpr size_t kSummaryReports = 100;

// Counts a report shown again, or adds it.
void NoteReport(const EffectReport& report, WalkSummary& summary);

// The solve type and average error from the effect's result labels.
void ReadResultLabels(const host::EffectInstance& effect, WalkSummary& summary);
// The solved frames from the tracker camera, when there is one.
void ReadTrackerCamera(const host::Composition& composition, WalkSummary& summary);

// The summary as lines of text, ending in a newline.
std::string FormatSummary(const WalkSummary& summary);
// Its reports alone: "  reports: N", then one line per report.
std::string FormatReports(const WalkSummary& summary);

// "error: TEXT" or "warning: TEXT", without a newline.
std::string ReportLine(const EffectReport& report);

}  // namespace lumora::driver
