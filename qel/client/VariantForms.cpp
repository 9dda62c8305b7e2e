/*
 * Turns job records into trees of named variants and reads rational times back out. Each writer
 * fills a VariantObject member by member and returns it wrapped in a boost::any, so one writer's
 * result can be nested as a member of another, as the three times of the job input are. The type
 * placed in each any matters as much as the value, because the casts used for reading match types
 * exactly and convert nothing.
 */
#include "qel/client/VariantForms.h"

#include <numeric>

#include "qel/client/VariantCasts.h"
#include "teskcore/utility/TextConversion.h"

namespace qel::client {
namespace {

using teskcore::serialization::AddToObject;
using teskcore::serialization::GetVariantInObject;

// Widens to int64_t so that the any holds the type VariantCastInt64 accepts; an any made from the
// int32_t itself would be refused by that cast.
std::int64_t Signed(std::int32_t value) { return value; }
// Every float is exactly representable as a double, so the value does not change, though 0.1f then
// prints as about 0.100000001.
double Widened(float value) { return static_cast<double>(value); }

}  // namespace

// boost::rational keeps its fraction in lowest terms with a positive denominator, so a time made
// as 50/100 is written as value 1, scale 2.
boost::any WriteRationalTime(const boost::rational<std::int64_t>& time) {
  VariantObject object;
  AddToObject(object, "value", boost::any(time.numerator()));
  AddToObject(object, "scale", boost::any(time.denominator()));
  return object;
}

boost::any WriteJobInputParameters(const qel::analysis::JobInputParameters& input) {
  VariantObject object;
  AddToObject(object, "ProjectPath", boost::any(teskcore::utility::UTF16to8(input.ProjectPath)));
  AddToObject(object, "SourceID", boost::any(input.SourceID.AsUTF8String()));
  AddToObject(object, "FieldType", boost::any(Signed(input.FieldType)));
  // Already an any, so it is added as it is and becomes a nested object.
  AddToObject(object, "StartTime", WriteRationalTime(input.StartTime));
  AddToObject(object, "Duration", WriteRationalTime(input.Duration));
  AddToObject(object, "StepTime", WriteRationalTime(input.StepTime));
  return object;
}

// Members passed without Widened are stored under the field's own type. Changing such a field's
// type in the record therefore also changes the stored type, and an exact cast for the old type
// would then raise.
boost::any WriteSelectorParameters(const solvix::tracking::lk_selector_parameters_t& selector) {
  VariantObject object;
  AddToObject(object, "max_count", boost::any(selector.max_count));
  AddToObject(object, "spacing", boost::any(selector.spacing));
  AddToObject(object, "half_winx", boost::any(selector.half_winx));
  AddToObject(object, "half_winy", boost::any(selector.half_winy));
  AddToObject(object, "border", boost::any(selector.border));
  AddToObject(object, "threshold", boost::any(Widened(selector.threshold)));
  AddToObject(object, "min_eig", boost::any(Widened(selector.min_eig)));
  AddToObject(object, "max_eig", boost::any(Widened(selector.max_eig)));
  AddToObject(object, "presmoothing", boost::any(selector.presmoothing));
  AddToObject(object, "presmooth_factor", boost::any(Widened(selector.presmooth_factor)));
  AddToObject(object, "eig_ratio_threshold", boost::any(Widened(selector.eig_ratio_threshold)));
  return object;
}

boost::any WriteTrackerParameters(const qel::analysis::TrackerParameters& tracker) {
  VariantObject object;
  AddToObject(object, "max_iterations", boost::any(tracker.max_iterations));
  AddToObject(object, "tolerance_translation", boost::any(tracker.tolerance_translation));
  AddToObject(object, "tolerance_affine", boost::any(tracker.tolerance_affine));
  AddToObject(object, "pyramidal_levels", boost::any(tracker.pyramidal_levels));
  AddToObject(object, "half_win_x", boost::any(tracker.half_win_x));
  AddToObject(object, "half_win_y", boost::any(tracker.half_win_y));
  // Signed fixes the stored type at int64_t, whatever integer type the record's field has.
  AddToObject(object, "color_correction_translation", boost::any(Signed(tracker.color_correction_translation)));
  AddToObject(object, "color_correction_affine", boost::any(Signed(tracker.color_correction_affine)));
  AddToObject(object, "affine_verification", boost::any(tracker.affine_verification));
  AddToObject(object, "tolerance_color_lambda", boost::any(tracker.tolerance_color_lambda));
  AddToObject(object, "tolerance_color_delta", boost::any(tracker.tolerance_color_delta));
  AddToObject(object, "tolerance_min_correlation", boost::any(tracker.tolerance_min_correlation));
  AddToObject(object, "tolerance_primary_color_threshold", boost::any(tracker.tolerance_primary_color_threshold));
  AddToObject(object, "kill_tracks_shorter_than", boost::any(Signed(tracker.kill_tracks_shorter_than)));
  return object;
}

// Accepts each number as uint64_t or int64_t, brings both to int64_t, then checks the scale before
// any division. A missing "value" counts as 0, while a missing "scale" stays 0 and is refused by
// the range check.
boost::rational<std::int64_t> ReadRationalTime(const VariantObject& object, const char* key) {
  const Variant member = GetVariantInObject(object, key);
  if (!member) return boost::rational<std::int64_t>(0);
  // `time` refers into the value behind `member`, so `member` has to stay in scope for as long as
  // `time` is used.
  const VariantObject& time = *VariantCastObject(member.get());

  std::int64_t numerator = 0;
  if (const Variant value = GetVariantInObject(time, "value")) {
    if (const auto* u = boost::any_cast<std::uint64_t>(value.get())) {
      // An unsigned value of 2^63 or more turns negative here: 2^64 - 1 reads as -1.
      numerator = static_cast<std::int64_t>(*u);
    } else {
      numerator = *VariantCastInt64(value.get());
    }
  }
  std::uint64_t scale = 0;
  if (const Variant value = GetVariantInObject(time, "scale")) {
    if (const auto* u = boost::any_cast<std::uint64_t>(value.get())) {
      scale = *u;
    } else {
      // A negative scale becomes a huge unsigned number, -1 turning into 2^64 - 1, so the single
      // upper bound below also catches negative input.
      scale = static_cast<std::uint64_t>(*VariantCastInt64(value.get()));
    }
  }
  if (scale == 0 || scale >= (std::uint64_t{1} << 63)) throw boost::bad_rational();
  const auto denominator = static_cast<std::int64_t>(scale);
  // Reduced here so boost's own normalisation never sees a sign to fix.
  const std::int64_t divisor = std::gcd(numerator, denominator);
  // 50/100 has divisor 50 and gives 1/2; -6/4 gives -3/2; 0/25 has divisor 25 and gives 0/1.
  return boost::rational<std::int64_t>(numerator / divisor, denominator / divisor);
}

}  // namespace qel::client
