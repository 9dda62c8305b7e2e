/*
 * Runs the save-as dialog, copies the state's track table into a local holder and hands that to
 * SaveTrackFile. Cancelling ends the call silently, whereas missing tracks and a failed write both
 * reach the user through ReportSaveFailed. The path is kept as UTF-8 for the file calls and turned
 * back into UTF-16 for the report.
 */
#include "qel/analysis/src/PickFileAndSaveTracks.h"

#include <algorithm>
#include <csignal>
#include <string>

#include "qel/analysis/src/AnalysisState.h"
#include "qel/analysis/src/AnalysisStateError.h"
#include "qel/analysis/src/TrackExport.h"
#include "teskcore/debug/Assert.h"
#include "teskcore/utility/TextConversion.h"
#include "teskui/dialogs/FileDialogs.h"

namespace qel::analysis {
namespace {

constexpr std::int32_t kSaveAsOptions = 4;
constexpr std::int32_t kDialogChosen = 1;

void ReportSaveFailed(const std::string& path) {
  ReportAnalysisStateError(nullptr, nullptr, kSaveTrackFileFailedKey, false, teskcore::utility::UTF8to16(path));
}

void AssertNoTracks() {
  // Shared by all calls: once the dialog sets it, later exports without tracks skip the assertion
  // but still report the failure.
  static bool silenced = false;
  if (silenced) return;
  if (teskcore::debug::BreakAfterAssertDialog("goodB", "state or analysis NULL, try re-analyzing first\r\n",
                                              "AnalysisUtils", 46, "qel::analysis::PickFileAndSaveTracks",
                                              &silenced) &&
      teskcore::debug::IsDebuggerAttached()) {
    // Raised only under a debugger, because an unhandled SIGTRAP ends the process.
    std::raise(SIGTRAP);
  }
}

}  // namespace

void PickFileAndSaveTracks(const AnalysisState* state) {
  teskui::dialogs::OS_FileSaveAsDialog dialog;
  dialog.SetFileFilters({teskui::dialogs::FileDialogFilterInfo{u"TRK Files (*.trk)", u"trk", u"trk"}});
  dialog.SetOptions(kSaveAsOptions);
  if (dialog.RunModal() != kDialogChosen) return;
  const std::string path = teskcore::utility::UTF16to8(dialog.GetFile().FullPath());

  solvix::stabilization::stabilizer_global holder;
  // The tests run in order, so a null state or table is never dereferenced. Negative counts are
  // clamped to 0 first, since the unsigned cast would turn -1 into a huge count.
  const bool have_tracks =
      state != nullptr && state->GetFeatures().features &&
      FillStabilizerFromFeatures(holder, static_cast<std::uint64_t>(std::max(0, state->GetFeatures().NumFeatures)),
                                 static_cast<std::uint64_t>(std::max(0, state->GetFrameCount())),
                                 state->GetFeatures(), 1.0f);
  if (!have_tracks) {
    AssertNoTracks();
    ReportSaveFailed(path);
    return;
  }
  // The cursor points into the holder's storage, so the holder must outlive this call.
  const std::int32_t result =
      SaveTrackFile(path.c_str(), TrackRecordCursor{holder.features.data(), holder.points_per_frame}, 0,
                    static_cast<std::int64_t>(holder.frame_count), static_cast<std::int64_t>(holder.points_per_frame));
  if (result != kTrackFileSaved) ReportSaveFailed(path);
}

}  // namespace qel::analysis
