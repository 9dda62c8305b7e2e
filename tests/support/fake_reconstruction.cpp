#include "tests/support/fake_reconstruction.h"

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "plugin/effect/Vistrel/state/Solver.h"

namespace vistrel::support {
namespace {

struct Shared {
  std::mutex mutex;
  FakeAnswer answer = FakeAnswer::kResult;
  solvix::nview_reconstruction result;
  std::function<solvix::nview_reconstruction(const ReconstructionCall&)> build;
  int returned = 3;
  std::vector<ReconstructionCall> calls;
  bool waiting = false;
};

// FakeEntry is a plain function with no argument for a context, so it reaches the test's settings
// through this static.
Shared& State() {
  static Shared shared;
  return shared;
}

int FakeEntry(solvix::nview_reconstruction* reconstruction, std::uint64_t /*first_frame*/, std::uint64_t end_frame,
              const solvix::track_segment* segments, const solvix::track_segment* segments_end,
              const solvix::tracking::tracking_feature<float>* grid, std::uint64_t grid_columns,
              std::int64_t width, std::int64_t height, double focal, double cx, double cy, double aspect,
              std::uint32_t intrinsic_mode, std::uint32_t algo_mode, solvix::reconstruction_parameters* params,
              boost::function<void()> progress) {
  Shared& s = State();
  FakeAnswer answer;
  ReconstructionCall call;
  {
    // Held only to log the call and copy the answer. Kept through the wait below, it would block
    // Calls and Waiting for as long as the solve runs. The segments are copied, so the log
    // outlives the solve's own storage.
    const std::lock_guard lock(s.mutex);
    call.end_frame = end_frame;
    call.segments.assign(segments, segments_end);
    call.grid_columns = grid_columns;
    call.width = width;
    call.height = height;
    call.focal = focal;
    call.cx = cx;
    call.cy = cy;
    call.aspect = aspect;
    call.intrinsic_mode = intrinsic_mode;
    call.algo_mode = algo_mode;
    call.params = *params;
    s.calls.push_back(call);
    answer = s.answer;
  }
  // May throw if the solve is already cancelled; the call has been logged by then.
  progress();
  switch (answer) {
    case FakeAnswer::kThrow:
      throw std::runtime_error("the fake reconstruction failed");
    case FakeAnswer::kWaitForCancel:
      {
        const std::lock_guard lock(s.mutex);
        // Raised before the loop, so a test can poll Waiting and cancel once the call is really
        // here.
        s.waiting = true;
      }
      for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Reads the table and the segments as a real solve would all along,
        // so a sanitizer sees them freed under a running solve.
        const std::uint64_t cells = end_frame * grid_columns;
        // Volatile keeps the compiler from dropping reads whose values go unused. The checks on
        // cells and segments avoid indexing before the start of an empty table or list: 10 frames
        // of 4 columns read cell 39, none read nothing.
        volatile float sink = 0.0f;
        if (cells > 0) sink = grid[cells - 1].x + grid[0].y;
        if (segments != segments_end) sink = static_cast<float>((segments_end - 1)->end_frame);
        static_cast<void>(sink);
        try {
          progress();  // throws once the solve is cancelled
        } catch (...) {
          // Lowered before the exception goes on, so Waiting is already false when the solver sees
          // it.
          const std::lock_guard lock(s.mutex);
          s.waiting = false;
          throw;
        }
      }
    case FakeAnswer::kResult:
      break;
  }
  // The build function runs with this lock held, so it must not call FakeReconstruction's methods:
  // the mutex is not recursive and would deadlock.
  const std::lock_guard lock(s.mutex);
  *reconstruction = s.build ? s.build(call) : s.result;
  return s.returned;
}

}  // namespace

FakeReconstruction::FakeReconstruction() {
  Shared& s = State();
  {
    // The record outlives each object, so it is reset before the entry goes in; otherwise a solve
    // could meet an earlier test's answer or calls.
    const std::lock_guard lock(s.mutex);
    s.answer = FakeAnswer::kResult;
    s.result = solvix::nview_reconstruction();
    s.build = nullptr;
    s.returned = 3;
    s.calls.clear();
    s.waiting = false;
  }
  Solver::ReplaceReconstructionEntry(&FakeEntry);
}

FakeReconstruction::~FakeReconstruction() { Solver::ReplaceReconstructionEntry(nullptr); }

void FakeReconstruction::Answer(const solvix::nview_reconstruction& result, int returned) {
  const std::lock_guard lock(State().mutex);
  State().answer = FakeAnswer::kResult;
  State().result = result;
  // A build function left from AnswerWith would take precedence over the result, so it is dropped.
  State().build = nullptr;
  State().returned = returned;
}

void FakeReconstruction::AnswerWith(std::function<solvix::nview_reconstruction(const ReconstructionCall&)> build,
                                    int returned) {
  const std::lock_guard lock(State().mutex);
  State().answer = FakeAnswer::kResult;
  State().build = std::move(build);
  State().returned = returned;
}

void FakeReconstruction::Throw() {
  const std::lock_guard lock(State().mutex);
  State().answer = FakeAnswer::kThrow;
}

void FakeReconstruction::WaitForCancel() {
  const std::lock_guard lock(State().mutex);
  State().answer = FakeAnswer::kWaitForCancel;
}

std::vector<ReconstructionCall> FakeReconstruction::Calls() const {
  const std::lock_guard lock(State().mutex);
  return State().calls;
}

bool FakeReconstruction::Waiting() const {
  const std::lock_guard lock(State().mutex);
  return State().waiting;
}

solvix::nview_reconstruction TripodReconstruction(const std::vector<std::size_t>& frames, double focal,
                                                  const std::vector<std::uint64_t>& point_tracks) {
  solvix::nview_reconstruction r;
  r.mode = solvix::mode_rotation_only;
  for (const std::size_t f : frames) {
    solvix::nview_camera camera;
    camera.focal = focal;
    const double a = 0.01 * static_cast<double>(f);
    camera.rotation = {std::cos(a), 0.0, std::sin(a), 0.0, 1.0, 0.0, -std::sin(a), 0.0, std::cos(a)};
    r.cameras[f] = camera;
  }
  // The two lists stay parallel: entry i of points3d_tracks belongs to point i. Three tracks give
  // x of 0, 0.1 and 0.2, all at z = 1.
  for (std::size_t i = 0; i < point_tracks.size(); ++i) {
    r.points3d.push_back({0.1 * static_cast<double>(i), -0.2, 1.0});
    r.points3d_tracks.push_back(point_tracks[i]);
  }
  return r;
}

}  // namespace vistrel::support
