/*
 * Tests the way from a table of tracked points to a TRK file on disk. FillStabilizerFromFeatures
 * copies the table into a holder, and SaveTrackFile writes a 20-byte header and then 16 bytes per
 * point, frame by frame. The first group of tests calls these steps directly and compares bytes,
 * sizes and result codes. The last group goes through PickFileAndSaveTracks, with a scripted
 * dialog supplying the path and recorders collecting the reported errors and assertions.
 */
#include "qel/analysis/src/TrackExport.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qel/analysis/src/AnalysisState.h"
#include "qel/analysis/src/PickFileAndSaveTracks.h"
#include "teskcore/config/ConfigError.h"
#include "teskcore/debug/Assert.h"
#include "teskui/testing/ScriptedUi.h"
#include "tests/support/trk_file.h"

namespace qel::analysis {
namespace {

namespace fs = std::filesystem;
using Cell = solvix::tracking::tracking_feature<float>;
using Bytes = std::vector<std::uint8_t>;

// Gives each test a directory of its own. The process id and test name keep tests that run at the
// same time apart, and SetUp removes what an earlier run may have left under the same name.
class TrackExport : public testing::Test {
 protected:
  void SetUp() override {
    directory_ = fs::temp_directory_path() /
                 ("vistrel_trk_" + std::to_string(::getpid()) + "_" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(directory_);
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  fs::path directory_;
};

// Does not compare the number of cells with the counts, which lets tests build tables that
// contradict themselves. Cells are given frame by frame.
AllFeatures Table(std::int32_t frames, std::int32_t points, std::vector<Cell> cells) {
  AllFeatures table;
  table.NumFrames = frames;
  table.NumFeatures = points;
  table.features = boost::make_shared<FeatureTable>(std::move(cells));
  return table;
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns -1 when the table is rejected and otherwise the code from SaveTrackFile. The cursor is
// built on a raw pointer into the holder's cells, so the holder must live until the save has
// returned.
std::int32_t Save(const fs::path& path, const AllFeatures& table) {
  solvix::stabilization::stabilizer_global holder;
  if (!FillStabilizerFromFeatures(holder, table.NumFeatures, table.NumFrames, table, 1.0f)) return -1;
  return SaveTrackFile(path.c_str(), TrackRecordCursor{holder.features.data(), holder.points_per_frame}, 0,
                       static_cast<std::int64_t>(holder.frame_count),
                       static_cast<std::int64_t>(holder.points_per_frame));
}

// Returns bare file names, mostly to show that a save leaves no extra file behind. Directory order
// is unspecified, so comparisons with a fixed list work only for a single entry.
std::vector<fs::path> Entries(const fs::path& directory) {
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(directory)) entries.push_back(entry.path().filename());
  return entries;
}

TEST_F(TrackExport, GoldenFileOfThreeFramesOfTwoPoints) {
  // Uses fractions, negative numbers and a non-zero fourth value, so that a wrong field order,
  // width or byte order shows in the bytes.
  const AllFeatures table = Table(3, 2,
                                  {Cell{1.5f, 2.25f, 1, 0}, Cell{-1.0f, 0.5f, 4, 7},  //
                                   Cell{1.75f, 2.25f, 0, 0}, Cell{0.0f, 0.0f, -11, 0},
                                   Cell{2.0f, 2.5f, 0, 0}, Cell{0.0f, 0.0f, -1, 0}});
  const fs::path path = directory_ / "tracks.trk";
  ASSERT_EQ(Save(path, table), kTrackFileSaved);
  const Bytes expected = {
      0xF5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00,  // -11, -1, first 0
      0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,                          // end 3, points 2
      0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x10, 0x40, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0x00, 0x3F, 0x04, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00,
      0x00, 0x00, 0xE0, 0x3F, 0x00, 0x00, 0x10, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF5, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x20, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00,
  };
  // 20 header bytes plus 6 cells of 16 bytes.
  ASSERT_EQ(expected.size(), 116u);
  EXPECT_EQ(ReadFile(path), expected);

  // The test codec reads back the same table.
  const vistrel::support::TrkReadResult read = vistrel::support::read_trk(path);
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(read.table.end_frame, 3);
  EXPECT_EQ(read.table.points, 2);
  // The codec is indexed by frame, then point, so this is the fourth cell given above.
  EXPECT_EQ(read.table.at(1, 1).status, -11);
  EXPECT_EQ(read.table.at(0, 1).fourth, 7);
  EXPECT_EQ(Entries(directory_), std::vector<fs::path>{"tracks.trk"});
}

// The frame count is still written although no rows follow: end 4, points 0.
TEST_F(TrackExport, NoPointsGivesTheHeaderAlone) {
  const fs::path path = directory_ / "empty.trk";
  ASSERT_EQ(Save(path, Table(4, 0, {})), kTrackFileSaved);
  EXPECT_EQ(ReadFile(path), (Bytes{0xF5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(TrackExport, ALongerExistingFileIsReplacedWhole) {
  const fs::path path = directory_ / "old.trk";
  { std::ofstream(path, std::ios::binary) << std::string(4000, 'x'); }
  ASSERT_EQ(Save(path, Table(1, 1, {Cell{1, 2, 3, 4}})), kTrackFileSaved);
  // 20 + 16 bytes. Had the new data only been written over the start of the old file, the size
  // would still be 4000.
  EXPECT_EQ(fs::file_size(path), 36u);
  EXPECT_EQ(Entries(directory_), std::vector<fs::path>{"old.trk"});
}

// A missing parent directory is an error of its own kind and is not created on the way.
TEST_F(TrackExport, AMissingDirectoryCannotBeOpened) {
  EXPECT_EQ(Save(directory_ / "no" / "such.trk", Table(1, 1, {Cell{1, 2, 3, 4}})), kTrackFileOpenFailed);
  EXPECT_TRUE(Entries(directory_).empty());
}

TEST_F(TrackExport, AFailedWriteLeavesNoFileAndTheTargetUnchanged) {
  const fs::path path = directory_ / "kept.trk";
  { std::ofstream(path, std::ios::binary) << "previous"; }
  // 200 frames of 50 points is 160 kB, past the 16 kB limit and past the
  // stream's buffer, so the failure shows while the rows are written.
  const AllFeatures table = Table(200, 50, std::vector<Cell>(10000, Cell{1, 1, 0, 0}));
  // Runs in the child process of EXPECT_EXIT, because the size limit would otherwise apply to the
  // rest of the test program. SIGXFSZ has to be ignored first: by default it ends the process,
  // whereas ignored it lets the write fail with an error that the code can handle. The exit status
  // carries the result code back to the parent.
  const auto save_under_a_size_limit = [&] {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 16384;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::exit(Save(path, table));
  };
  EXPECT_EXIT(save_under_a_size_limit(), testing::ExitedWithCode(kTrackFileWriteFailed), "");
  // The old contents must survive the failure, and the single entry shows that no partial file was
  // left beside them.
  EXPECT_EQ(ReadFile(path), (Bytes{'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'}));
  EXPECT_EQ(Entries(directory_), std::vector<fs::path>{"kept.trk"});
}

TEST(FillStabilizerFromFeatures, CopiesRowsOfTheTableAndScalesX) {
  const AllFeatures table = Table(2, 3, {Cell{1, 1, 1, 0}, Cell{2, 2, 2, 0}, Cell{3, 3, 3, 0},  //
                                         Cell{4, 4, 4, 0}, Cell{5, 5, 5, 0}, Cell{6, 6, 6, 9}});
  solvix::stabilization::stabilizer_global holder;
  // Asks for 2 points in each of 2 frames from a table that has 3 points per frame. The copy must
  // step by the table's own width, so the second row starts at the cell with status 4, not at the
  // one with 3. The factor applies to x only: 5 becomes 10 while y stays 5.
  ASSERT_TRUE(FillStabilizerFromFeatures(holder, 2, 2, table, 2.0f));
  ASSERT_EQ(holder.features.size(), 4u);
  EXPECT_EQ(holder.features[2].status, 4);
  EXPECT_EQ(holder.features[3].x, 10.0f);
  EXPECT_EQ(holder.features[3].y, 5.0f);
}

TEST(FillStabilizerFromFeatures, ATableWhoseVectorDisagreesWithItsCountsIsEmpty) {
  solvix::stabilization::stabilizer_global holder;
  // 3 x 3 needs 9 cells and the vector has 8. The refusal must also leave the holder empty, so
  // that no half-filled rows can be exported.
  EXPECT_FALSE(FillStabilizerFromFeatures(holder, 3, 3, Table(3, 3, std::vector<Cell>(8)), 1.0f));
  EXPECT_EQ(holder.features.size(), 0u);
  EXPECT_EQ(holder.frame_count, 0u);
  // A table without a vector is refused, not dereferenced.
  AllFeatures no_vector = Table(1, 1, {});
  no_vector.features.reset();
  EXPECT_FALSE(FillStabilizerFromFeatures(holder, 1, 1, no_vector, 1.0f));
  // This table agrees with its own counts, but the call asks for 4 points per frame where it has
  // 3.
  EXPECT_FALSE(FillStabilizerFromFeatures(holder, 4, 1, Table(1, 3, std::vector<Cell>(3)), 1.0f));
}


// The scripted dialog and the recorders are shared by the whole process, so they are cleared here;
// otherwise results of one test would be counted in the next.
class PickFileAndSaveTracksTest : public TrackExport {
 protected:
  void SetUp() override {
    TrackExport::SetUp();
    teskui::testing::ScriptedUi::Instance().Reset();
    teskcore::config::ClearRecordedErrors();
    teskcore::debug::ClearRecordedAssertions();
  }
};

TEST_F(PickFileAndSaveTracksTest, ChosenFileGetsTheStatesTracks) {
  AnalysisState state(640, 480, 1, 1);
  state.SetFeatures(Table(2, 1, {Cell{1, 2, 1, 0}, Cell{3, 4, -11, 5}}));
  const fs::path path = directory_ / "chosen.trk";
  // The answer has to be queued before the call, since the dialog takes it from the script.
  teskui::testing::ScriptedUi::Instance().QueueSaveAsFile(teskcore::utility::UTF16String(path.u16string()));
  PickFileAndSaveTracks(&state);

  const auto calls = teskui::testing::ScriptedUi::Instance().DialogCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].options, 4);
  ASSERT_EQ(calls[0].filters.size(), 1u);
  EXPECT_EQ(calls[0].filters[0].description, u"TRK Files (*.trk)");
  EXPECT_EQ(calls[0].filters[0].extensions, u"trk");
  EXPECT_EQ(calls[0].filters[0].default_extension, u"trk");
  // Header plus two frames of one point: 52 bytes.
  EXPECT_EQ(fs::file_size(path), 20u + 2 * 16);
  EXPECT_TRUE(teskcore::config::GetRecordedErrors().empty());
}

// Cancelling is not a failure: there is no file, no error and no assertion, even though this state
// was never given any features.
TEST_F(PickFileAndSaveTracksTest, CancelledDialogDoesNothing) {
  AnalysisState state(640, 480, 1, 1);
  teskui::testing::ScriptedUi::Instance().QueueSaveAsCancel();
  PickFileAndSaveTracks(&state);
  EXPECT_TRUE(Entries(directory_).empty());
  EXPECT_TRUE(teskcore::config::GetRecordedErrors().empty());
  EXPECT_TRUE(teskcore::debug::GetRecordedAssertions().empty());
}

// The dialog comes before the check of the state, so a path must be queued even here, and the
// error text can name the chosen file. The user-facing error comes in addition to the assertion.
TEST_F(PickFileAndSaveTracksTest, MissingStateIsAssertedAndReportedAfterTheDialog) {
  const fs::path path = directory_ / "none.trk";
  teskui::testing::ScriptedUi::Instance().QueueSaveAsFile(teskcore::utility::UTF16String(path.u16string()));
  PickFileAndSaveTracks(nullptr);
  EXPECT_TRUE(Entries(directory_).empty());
  const auto assertions = teskcore::debug::GetRecordedAssertions();
  ASSERT_EQ(assertions.size(), 1u);
  EXPECT_EQ(assertions[0].condition, "goodB");
  EXPECT_EQ(assertions[0].message, "state or analysis NULL, try re-analyzing first\r\n");
  const auto errors = teskcore::config::GetRecordedErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].key, kSaveTrackFileFailedKey);
  EXPECT_EQ(errors[0].message, u"The TRK file \u201c" + path.u16string() + u"\u201d could not be saved.");
}

TEST_F(PickFileAndSaveTracksTest, ATableThatDisagreesWithItsCountsIsNotExported) {
  AnalysisState state(640, 480, 1, 1);
  // 3 frames of 2 points need 6 cells, and only 5 are given. The mismatch must stop the export
  // before a file appears.
  state.SetFeatures(Table(3, 2, std::vector<Cell>(5)));
  const fs::path path = directory_ / "bad.trk";
  teskui::testing::ScriptedUi::Instance().QueueSaveAsFile(teskcore::utility::UTF16String(path.u16string()));
  PickFileAndSaveTracks(&state);
  EXPECT_TRUE(Entries(directory_).empty());
  EXPECT_EQ(teskcore::config::GetRecordedErrors().size(), 1u);
}

TEST_F(PickFileAndSaveTracksTest, AFileThatCannotBeWrittenIsReported) {
  AnalysisState state(640, 480, 1, 1);
  state.SetFeatures(Table(1, 1, {Cell{1, 2, 1, 0}}));
  const fs::path path = directory_ / "missing" / "dir.trk";
  teskui::testing::ScriptedUi::Instance().QueueSaveAsFile(teskcore::utility::UTF16String(path.u16string()));
  // The failed open must end as one recorded error and not leave the function as an exception.
  EXPECT_NO_THROW(PickFileAndSaveTracks(&state));
  const auto errors = teskcore::config::GetRecordedErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].key, kSaveTrackFileFailedKey);
  EXPECT_EQ(errors[0].level, 1);
}

}  // namespace
}  // namespace qel::analysis
