/*
 * Prints each selector and tracker setting as a labelled number, passing every field through a
 * Value overload so that one "%f" format serves integers, floats and flags alike. The labels are
 * plain strings with no tie to the fields, so a new or renamed setting needs its line edited by
 * hand.
 */
#include "qel/analysis/src/SettingsDump.h"

#include "qel/analysis/src/AnalysisStateError.h"

namespace qel::analysis {
namespace {

// A "%f" conversion requires a double, and an integer passed in its place would be undefined
// behaviour. Counts above 2^53 may be rounded here.
double Value(std::uint64_t v) { return static_cast<double>(v); }
double Value(std::int32_t v) { return static_cast<double>(v); }
double Value(float v) { return static_cast<double>(v); }
double Value(double v) { return v; }
// Flags print as 1.000000 or 0.000000.
double Value(bool v) { return v ? 1.0 : 0.0; }

}  // namespace

void PrintSettingsDump(const solvix::tracking::lk_selector_parameters_t& s, const TrackerParameters& t) {
  PrintLine("selector.max_count: %f\n", Value(s.max_count));
  PrintLine("selector.spacing: %f\n", Value(s.spacing));
  PrintLine("selector.half_winx: %f\n", Value(s.half_winx));
  PrintLine("selector.half_winy: %f\n", Value(s.half_winy));
  PrintLine("selector.border: %f\n", Value(s.border));
  PrintLine("selector.threshold: %f\n", Value(s.threshold));
  // "%f" keeps six decimals, so a small non-zero setting such as 0.0000001 appears as 0.000000.
  PrintLine("selector.min_eig: %f\n", Value(s.min_eig));
  PrintLine("selector.max_eig: %f\n", Value(s.max_eig));
  PrintLine("selector.presmoothing: %f\n", Value(s.presmoothing));
  PrintLine("selector.presmooth_factor: %f\n", Value(s.presmooth_factor));
  PrintLine("selector.eig_ratio_threshold: %f\n", Value(s.eig_ratio_threshold));
  // The prefix tells the two groups apart where their names nearly coincide, as with
  // selector.half_winx and tracker.half_win_x.
  PrintLine("tracker.max_iterations: %f\n", Value(t.max_iterations));
  PrintLine("tracker.tolerance_translation: %f\n", Value(t.tolerance_translation));
  PrintLine("tracker.tolerance_affine: %f\n", Value(t.tolerance_affine));
  PrintLine("tracker.pyramidal_levels: %f\n", Value(t.pyramidal_levels));
  PrintLine("tracker.half_win_x: %f\n", Value(t.half_win_x));
  PrintLine("tracker.half_win_y: %f\n", Value(t.half_win_y));
  PrintLine("tracker.color_correction_translation: %f\n", Value(t.color_correction_translation));
  PrintLine("tracker.color_correction_affine: %f\n", Value(t.color_correction_affine));
  PrintLine("tracker.affine_verification: %f\n", Value(t.affine_verification));
  PrintLine("tracker.tolerance_color_lambda: %f\n", Value(t.tolerance_color_lambda));
  PrintLine("tracker.tolerance_color_delta: %f\n", Value(t.tolerance_color_delta));
  PrintLine("tracker.tolerance_min_correlation: %f\n", Value(t.tolerance_min_correlation));
  PrintLine("tracker.tolerance_primary_color_threshold: %f\n", Value(t.tolerance_primary_color_threshold));
  PrintLine("tracker.kill_tracks_shorter_than: %f\n", Value(t.kill_tracks_shorter_than));
}

}  // namespace qel::analysis
