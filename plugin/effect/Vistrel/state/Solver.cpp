/*
 * Runs one camera solve on an executor thread and keeps its settings, progress, status and
 * results. Start posts Run, which calls Solve and turns its outcome into a status; Solve prepares
 * the input, calls the reconstruction and converts what it yields. The reconstruction calls
 * CheckCancel as its progress function, which counts ticks for PollUpdate and throws once
 * cancellation is requested. The posted task uses the Solver through a raw pointer, so the
 * destructor cancels and then waits on the Gate until the task is done.
 */
#include "plugin/effect/Vistrel/state/Solver.h"

#include <memory>
#include <stdexcept>

#include "lumora/LF_Constants.h"
#include "lumora/suites/EffectSuites.h"
#include "plugin/effect/Vistrel/solve/SolvePreparation.h"
#include "solvix/reconstruction/nview_matchmove_reconstruction.h"
#include "solvix/twoview/reprojection_statistics.h"
#include "teskcore/threads/Executor.h"
#include "teskcore/time/HighPrecisionTime.h"

namespace vistrel {
namespace {

using teskcore::utility::HighPrecisionTime;

// Shared by all Solvers and atomic, because ReplaceReconstructionEntry may swap it while a worker
// thread is about to load it.
std::atomic<ReconstructionEntry> reconstruction_entry{&solvix::nview_matchmove_reconstruction};

// Opens the Gate when the posted work is dropped, run or not, so a task the
// executor discards unrun cannot leave the Solver's destruction waiting.
class GateOpener {
 public:
  explicit GateOpener(boost::shared_ptr<teskcore::threads::Gate> gate) : gate_(std::move(gate)) {}
  ~GateOpener() { gate_->Open(); }
  GateOpener(const GateOpener&) = delete;
  GateOpener& operator=(const GateOpener&) = delete;

