// Stands in for the reconstruction entry inside a Solver: records what the
// solve handed it and answers as a test chooses (a reconstruction, an
// exception, or a wait until the solve is cancelled).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/reconstruction_parameters.h"
#include "solvix/math/track_segment.h"

namespace vistrel::support {

// What one call received.
struct ReconstructionCall {
  std::uint64_t end_frame = 0;
  std::vector<solvix::track_segment> segments;
  std::uint64_t grid_columns = 0;
  std::int64_t width = 0, height = 0;
  double focal = 0.0, cx = 0.0, cy = 0.0, aspect = 0.0;
  std::uint32_t intrinsic_mode = 0, algo_mode = 0;
  solvix::reconstruction_parameters params;
};

enum class FakeAnswer { kResult, kThrow, kWaitForCancel };

// Replaces the Solver's reconstruction entry while it lives.
class FakeReconstruction {
 public:
  FakeReconstruction();
  ~FakeReconstruction();
  FakeReconstruction(const FakeReconstruction&) = delete;
  FakeReconstruction& operator=(const FakeReconstruction&) = delete;

  // Answers every call by copying `result` into the reconstruction and
  // returning `returned`.
  void Answer(const solvix::nview_reconstruction& result, int returned);
  // Answers every call with what `build` makes of it (the segments it was
  // handed among them), returning `returned`.
  void AnswerWith(std::function<solvix::nview_reconstruction(const ReconstructionCall&)> build, int returned);
  void Throw();
  void WaitForCancel();

  std::vector<ReconstructionCall> Calls() const;
  // True while a call waits for its cancel.
  bool Waiting() const;
};

// A rotation-only reconstruction with a camera at each of `frames` (rotation
// about y by 0.01 rad per frame, focal `focal`) and one point per segment
// index given.
solvix::nview_reconstruction TripodReconstruction(const std::vector<std::size_t>& frames, double focal,
                                                  const std::vector<std::uint64_t>& point_tracks);

}  // namespace vistrel::support
