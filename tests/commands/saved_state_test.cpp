// The saved state's body: the writer against the format's item table, round
// trips, every stored version, and damaged, cut, oversized and mismatched
// payloads, each ending in a fresh state and exactly one message.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "plugin/effect/Vistrel/state/StateBinaryConverter.h"
#include "qel/analysis/src/AnalysisStateError.h"
#include "teskcore/config/ConfigError.h"
#include "teskcore/debug/Trace.h"
#include "teskcore/filesupport/ZipByteStream.h"
#include "tests/support/state_fixture.h"

namespace vistrel::testing {
namespace {

using support::BuildSavedBody;
using support::Compress;
using support::FixtureItems;
using support::MakeFixtureState;
using support::SavedStateItems;

// The damage key is compared whole, while the size mismatch key is only matched as a prefix,
// because the reported message carries more text after it.
constexpr std::string_view kDamaged = qel::analysis::kBadSerializedDataKey;
constexpr std::string_view kSizeMismatch = "$$$/Plugin/AnalysisState/Error/SizeMismatch";

// Besides being a target for reads, this state supplies the expected defaults: whatever an old
// version does not carry must equal what is found here.
std::unique_ptr<VistrelState> FreshState() {
  return std::make_unique<VistrelState>(support::kFixtureWidth, support::kFixtureHeight, 1, 1);
}

// Reads `payload` into a fresh state on a layer of the given size; the keys
// of the messages reported meanwhile go to `messages`.
struct ReadResult {
  bool failed = false;
  std::unique_ptr<VistrelState> state;
  std::vector<std::string> messages;
};

// Errors are recorded globally, so they are cleared first; the messages then belong to this read
// alone. TryReadState returns true when the read failed, despite its name, and that result goes
// into `failed` unchanged.
ReadResult Read(std::int32_t version, const std::string& payload, bool uncompressed,
                std::int32_t width = support::kFixtureWidth, std::int32_t height = support::kFixtureHeight) {
  teskcore::config::ClearRecordedErrors();
  ReadResult r;
  r.state = std::make_unique<VistrelState>(width, height, 1, 1);
  r.failed = StateBinaryConverter::TryReadState(version, RestoreContext{width, height, nullptr, nullptr}, payload,
                                                uncompressed, *r.state);
  for (const auto& error : teskcore::config::GetRecordedErrors()) r.messages.push_back(error.key);
  return r;
}

// WriteState returns whether the payload it produced is plain, which can differ from what was
// asked when compression fails. The check here makes a silent fall-back to the plain form fail the
// calling test.
std::string Written(const VistrelState& state, bool uncompressed) {
  std::string payload;
  EXPECT_EQ(StateBinaryConverter::WriteState(24, state, uncompressed, payload), uncompressed);
  return payload;
}

bool StartsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

struct Variant {
  bool solved;
  bool job;
};

class SavedStateWriter : public ::testing::TestWithParam<Variant> {};

// The expected bytes come from the item table and not from the writer, so a mistake shared by
// writer and reader cannot hide. The compressed form must also match byte for byte, so it has to
// equal the stream made by compressing the whole body in one go, however the writer feeds its
// data.
TEST_P(SavedStateWriter, PlainBodyIsTheItemTableAndCompressedIsItsOneShotStream) {
  const auto [solved, job] = GetParam();
  const auto state = MakeFixtureState(solved, job);
  const std::string golden = BuildSavedBody(24, FixtureItems(solved, job));
  EXPECT_EQ(Written(*state, true), golden);
  EXPECT_EQ(Written(*state, false), Compress(golden, 1));
  // The size a flatten allocates for the body it writes straight into the handle.
  EXPECT_EQ(StateBinaryConverter::PlainBodySize(*state), golden.size());
}

// The flag given to Read must match the form that was written, since the payload is not what tells
// the reader whether to inflate it.
TEST_P(SavedStateWriter, BothPayloadsRestoreTheState) {
  const auto [solved, job] = GetParam();
  const auto state = MakeFixtureState(solved, job);
  for (const bool uncompressed : {true, false}) {
    const ReadResult r = Read(24, Written(*state, uncompressed), uncompressed);
    ASSERT_FALSE(r.failed) << uncompressed;
    EXPECT_TRUE(r.messages.empty());
    support::ExpectSameSavedState(*state, *r.state);
  }
}

INSTANTIATE_TEST_SUITE_P(States, SavedStateWriter,
                         ::testing::Values(Variant{true, true}, Variant{true, false}, Variant{false, true},
                                           Variant{false, false}),
                         [](const auto& param_info) {
                           // GoogleTest needs unique names made of plain letters, digits or
                           // underscores; Variant{true, false} becomes SolvedWithoutJob.
                           return std::string(param_info.param.solved ? "Solved" : "Unsolved") +
                                  (param_info.param.job ? "WithJob" : "WithoutJob");
                         });

// Every stored version, one row each: what the version carries is read, the
// rest keeps the fresh state's values.
TEST(SavedStateVersions, EachVersionReadsWhatItCarries) {
  const auto fresh = FreshState();
  SavedStateItems items = FixtureItems(true, true);
  // The saved size equals the fresh state's, so no version trips the size check. The aspect of 3/2
  // differs on purpose from the fresh 1/1; with equal values the version 12 boundary could not be
  // seen.
  items.width = support::kFixtureWidth;
  items.height = support::kFixtureHeight;
  items.aspect_numerator = 3;
  items.aspect_denominator = 2;
  // Below 13 each body is compressed. From 13 on, even versions are plain and odd ones compressed,
  // so 14 is read as it stands and 15 is inflated.
  for (std::int32_t v = 3; v <= 24; ++v) {
    SCOPED_TRACE("version " + std::to_string(v));
    // From 13 on the flag is honoured; plain and compressed alternate.
    const bool plain = v >= 13 && v % 2 == 0;
    const std::string body = BuildSavedBody(v, items);
    const ReadResult r = Read(v, plain ? body : Compress(body), plain);
    ASSERT_FALSE(r.failed);
    const VistrelState& s = *r.state;
    EXPECT_EQ(s.GetPixelAspectNumerator(), v >= 12 ? 3 : 1);
    EXPECT_EQ(s.GetPixelAspectDenominator(), v >= 12 ? 2u : 1u);
    EXPECT_EQ(s.GetTrackerIdentifier(), v >= 14 ? items.tracker : fresh->GetTrackerIdentifier());
    EXPECT_EQ(s.GetStartTime(), v >= 8 ? items.start_time : 0u);
    EXPECT_EQ(s.GetAnalyzedSourceIdentity(), v >= 5 ? items.source : teskcore::utility::Guid{});
    EXPECT_EQ(s.GetDetailedAnalysis(), v >= 15 ? qel::analysis::kDetailedTrue : fresh->GetDetailedAnalysis());
    EXPECT_TRUE(s.GetJob());
    // The items describe a finished solve for all versions, but cameras and points are only
    // carried from 16 on. For version 15 the status therefore falls back to 0 and the tracks wait
    // for a new solve, while version 16 restores status 2 with its results.
    EXPECT_EQ(s.GetStoredSolveStatus(), v >= 16 ? 2 : 0);  // a solve the version cannot carry is not collected
    const bool solve = v >= 16;
    EXPECT_EQ(static_cast<bool>(s.GetCameras()), solve);
    EXPECT_EQ(static_cast<bool>(s.GetScenePoints()), solve);
    EXPECT_EQ(s.IsSolvePending(), !solve);  // a solve the version cannot carry is solved again
    EXPECT_EQ(s.GetShotTypeUsed(), solve ? items.shot_type : 1);
    EXPECT_EQ(s.GetSolveMethodSetting(), v >= 19 ? items.solve_method : 1);
    EXPECT_EQ(s.GetSolveMethodUsed(), v >= 23 ? items.solve_method_used : 1);
    // The defaults of the optimiser settings are not uniform: 0 for the maximum of iterations, but
    // 1 and 100 for the two keyframe settings that arrive with version 24.
    EXPECT_EQ(s.GetOptMaxIterations(), v >= 22 ? items.opt_max_iterations : 0u);
    EXPECT_EQ(s.GetOptKeyframeMaxIterations(), v >= 24 ? items.opt_keyframe_max_iterations : 1u);
    EXPECT_EQ(s.GetOptKeyframeSize(), v >= 24 ? items.opt_keyframe_size : 100u);
    EXPECT_EQ(s.GetAverageReprojectionError(), v >= 20 ? items.average_error : -1.0);
    EXPECT_EQ(s.GetKnownFocalLength(), v >= 21 ? items.known_focal_length : 0.0);
    EXPECT_EQ(s.GetCameraLayerId(), v >= 17 ? 77u : 0u);
    // Tracks are read in every version. The dimensions are asserted before the loop because it
    // indexes the restored table by the number of cells in the items; a smaller table would be
    // read past its end.
    const auto& table = s.GetFeatures();
    ASSERT_EQ(table.NumFrames, 3);
    ASSERT_EQ(table.NumFeatures, 4);
    EXPECT_EQ(s.GetFirstAnalyzedFrame(), 10);
    for (std::size_t i = 0; i < items.cells.size(); ++i) {
      EXPECT_EQ((*table.features)[i].x, items.cells[i].x);
      EXPECT_EQ((*table.features)[i].status, items.cells[i].status);
    }
    Matrix4 origin;
    s.GetOriginMatrix(origin);
    EXPECT_EQ(origin[12], 12.5);
  }
}

TEST(SavedStatePending, TheStoredStatusDecidesWhetherTracksWaitForASolve) {
  struct Case {
    std::int32_t status;
    bool stored_pending;
    bool expected;
  };
  // Only status 4 takes the stored flag at its word. Status 2 overrides a stored true, because its
  // results are already there, and statuses 0 and 5 make the tracks wait although false was
  // stored. Solve results are put into the items only for status 2.
  for (const Case c : {Case{4, true, true}, Case{4, false, false}, Case{2, true, false}, Case{0, false, true},
                       Case{5, false, true}}) {
    SavedStateItems items = FixtureItems(c.status == 2, false);
    items.status = c.status;
    items.pending = c.stored_pending;
    const ReadResult r = Read(24, BuildSavedBody(24, items), true);
    ASSERT_FALSE(r.failed);
    EXPECT_EQ(r.state->IsSolvePending(), c.expected) << c.status << " " << c.stored_pending;
  }
}

// A count of zero restores a null pointer and not an empty container, even with a solved status.
// Code that uses cameras or points must therefore test the pointer first.
TEST(SavedStateCounts, NoCamerasAndNoPointsLeaveNoContainers) {
  SavedStateItems items = FixtureItems(true, false);
  items.cameras.clear();
  items.points.clear();
  const ReadResult r = Read(24, BuildSavedBody(24, items), true);
  ASSERT_FALSE(r.failed);
  EXPECT_EQ(r.state->GetCameras(), nullptr);
  EXPECT_EQ(r.state->GetScenePoints(), nullptr);
}

TEST(SavedStateDamage, AWrongTagAnywhereIsReportedOnceAsDamage) {
  support::BodyLayout layout;
  const std::string golden = BuildSavedBody(24, FixtureItems(), &layout);
  ASSERT_EQ(layout.tag_offsets.size(), 18u);
  for (const std::size_t offset : layout.tag_offsets) {
    // Flipping bit 0x20 in a tag's fourth character changes only the case of a letter, so "SCDa"
    // becomes "SCDA". The reader has to compare all four bytes exactly. The number of tags is
    // asserted beforehand so that a new record cannot slip by untested.
    std::string body = golden;
    body[offset + 3] = static_cast<char>(body[offset + 3] ^ 0x20);
    const ReadResult r = Read(24, body, true);
    EXPECT_TRUE(r.failed) << offset;
    EXPECT_EQ(r.messages, std::vector<std::string>{std::string(kDamaged)}) << offset;
  }
}

TEST(SavedStateDamage, EveryCutFailsButThePlainBodyEndingAfterPup) {
  support::BodyLayout layout;
  const std::string golden = BuildSavedBody(24, FixtureItems(), &layout);
  const std::string compressed = Compress(golden);
  for (std::size_t cut = 0; cut < golden.size(); ++cut) {
    const ReadResult r = Read(24, golden.substr(0, cut), true);
    // This is the one place where a plain body may stop early: the origin matrix that would follow
    // is then taken as the identity. Ends at other record boundaries are damage, as is the empty
    // payload at cut 0.
    if (cut == layout.pup_end) {
      ASSERT_FALSE(r.failed);
      Matrix4 origin;
      r.state->GetOriginMatrix(origin);
      // The parentheses around the matrix are needed because the macro would otherwise split its
      // braces at the commas.
      EXPECT_EQ(origin, (Matrix4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
      continue;
    }
    EXPECT_TRUE(r.failed) << cut;
    EXPECT_EQ(r.messages, std::vector<std::string>{std::string(kDamaged)}) << cut;
  }
  // The compressed form has no such exception. A stream without its end is incomplete, even if the
  // bytes so far would inflate to a body that ends at the accepted place.
  for (std::size_t cut = 0; cut < compressed.size(); ++cut) {
    const ReadResult r = Read(24, compressed.substr(0, cut), false);
    EXPECT_TRUE(r.failed) << cut;
    EXPECT_EQ(r.messages, std::vector<std::string>{std::string(kDamaged)}) << cut;
  }
}

TEST(SavedStateDamage, ACompressedBodyWithABadCheckIsDamage) {
  std::string compressed = Compress(BuildSavedBody(24, FixtureItems()));
  // The last byte belongs to the check at the end of the stream. The body itself inflates intact,
  // so the damage is noticed only if the reader goes on to the end of the stream and verifies it.
  compressed.back() = static_cast<char>(compressed.back() ^ 1);
  const ReadResult r = Read(24, compressed, false);
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.messages, std::vector<std::string>{std::string(kDamaged)});
}

// Track positions depend on the layer's size, so 1920x1080 tracks are refused on a 1280x720 layer.
// A 1x1 layer counts as having no size yet: the read succeeds and the state takes the saved width.
// Without tracks nothing depends on the size, and the difference passes without a message.
TEST(SavedStateSize, AMismatchWithTracksIsItsOwnMessage) {
  SavedStateItems items = FixtureItems();
  items.width = 1920;
  items.height = 1080;
  const std::string body = BuildSavedBody(24, items);
  const ReadResult mismatch = Read(24, body, true, 1280, 720);
  EXPECT_TRUE(mismatch.failed);
  ASSERT_EQ(mismatch.messages.size(), 1u);
  EXPECT_TRUE(StartsWith(mismatch.messages[0], kSizeMismatch));

  const ReadResult one_by_one = Read(24, body, true, 1, 1);
  EXPECT_FALSE(one_by_one.failed);
  EXPECT_EQ(one_by_one.state->GetSourceWidth(), 1920);

  items.frames = 0;
  items.cells.clear();
  const ReadResult no_tracks = Read(24, BuildSavedBody(24, items), true, 1280, 720);
  EXPECT_FALSE(no_tracks.failed);
  EXPECT_TRUE(no_tracks.messages.empty());
}

// Counts no payload could hold end the read before anything that size is
// allocated; the sweep's own executable measures the allocations.
TEST(SavedStateDamage, ImpossibleCountsAreDamage) {
  struct Case {
    const char* name;
    void (*edit)(SavedStateItems&);
  };
  // Each count is aimed at a narrowing or a sign: 2^32 becomes 0 when cut to 32 bits, and 2^31 is
  // one more than the largest signed 32-bit value. Both must be rejected before they are narrowed
  // or multiplied.
  const Case cases[] = {
      {"frames -1", [](SavedStateItems& s) { s.frames = -1; }},
      {"slots 2^32", [](SavedStateItems& s) { s.slots = std::uint64_t{1} << 32; }},
      {"slots 2^31", [](SavedStateItems& s) { s.slots = std::uint64_t{1} << 31; }},
  };
  for (const Case& c : cases) {
    SavedStateItems items = FixtureItems();
    c.edit(items);
    for (const bool plain : {true, false}) {
      const std::string body = BuildSavedBody(24, items);
      const ReadResult r = Read(24, plain ? body : Compress(body), plain);
      EXPECT_TRUE(r.failed) << c.name;
      EXPECT_EQ(r.messages.size(), 1u) << c.name;
    }
  }
  // A camera or point count of 2^63, the records that follow unchanged.
  support::BodyLayout layout;
  const std::string golden = BuildSavedBody(24, FixtureItems(), &layout);
  for (const std::size_t tag : {3u, 4u}) {  // "SCDa", "SSDa"
    std::string body = golden;
    const std::uint64_t huge = std::uint64_t{1} << 63;
    // The count is the eight bytes right after the four-byte tag. They are copied with memcpy
    // because the offset need not be aligned. Multiplied by an even record size, 2^63 wraps to 0
    // in 64 bits, so a check of the product alone would let it through.
    std::memcpy(body.data() + layout.tag_offsets[tag] + 4, &huge, 8);
    // Both forms are tried because the length of a compressed payload does not tell how long its
    // body is, so the limit on a count cannot simply be the payload's size.
    for (const bool plain : {true, false}) {
      const ReadResult r = Read(24, plain ? body : Compress(body), plain);
      EXPECT_TRUE(r.failed) << tag;
      EXPECT_EQ(r.messages, std::vector<std::string>{std::string(kDamaged)}) << tag;
    }
  }
}

TEST(SavedStateDamage, JsonAndRationalErrorsAreReportedAsDamage) {
  struct Case {
    const char* name;
    void (*edit)(SavedStateItems&);
  };
  // The body around each text stays well formed, so only the parsing of the text can fail. Syntax,
  // type, rational and GUID errors arise at different depths, yet each has to end as the same
  // single damage message and must not escape as an exception.
  const Case cases[] = {
      {"not JSON", [](SavedStateItems& s) { s.job_input_json = u"{not json"; }},
      {"bad cast", [](SavedStateItems& s) { s.job_input_json = u"[1, 2]"; }},
      {"zero scale", [](SavedStateItems& s) { s.job_input_json = u"{\"StepTime\": {\"value\": 1, \"scale\": 0}}"; }},
      {"short GUID", [](SavedStateItems& s) { s.deleted_points_json = u"\"0123\""; }},
      {"job stage text", [](SavedStateItems& s) { s.job_json = u"{\"job_stage\": \"one\"}"; }},
  };
  for (const Case& c : cases) {
    SavedStateItems items = FixtureItems();
    c.edit(items);
    const ReadResult r = Read(24, BuildSavedBody(24, items), true);
    EXPECT_TRUE(r.failed) << c.name;
    EXPECT_EQ(r.messages, std::vector<std::string>{std::string(kDamaged)}) << c.name;
  }
}

TEST(SavedStateWidth, AFullTableIsWrittenAtItsOwnWidthNotItsCapacity) {
  auto state = FreshState();
  qel::analysis::AllFeatures table;
  table.NumFeatures = 350;
  table.NumFrames = 2;
  auto cells = boost::make_shared<qel::analysis::FeatureTable>(700);
  // Each x holds its cell's own index, so a shifted row shows up as a wrong number. Frame 0 gets
  // status 1 and frame 1 gets status 0.
  for (std::size_t i = 0; i < cells->size(); ++i) (*cells)[i] = {static_cast<float>(i), 1.0f, i < 350 ? 1 : 0, 0};
  table.features = cells;
  state->SetFeatures(table);
  // The capacity of 500 is larger than the 350 slots in use. A writer that stepped by capacity
  // would look for frame 1 at index 500 and not at 350, and would run past the 700 cells. The last
  // cell, 1 * 350 + 349 = 699, must come back as it was.
  state->SetFeatureCapacity(500);
  const ReadResult r = Read(24, Written(*state, true), true);
  ASSERT_FALSE(r.failed);
  EXPECT_EQ(r.state->GetFeatures().NumFeatures, 350);
  EXPECT_EQ((*r.state->GetFeatures().features)[699].x, 699.0f);
  EXPECT_EQ((*r.state->GetFeatures().features)[699].status, 0);
}

TEST(SavedStateZlib, AFailingZlibWritesThePlainBodyThatRestoresEqual) {
  const auto state = MakeFixtureState();
  std::string payload;
  teskcore::filesupport::testing::FailZipAllocation(1);
  const bool plain = StateBinaryConverter::WriteState(24, *state, false, payload);
  // The failure is disarmed at once so that it cannot reach later compression. The returned true
  // is what a caller must store beside the payload: read as compressed, this body would count as
  // damaged.
  teskcore::filesupport::testing::FailZipAllocation(0);
  EXPECT_TRUE(plain);
  EXPECT_EQ(payload, BuildSavedBody(24, FixtureItems()));
  const ReadResult r = Read(24, payload, true);
  ASSERT_FALSE(r.failed);
  support::ExpectSameSavedState(*state, *r.state);
}

TEST(SavedStateTrace, RestoringTracesWhetherASolveWasComplete) {
  std::vector<std::string> lines;
  const auto previous = teskcore::debug::SetTraceSink([&lines](std::string_view line) { lines.emplace_back(line); });
  teskcore::debug::SetTraceLevel("StateBinaryConverter", 5);
  const std::string tid = std::to_string(teskcore::debug::GetCurrentThreadID());
  Read(24, BuildSavedBody(24, FixtureItems(true, false)), true);
  Read(24, BuildSavedBody(24, FixtureItems(false, false)), true);
  teskcore::debug::ClearTraceLevel("StateBinaryConverter");
  // With the level cleared this third read must add no line, which is why only two are expected.
  Read(24, BuildSavedBody(24, FixtureItems(true, false)), true);
  // The sink refers to the local `lines`, so the previous one has to be back in place before this
  // function returns.
  teskcore::debug::SetTraceSink(previous);
  EXPECT_EQ(lines, (std::vector<std::string>{"<" + tid + "> <StateBinaryConverter> <5> solveCompleteB = 1\r\n",
                                             "<" + tid + "> <StateBinaryConverter> <5> solveCompleteB = 0\r\n"}));
}

}  // namespace
}  // namespace vistrel::testing