 private:
  boost::shared_ptr<teskcore::threads::Gate> gate_;
};

}  // namespace

Solver::Solver(std::int32_t width, std::int32_t height, double pixel_aspect, double frame_rate,
               const qel::analysis::AllFeatures& features, std::uint64_t column_count,
               std::int32_t first_analyzed_frame, std::int32_t analyzed_frame_count, std::int32_t shot_type,
               double known_focal_length, std::int32_t solve_method, std::uint32_t opt_max_iterations,
               std::uint32_t opt_keyframe_max_iterations, std::uint32_t opt_keyframe_size,
               const teskcore::utility::Guid& deleted_points_identifier, const LF_InData* in_data,
               LF_OutData* out_data)
    : width_(width),
      height_(height),
      pixelAspect_(pixel_aspect),
      frameRate_(frame_rate),
      features_(features),
      columnCount_(column_count),
      firstAnalyzedFrame_(first_analyzed_frame),
      analyzedFrameCount_(analyzed_frame_count),
      shotType_(shot_type),
      knownFocalLength_(known_focal_length),
      solveMethod_(solve_method),
      deletedPointsIdentifier_(deleted_points_identifier),
      optMaxIterations_(opt_max_iterations),
      optKeyframeMaxIterations_(opt_keyframe_max_iterations),
      optKeyframeSize_(opt_keyframe_size),
      gate_(boost::make_shared<teskcore::threads::Gate>()),
      privateEffectSuite_(in_data, LF_QXPRIVATEEFFECTSUITE3_NAME, LF_QXPRIVATEEFFECTSUITE3_VERSION, out_data) {}

// The flag is set before the wait, so a running solve stops at its next CheckCancel; until then
// destruction blocks. If Start was never called, nobody would open the Gate, hence the test of
// posted_.
Solver::~Solver() {
  cancelFlag_.store(1);
  if (posted_) {
    const boost::shared_ptr<teskcore::threads::Gate> gate = gate_;
    gate->PassThrough(-1);
  }
}

void Solver::Start() {
  // Held by shared_ptr because the task may be copied while GateOpener cannot be; the last copy to
  // go opens the Gate. If post throws, unwinding opens it too, so the destructor does not hang.
  auto opener = std::make_shared<GateOpener>(gate_);
  posted_ = true;
  teskcore::threads::GetCPUBoundExecutor()->post([this, opener] { Run(); });
}

// Passing false does nothing: a cancellation cannot be withdrawn.
void Solver::Cancel(bool cancel) {
  if (cancel) cancelFlag_.exchange(1);
}

void Solver::CheckCancel() const {
  tickCount_.fetch_add(1);
  if (cancelFlag_.load() != 0) throw CancelException();
}

// Raises the update count at most once per `interval` seconds, and only if the solve has ticked
// since. The count is read before it is raised: with interval 0.5, the first call starts the clock
// and returns 0, a call 0.6 seconds later with ticks pending raises the count to 1 but still
// returns 0, and the next call returns 1.
std::uint64_t Solver::PollUpdate(double interval) {
  const std::uint64_t ticks = tickCount_.load();
  const std::uint64_t updates = updateCount_.load();
  const std::uint64_t now = HighPrecisionTime::GetCurrentTime();
  if (lastUpdateTime_ == 0) lastUpdateTime_ = now;
  // Returns without moving lastUpdateTime_, so after a quiet spell longer than the interval the
  // first tick counts at once.
  if (ticks == 0) return updates;
  const double elapsed =
      static_cast<double>(HighPrecisionTime::ConvertToNanos(static_cast<std::int64_t>(now - lastUpdateTime_))) / 1e9;
  if (elapsed > interval) {
    lastUpdateTime_ = now;
    tickCount_.exchange(0);
    updateCount_.fetch_add(1);
  }
  return updates;
}

// One differing value is enough. The focal length is compared exactly, so even the smallest change
// counts.
bool Solver::SettingsDiffer(std::int32_t width, std::int32_t height, std::uint64_t column_count,
                            std::int32_t first_analyzed_frame, std::int32_t analyzed_frame_count,
                            std::int32_t shot_type, double known_focal_length, std::int32_t solve_method,
                            std::uint32_t opt_max_iterations, std::uint32_t opt_keyframe_max_iterations,
                            std::uint32_t opt_keyframe_size,
                            const teskcore::utility::Guid& deleted_points_identifier) const {
  return width != width_ || height != height_ || column_count != columnCount_ ||
         first_analyzed_frame != firstAnalyzedFrame_ || analyzed_frame_count != analyzedFrameCount_ ||
         shot_type != shotType_ || known_focal_length != knownFocalLength_ || solve_method != solveMethod_ ||
         opt_max_iterations != optMaxIterations_ || opt_keyframe_max_iterations != optKeyframeMaxIterations_ ||
         opt_keyframe_size != optKeyframeSize_ || deleted_points_identifier != deletedPointsIdentifier_;
}

// Returns the previous entry so that the caller can put it back; null selects the default. A solve
// that has already loaded its entry goes on with it.
ReconstructionEntry Solver::ReplaceReconstructionEntry(ReconstructionEntry entry) {
  return reconstruction_entry.exchange(entry != nullptr ? entry : &solvix::nview_matchmove_reconstruction);
}

void Solver::Run() {
  // The Gate may go with the Solver as soon as it opens; open it through a
  // reference of this task's own.
  const boost::shared_ptr<teskcore::threads::Gate> gate = gate_;
  status_.store(kSolverRunning);
  try {
    // Catches a cancellation made while the task was still queued, before any work is done.
    CheckCancel();
    Solve();
    // Stored after Solve has written the results, so a thread that reads kSolverSolved from the
    // atomic also sees them.
    status_.store(kSolverSolved);
  } catch (const CancelException&) {
    status_.store(kSolverCancelled);
  } catch (...) {
    status_.store(kSolverFailed);
  }
  // The final status is stored by now, and no member may be touched after this call. The
  // GateOpener later opens the same Gate once more.
  gate->Open();
}

void Solver::Solve() {
  // A negative frame count is taken as 0, since the cast alone would make it huge.
  const std::uint64_t frames = features_.NumFrames > 0 ? static_cast<std::uint64_t>(features_.NumFrames) : 0;
  const qel::analysis::FeatureTable* vector = features_.features.get();
  // 200 columns and 100 frames need at least 20000 cells; a larger table passes. With no cells
  // needed, a null table is accepted too, as PrepareSolve then reads none.
  if (columnCount_ * frames != 0 && (vector == nullptr || vector->size() < columnCount_ * frames))
    throw std::runtime_error("the track table does not hold its cells");
  const TrackCell* cells = vector != nullptr && !vector->empty() ? vector->data() : nullptr;

  SolveSettings settings;
  settings.width = width_;
  settings.height = height_;
  settings.pixelAspect = pixelAspect_;
  settings.frameRate = frameRate_;
  settings.shotType = shotType_;
  settings.knownFocalLength = knownFocalLength_;
  settings.solveMethod = solveMethod_;
  settings.optMaxIterations = optMaxIterations_;
  settings.optKeyframeMaxIterations = optKeyframeMaxIterations_;
  settings.optKeyframeSize = optKeyframeSize_;
  PreparedSolve solve = PrepareSolve(settings, cells, columnCount_, frames);

  solvix::nview_reconstruction reconstruction;
  // CancelException travels out through the reconstruction to Run, which is how a cancellation
  // ends a solve under way.
  const boost::function<void()> progress = [this] { CheckCancel(); };
  const int result = reconstruction_entry.load()(
      &reconstruction, 0, frames, solve.segments.data(), solve.segments.data() + solve.segments.size(), cells,
      columnCount_, solve.width, solve.height, solve.focal, solve.cx, solve.cy, pixelAspect_, solve.intrinsic_mode,
      solve.algo_mode, &solve.params, progress);
  // Success is judged by the reconstruction's mode; the returned number only names the method that
  // ran.
  if (reconstruction.mode != solvix::mode_euclidean && reconstruction.mode != solvix::mode_rotation_only) {
    status_.store(kSolverFailed);
    throw static_cast<std::int32_t>(LF_Err_SERVER_UNAVAILABLE);
  }
  solveMethodUsed_ = SolveMethodUsedOf(result);

  solvedCameras_ = boost::make_shared<CameraTransformMap>(ConvertCameras(reconstruction, pixelAspect_));
  // solvedCameras_ is already set here, so after a failure it may hold cameras; the status tells
  // whether they count.
  if (!EnoughFramesSolved(solvedCameras_->size(), analyzedFrameCount_, SolveSuccessThreshold())) {
    status_.store(kSolverFailed);
    throw static_cast<std::int32_t>(LF_Err_SERVER_UNAVAILABLE);
  }
  // Takes the same filtered segments the reconstruction was given, as the points' track numbers
  // are positions in that list.
  scenePoints_ = boost::make_shared<ScenePointVector>(ConvertScenePoints(reconstruction, solve.segments, pixelAspect_));
  solvix::compute_reprojection_errors(reconstruction, solve.segments.data(), cells, columnCount_,
                                      averageReprojectionError_, maxReprojectionError_);
}

}  // namespace vistrel
