/*
 * Pins the byte layout of two identifiers, one computed from the job input and one from the
 * selector and tracker settings. The layout tests rebuild each digest by hand with MixHash,
 * feeding a label and then the fields in order at fixed widths, and compare it with the library's
 * result and its byte count. The sensitivity tests change one field at a time and expect a
 * different identifier, with TrailingFactor as the field that must not matter. A changed field
 * order, width or tracker default therefore fails here.
 */
#include "qel/analysis/src/JobIdentifiers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace qel::analysis {
namespace {

using solvix::tracking::lk_selector_parameters_t;
using teskcore::utility::Guid;
using teskcore::utility::MixHash;

// Reads the last four bytes of Data4 as one big-endian number. The tests expect to find the count
// of mixed-in bytes there, so a dropped or widened field shows up as a wrong length, which is
// easier to trace than a differing hash.
std::uint32_t LengthWord(const Guid& guid) {
  return std::uint32_t{guid.Data4[4]} << 24 | std::uint32_t{guid.Data4[5]} << 16 | std::uint32_t{guid.Data4[6]} << 8 |
         guid.Data4[7];
}

// Each value differs from what the change table further down writes into the same field; if the
// two were equal, that row would fail. The path has 12 UTF-16 units, the accented letter being one
// of them, and so gives 24 bytes to the digest.
JobInputParameters SampleInput() {
  JobInputParameters input;
  input.ProjectPath = u"/tmp/p\u00e9.proj";
  input.SourceID.Data1 = 0x1234;
  input.FieldType = 2;
  input.StartTime = {1001, 30000};
  input.Duration = {10, 1};
  input.StepTime = {1001, 30000};
  return input;
}

// Neighbouring fields of the same type hold different values, so mixing two of them in the wrong
// order changes the digest.
lk_selector_parameters_t SampleSelector() {
  lk_selector_parameters_t selector{};
  selector.max_count = 2000;
  selector.spacing = 12;
  selector.half_winx = 3;
  selector.half_winy = 4;
  selector.border = 8;
  selector.threshold = 0.5f;
  selector.min_eig = 0.01f;
  selector.max_eig = 90.0f;
  selector.presmoothing = true;
  selector.presmooth_factor = 1.5f;
  selector.eig_ratio_threshold = 4.0f;
  return selector;
}

// A time goes in as numerator, then denominator, 8 bytes each. boost::rational keeps its values in
// lowest terms with a positive denominator, so equal times give equal bytes however they were
// written.
void MixTimeByHand(MixHash& hash, const boost::rational<std::int64_t>& time) {
  char bytes[16];
  const std::int64_t n = time.numerator(), d = time.denominator();
  std::memcpy(bytes, &n, 8);
  std::memcpy(bytes + 8, &d, 8);
  hash.MixInData(bytes, 16);
}

TEST(JobIdentifiers, JobInputDigestIsTheLabelAndFieldsAtTheirWidths) {
  const JobInputParameters input = SampleInput();
  MixHash hash;
  hash.MixInText("Analyzer::GetIdentifierForJobInput");
  // The size is in bytes, two per UTF-16 unit, and neither a terminator nor a length is mixed in.
  hash.MixInData(input.ProjectPath.data(), input.ProjectPath.size() * 2);
  const auto source = input.SourceID.GuidToBytes();
  hash.MixInData(source.data(), 16);
  hash.MixInValue(std::int32_t{2});
  MixTimeByHand(hash, input.StartTime);
  MixTimeByHand(hash, input.Duration);
  MixTimeByHand(hash, input.StepTime);
  const Guid id = GetIdentifierForJobInput(input);
  EXPECT_EQ(id, hash.AsGuid());
  // The fixed part is 34 label bytes, 16 for the source, 4 for the field type and 3 x 16 for the
  // times, 102 in all. The sample path adds 24, which makes 126; the default input below has an
  // empty path and stays at 102.
  EXPECT_EQ(LengthWord(id), 102u + 2u * input.ProjectPath.size());
  EXPECT_EQ(LengthWord(GetIdentifierForJobInput(JobInputParameters{})), 102u);
}

TEST(JobIdentifiers, EveryJobInputFieldButTheTrailingFactorCounts) {
  const Guid base = GetIdentifierForJobInput(SampleInput());
  const std::pair<const char*, std::function<void(JobInputParameters&)>> changes[] = {
      {"ProjectPath", [](JobInputParameters& i) { i.ProjectPath.clear(); }},
      {"SourceID", [](JobInputParameters& i) { i.SourceID.Data1 += 1; }},
      {"FieldType", [](JobInputParameters& i) { i.FieldType = 1; }},
      {"StartTime", [](JobInputParameters& i) { i.StartTime = 0; }},
      {"Duration", [](JobInputParameters& i) { i.Duration = {11, 1}; }},
      {"StepTime", [](JobInputParameters& i) { i.StepTime = {1, 25}; }},
  };
  for (const auto& [name, change] : changes) {
    // Starts from a fresh sample for each row, so a difference can only come from the one field
    // just changed.
    JobInputParameters input = SampleInput();
    change(input);
    EXPECT_NE(GetIdentifierForJobInput(input), base) << name;
  }
  // TrailingFactor stays out of the digest: inputs that differ only in it share an identifier.
  JobInputParameters trailing = SampleInput();
  trailing.TrailingFactor = -7.5;
  EXPECT_EQ(GetIdentifierForJobInput(trailing), base);
}

TEST(JobIdentifiers, TrackerDigestIsTheLabelAndEveryFieldAtItsWidth) {
  const lk_selector_parameters_t s = SampleSelector();
  const TrackerParameters t;
  MixHash hash;
  hash.MixInText("Analyzer::GetIdentifierForTracker");
  // The loop variable's type sets the width: these counts go in as 8 bytes each, the floats below
  // as 4 and the presmoothing flag as a single byte.
  for (std::uint64_t v : {s.max_count, s.spacing, s.half_winx, s.half_winy, s.border}) hash.MixInValue(v);
  for (float v : {s.threshold, s.min_eig, s.max_eig}) hash.MixInValue(v);
  hash.MixInValue(std::uint8_t{1});
  for (float v : {s.presmooth_factor, s.eig_ratio_threshold}) hash.MixInValue(v);
  // From here on the tracker's defaults are written as literals instead of being read from t, so a
  // changed default fails this test as well as a changed layout.
  hash.MixInValue(std::uint64_t{25});
  hash.MixInValue(0.1);
  hash.MixInValue(0.05);
  for (std::uint64_t v : {5u, 7u, 7u}) hash.MixInValue(v);
  hash.MixInValue(std::int32_t{0});
  hash.MixInValue(std::int32_t{2});
  hash.MixInValue(std::uint8_t{1});
  for (double v : {0.05, 1.0, 0.7, 5.0}) hash.MixInValue(v);
  hash.MixInValue(std::int32_t{0});
  const Guid id = GetIdentifierForTracker(s, t);
  EXPECT_EQ(id, hash.AsGuid());
  // 33 label bytes, 61 for the selector (40 + 12 + 1 + 8) and 93 for the tracker make 187.
  EXPECT_EQ(LengthWord(id), 187u);
}

TEST(JobIdentifiers, EverySelectorAndTrackerFieldCounts) {
  const lk_selector_parameters_t selector = SampleSelector();
  const TrackerParameters tracker;
  const Guid base = GetIdentifierForTracker(selector, tracker);
  using Change = std::function<void(lk_selector_parameters_t&, TrackerParameters&)>;
  // Holds one row for each of the 11 selector and 14 tracker fields. A new field needs a row here
  // and a line in the layout test above.
  const std::pair<const char*, Change> changes[] = {
      {"max_count", [](auto& s, auto&) { s.max_count++; }},
      {"spacing", [](auto& s, auto&) { s.spacing++; }},
      {"half_winx", [](auto& s, auto&) { s.half_winx++; }},
      {"half_winy", [](auto& s, auto&) { s.half_winy++; }},
      {"border", [](auto& s, auto&) { s.border++; }},
      {"threshold", [](auto& s, auto&) { s.threshold += 1; }},
      {"min_eig", [](auto& s, auto&) { s.min_eig += 1; }},
      {"max_eig", [](auto& s, auto&) { s.max_eig += 1; }},
      {"presmoothing", [](auto& s, auto&) { s.presmoothing = false; }},
      {"presmooth_factor", [](auto& s, auto&) { s.presmooth_factor += 1; }},
      {"eig_ratio_threshold", [](auto& s, auto&) { s.eig_ratio_threshold += 1; }},
      {"max_iterations", [](auto&, auto& t) { t.max_iterations++; }},
      {"tolerance_translation", [](auto&, auto& t) { t.tolerance_translation += 1; }},
      {"tolerance_affine", [](auto&, auto& t) { t.tolerance_affine += 1; }},
      {"pyramidal_levels", [](auto&, auto& t) { t.pyramidal_levels++; }},
      {"half_win_x", [](auto&, auto& t) { t.half_win_x++; }},
      {"half_win_y", [](auto&, auto& t) { t.half_win_y++; }},
      {"color_correction_translation", [](auto&, auto& t) { t.color_correction_translation++; }},
      {"color_correction_affine", [](auto&, auto& t) { t.color_correction_affine++; }},
      {"affine_verification", [](auto&, auto& t) { t.affine_verification = false; }},
      {"tolerance_color_lambda", [](auto&, auto& t) { t.tolerance_color_lambda += 1; }},
      {"tolerance_color_delta", [](auto&, auto& t) { t.tolerance_color_delta += 1; }},
      {"tolerance_min_correlation", [](auto&, auto& t) { t.tolerance_min_correlation += 1; }},
      {"tolerance_primary_color_threshold", [](auto&, auto& t) { t.tolerance_primary_color_threshold += 1; }},
      {"kill_tracks_shorter_than", [](auto&, auto& t) { t.kill_tracks_shorter_than++; }},
  };
  for (const auto& [name, change] : changes) {
    lk_selector_parameters_t s = selector;
    TrackerParameters t = tracker;
    change(s, t);
    EXPECT_NE(GetIdentifierForTracker(s, t), base) << name;
  }
  // Separately built but equal settings must give the same identifier, so nothing beyond the field
  // values may enter the digest.
  EXPECT_EQ(GetIdentifierForTracker(SampleSelector(), TrackerParameters{}), base);
}

}  // namespace
}  // namespace qel::analysis
