/*
 * Turns the selector and tracker objects of a job's parameter array into one flat TrackerSettings
 * and judges whether the tracker can run with the result. ReadTrackerSettings fetches the members
 * through small typed getters that even out how a number was stored, and applies no range limits
 * itself. Those sit in Check, a separate call on the filled struct, which names the first member
 * out of range. Members that have no effect here are recorded by name in `ignored`, whatever
 * values they carry.
 */
#include "server/TrackerSettings.h"

#include <iterator>

namespace zentari::server {
namespace {

using teskcore::serialization::GetVariantInObject;
using teskcore::serialization::Variant;
using teskcore::serialization::VariantArray;
using teskcore::serialization::VariantObject;

// The checks let through what fits each kind, so these casts cannot fail.
std::uint64_t Unsigned(const VariantObject& object, const char* key) {
  // The pointer form of any_cast yields null on another type instead of throwing, so the signed
  // case can be tried first. A negative number wraps to a huge one (-1 becomes 2^64 - 1), which
  // the upper limits in Check then refuse.
  const Variant value = GetVariantInObject(object, key);
  if (const auto* s = boost::any_cast<std::int64_t>(value.get())) return static_cast<std::uint64_t>(*s);
  return boost::any_cast<std::uint64_t>(*value);
}

// Mirror image of Unsigned: a number held as unsigned is converted, and a negative one arrives
// through the last line.
std::int64_t Signed(const VariantObject& object, const char* key) {
  const Variant value = GetVariantInObject(object, key);
  if (const auto* u = boost::any_cast<std::uint64_t>(value.get())) return static_cast<std::int64_t>(*u);
  return boost::any_cast<std::int64_t>(*value);
}

// A whole number such as 1 may be held as an integer, so both integer types are accepted beside
// double.
double Real(const VariantObject& object, const char* key) {
  const Variant value = GetVariantInObject(object, key);
  if (const auto* d = boost::any_cast<double>(value.get())) return *d;
  if (const auto* u = boost::any_cast<std::uint64_t>(value.get())) return static_cast<double>(*u);
  return static_cast<double>(boost::any_cast<std::int64_t>(*value));
}

// Takes a stored bool only; an integer 0 or 1 would make the cast throw.
bool Bool(const VariantObject& object, const char* key) { return boost::any_cast<bool>(*GetVariantInObject(object, key)); }

// What the stand-in cannot honour: no colour model, no presmoothing and no
// eigenvalue bounds of its own (the selector's threshold is relative).
constexpr const char* kIgnoredSelector[] = {"min_eig", "max_eig", "presmoothing", "presmooth_factor",
                                            "eig_ratio_threshold"};
constexpr const char* kIgnoredTracker[] = {"color_correction_translation", "color_correction_affine",
                                           "tolerance_color_lambda", "tolerance_color_delta",
                                           "tolerance_primary_color_threshold"};

// Bounds past which a job would only run out of memory or time; the
// effect's own sliders stay well inside them.
constexpr std::uint64_t kMostSlots = 20000;
// Radius, not width: 200 means a window of 401 x 401 pixels. Shared by the selector's and the
// tracker's windows.
constexpr std::uint64_t kLargestRadius = 200;
constexpr std::uint64_t kMostLevels = 10;
constexpr std::uint64_t kMostIterations = 1000;
constexpr std::uint64_t kLargestDistance = 1 << 16;  // pixels

}  // namespace

// Expects the array's element 1 to be the selector and element 2 the tracker. The references point
// into `params`, so nothing is copied but the single members.
TrackerSettings ReadTrackerSettings(const Variant& params) {
  const auto& array = boost::any_cast<const VariantArray&>(*params);
  const auto& selector = boost::any_cast<const VariantObject&>(*array[1]);
  const auto& tracker = boost::any_cast<const VariantObject&>(*array[2]);
  TrackerSettings s;
  s.max_count = Unsigned(selector, "max_count");
  s.spacing = Unsigned(selector, "spacing");
  s.half_winx = Unsigned(selector, "half_winx");
  s.half_winy = Unsigned(selector, "half_winy");
  s.border = Unsigned(selector, "border");
  s.threshold = Real(selector, "threshold");
  s.max_iterations = Unsigned(tracker, "max_iterations");
  s.tolerance_translation = Real(tracker, "tolerance_translation");
  s.tolerance_affine = Real(tracker, "tolerance_affine");
  s.pyramidal_levels = Unsigned(tracker, "pyramidal_levels");
  // Differs from the selector's half_winx by one underscore, and in its range: Check wants at
  // least 1 here but lets the selector's radius be 0.
  s.half_win_x = Unsigned(tracker, "half_win_x");
  s.half_win_y = Unsigned(tracker, "half_win_y");
  s.affine_verification = Bool(tracker, "affine_verification");
  s.tolerance_min_correlation = Real(tracker, "tolerance_min_correlation");
  // Signed because zero and negative values are meaningful; Check puts no limit on it.
  s.kill_tracks_shorter_than = Signed(tracker, "kill_tracks_shorter_than");
  s.ignored.assign(std::begin(kIgnoredSelector), std::end(kIgnoredSelector));
  s.ignored.insert(s.ignored.end(), std::begin(kIgnoredTracker), std::end(kIgnoredTracker));
  return s;
}

std::string TrackerSettings::Check() const {
  if (max_count > kMostSlots) return "max_count";
  if (spacing > kLargestDistance) return "spacing";
  if (half_winx > kLargestRadius) return "half_winx";
  if (half_winy > kLargestRadius) return "half_winy";
  if (border > kLargestDistance) return "border";
  // Written as a negated range so that NaN is refused: its comparisons are false, whereas
  // `threshold < 0.0 || threshold > 1.0` would let it pass. The tolerances below use the same
  // form.
  if (!(threshold >= 0.0 && threshold <= 1.0)) return "threshold";
  if (max_iterations < 1 || max_iterations > kMostIterations) return "max_iterations";
  if (!(tolerance_translation >= 0.0)) return "tolerance_translation";
  if (!(tolerance_affine >= 0.0)) return "tolerance_affine";
  if (pyramidal_levels < 1 || pyramidal_levels > kMostLevels) return "pyramidal_levels";
  if (half_win_x < 1 || half_win_x > kLargestRadius) return "half_win_x";
  if (half_win_y < 1 || half_win_y > kLargestRadius) return "half_win_y";
  if (!(tolerance_min_correlation >= -1.0 && tolerance_min_correlation <= 1.0)) return "tolerance_min_correlation";
  return {};
}

}  // namespace zentari::server
