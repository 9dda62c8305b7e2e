/*
 * Gathers a WalkSummary from the effect's labels, its reports and the tracker camera, and turns it
 * into text. ReadResultLabels and ReadTrackerCamera write separate fields and leave a field alone
 * when its label or the camera is missing, so their order doesn't matter. FormatSummary prints "-"
 * for what is missing and ends with FormatReports, which builds its lines with ReportLine.
 */
#include "host/WalkSummary.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/TrackerCamera.h"

namespace lumora::driver {
namespace {

constexpr const char* kMethodLabel = "Method Used: ";
constexpr const char* kErrorLabel = "Average Error: ";

}  // namespace

void ReadResultLabels(const host::EffectInstance& effect, WalkSummary& summary) {
  for (const host::ParamSlot& slot : effect.params) {
    const std::string name = ParamName(slot.def);
    // rfind from position 0 can match only at the start, so this is a prefix test.
    if (name.rfind(kMethodLabel, 0) == 0) {
      const std::string method = name.substr(std::strlen(kMethodLabel));
      // A bare "-" is stored as the empty string, which FormatSummary prints as "-" again.
      summary.solve_type = method == "-" ? "" : method;
    } else if (name.rfind(kErrorLabel, 0) == 0) {
      const char* number = name.c_str() + std::strlen(kErrorLabel);
      char* end = nullptr;
      const double error = std::strtod(number, &end);
      // strtod leaves `end` at `number` when it finds no number: "Average Error: 0.52 px" gives
      // 0.52, while "Average Error: -" keeps the earlier value.
      if (end != number) summary.error_px = error;
    }
  }
}

void NoteReport(const EffectReport& report, WalkSummary& summary) {
  // The search comes before the size check, so a listed report is still counted once the list is
  // full.
  for (WalkSummary::Report& seen : summary.reports) {
    if (seen.shown.error == report.error && seen.shown.text == report.text) {
      ++seen.times;
      return;
    }
  }
  if (summary.reports.size() < kSummaryReports) {
    summary.reports.push_back({report, 1});
  } else {
    ++summary.other_reports;
  }
}

void ReadTrackerCamera(const host::Composition& composition, WalkSummary& summary) {
  if (const host::Layer* camera = FindTrackerCamera(composition)) {
    summary.frames_solved = static_cast<int64_t>(CamerasFromKeys(composition, *camera).size());
  }
}

std::string FormatSummary(const WalkSummary& s) {
  char line[512];
  std::string text = "summary:\n";
  std::snprintf(line, sizeof line, "  footage: %d frames, %dx%d\n", s.footage_frames, s.width, s.height);
  text += line;
  text += "  tracks: " + (s.tracks ? std::to_string(*s.tracks) : std::string("-")) + "\n";
  text += "  solve type: " + (s.solve_type.empty() ? std::string("-") : s.solve_type) + "\n";
  text += "  frames solved: " + (s.frames_solved ? std::to_string(*s.frames_solved) : std::string("-")) + "\n";
  if (s.error_px) {
    std::snprintf(line, sizeof line, "  reprojection error: %.2f px (mean)\n", *s.error_px);
    text += line;
  } else {
    text += "  reprojection error: -\n";
  }
  std::snprintf(line, sizeof line, "  seconds: analysis %.2f, solve %.2f, scene creation %.2f\n", s.seconds_analysis,
                s.seconds_solve, s.seconds_scene);
  text += line;
  return text + FormatReports(s);
}

std::string FormatReports(const WalkSummary& s) {
  // The total counts showings, not lines: one report shown three times plus two beyond the list
  // gives 5.
  int64_t shown = s.other_reports;
  std::string lines;
  for (const WalkSummary::Report& r : s.reports) {
    shown += r.times;
    lines += "    " + ReportLine(r.shown);
    if (r.times > 1) lines += " (" + std::to_string(r.times) + " times)";
    lines += "\n";
  }
  if (s.other_reports > 0) lines += "    and " + std::to_string(s.other_reports) + " more\n";
  return "  reports: " + (shown == 0 ? std::string("-") : std::to_string(shown)) + "\n" + lines;
}

std::string ReportLine(const EffectReport& report) {
  return (report.error ? "error: " : "warning: ") + report.text;
}

}  // namespace lumora::driver
