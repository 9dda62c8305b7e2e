/*
 * Feeds job inputs and tracker settings into a digest field by field, so equal settings get equal
 * identifiers. The Mix functions append to a hash the caller owns, which lets one digest cover
 * several parts; the GetIdentifier functions start a fresh hash and finish it. Labels, field order
 * and field widths are all part of the result, so changing any of them changes the identifiers for
 * unchanged settings.
 */
#include "qel/analysis/src/JobIdentifiers.h"

#include <array>
#include <cstring>

namespace qel::analysis {
namespace {

// Rationals are held in lowest terms with a positive denominator, so equal times give equal bytes:
// 2/50 and 1/25 both mix in as 1 and 25.
void MixTime(const boost::rational<std::int64_t>& time, teskcore::utility::MixHash& hash) {
  std::array<std::uint8_t, 16> bytes;
  const std::int64_t numerator = time.numerator();
  const std::int64_t denominator = time.denominator();
  std::memcpy(bytes.data(), &numerator, 8);
  std::memcpy(bytes.data() + 8, &denominator, 8);
  hash.MixInData(bytes.data(), bytes.size());
}

}  // namespace

void MixJobInput(const JobInputParameters& input, teskcore::utility::MixHash& hash) {
  hash.MixInText("Analyzer::GetIdentifierForJobInput");
  // size() counts code units, hence the multiplication to bytes. An empty path adds nothing to the
  // digest, not even a separator.
  if (!input.ProjectPath.empty()) {
    hash.MixInData(input.ProjectPath.data(), input.ProjectPath.size() * sizeof(char16_t));
  }
  // The Guid goes in through its byte form, which keeps the digest independent of how the struct
  // is laid out in memory.
  const std::array<std::uint8_t, 16> source = input.SourceID.GuidToBytes();
  hash.MixInData(source.data(), source.size());
  hash.MixInValue(input.FieldType);
  MixTime(input.StartTime, hash);
  MixTime(input.Duration, hash);
  MixTime(input.StepTime, hash);
}

void MixTrackerSettings(const solvix::tracking::lk_selector_parameters_t& selector, const TrackerParameters& tracker,
                        teskcore::utility::MixHash& hash) {
  hash.MixInText("Analyzer::GetIdentifierForTracker");
  // Fields are mixed one at a time, not as one block of memory, so padding bytes with arbitrary
  // contents never reach the digest.
  hash.MixInValue(selector.max_count);
  hash.MixInValue(selector.spacing);
  hash.MixInValue(selector.half_winx);
  hash.MixInValue(selector.half_winy);
  hash.MixInValue(selector.border);
  hash.MixInValue(selector.threshold);
  hash.MixInValue(selector.min_eig);
  hash.MixInValue(selector.max_eig);
  hash.MixInValue(selector.presmoothing);
  hash.MixInValue(selector.presmooth_factor);
  hash.MixInValue(selector.eig_ratio_threshold);

  // The list is kept by hand: a field added to either struct has no effect on the identifier until
  // it is mixed in here, and two configurations differing only in that field would share one.
  hash.MixInValue(tracker.max_iterations);
  hash.MixInValue(tracker.tolerance_translation);
  hash.MixInValue(tracker.tolerance_affine);
  hash.MixInValue(tracker.pyramidal_levels);
  hash.MixInValue(tracker.half_win_x);
  hash.MixInValue(tracker.half_win_y);
  hash.MixInValue(tracker.color_correction_translation);
  hash.MixInValue(tracker.color_correction_affine);
  hash.MixInValue(tracker.affine_verification);
  hash.MixInValue(tracker.tolerance_color_lambda);
  hash.MixInValue(tracker.tolerance_color_delta);
  hash.MixInValue(tracker.tolerance_min_correlation);
  hash.MixInValue(tracker.tolerance_primary_color_threshold);
  hash.MixInValue(tracker.kill_tracks_shorter_than);
}

teskcore::utility::Guid GetIdentifierForJobInput(const JobInputParameters& input) {
  teskcore::utility::MixHash hash;
  MixJobInput(input, hash);
  return hash.AsGuid();
}

teskcore::utility::Guid GetIdentifierForTracker(const solvix::tracking::lk_selector_parameters_t& selector,
                                                const TrackerParameters& tracker) {
  teskcore::utility::MixHash hash;
  MixTrackerSettings(selector, tracker, hash);
  return hash.AsGuid();
}

}  // namespace qel::analysis
