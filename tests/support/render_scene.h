// The tracker rendering in the simulated host: one layer over test footage
// (a gradient, an 8-pixel checker and a tint per frame), unsolved or holding
// a solved synthetic shot, its settings and solve status set from the test,
// and the render commands run through the driver at a depth, downsample and
// request, with what they drew, answered and asked of the host.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/Driver.h"
#include "host/InterfaceLibraries.h"
#include "lumora/host/Host.h"
#include "plugin/effect/Vistrel/VistrelEffect.h"
#include "plugin/effect/Vistrel/state/VistrelState.h"
#include "tests/support/experimental_parameters.h"
#include "tests/support/solved_shot.h"

namespace vistrel::support {

// The footage at layer pixel (x, y) of frame `frame` of a w x h layer:
// opaque; red the horizontal gradient x / w, green 0.25 or 0.75 on an
// 8-pixel checker, blue the frame's tint (frame mod 16) / 15.
LF_PixelFloat RenderFootagePixel(std::int32_t frame, std::int32_t x, std::int32_t y, std::int32_t width);

// The solved shot on a 480 x 270 layer (focal length 400 px), small enough
// for picture tests.
SceneRecipe SmallRenderScene();

// What a render (10 then 11, or 23 then 24) gave back.
struct RenderRun {
  lumora::driver::CommandResult first;   // frame set-up or smart pre-render
  lumora::driver::CommandResult result;  // render or smart render, with the image
  std::vector<std::string> calls;        // the host's call log of both commands
  std::vector<std::string> flags;        // misuse the host's ledger flagged meanwhile

  bool Ok() const { return first.Ok() && result.Ok(); }
  const lumora::driver::Image& Image() const { return result.image; }
  std::size_t Count(const std::string& call) const;
};

class RenderScene {
 public:
  struct Options {
    lumora::host::SupplierMode supplier = lumora::host::SupplierMode::kRaster;
    // Shows the experimental parameters ("Render As Surfels" among them).
    bool experimental = false;
    // Commands that end holding something fail (the host's strict ledger).
    bool strict = true;
  };

  RenderScene();
  explicit RenderScene(const Options& options);
  ~RenderScene();
  RenderScene(const RenderScene&) = delete;
  RenderScene& operator=(const RenderScene&) = delete;

  // A solved synthetic shot over the test footage, the host at row 0.
  SolvedShot& Solve(const SceneRecipe& scene = SolvedShotScene());
  // A layer of this size over the test footage, the tracker applied, nothing
  // analysed; a 1 x 1 layer gets no state.
  lumora::driver::Instance& Unsolved(std::int32_t width, std::int32_t height, std::int32_t frames = 30);

  lumora::driver::Instance& Instance() { return *instance_; }
  SolvedShot& Shot() { return *shot_; }
  // The instance's state, or none.
  VistrelState* State();
  std::int32_t LayerId() const { return layer_id_; }

  // The tracker over records of a command for the instance, as the driver
  // makes them, without parameters, output or extra block; for calling the
  // effect directly.
  struct EffectRecords {
    LF_InData in{};
    LF_OutData out{};
    std::unique_ptr<VistrelEffect> effect;
  };
  std::unique_ptr<EffectRecords> Effect(std::uint32_t command, std::int32_t downsample = 1);

  // --- Settings, place and status.
  void SetParam(std::int32_t index, double value);
  // The host at the start of layer frame `frame`.
  void GoToFrame(std::int32_t frame);
  // The collected solve counts as failed: analysed frames show status 10.
  void SetSolveFailed();
  // The solve has no camera for this row: the row shows status 13.
  void DropCameraOfRow(int row);
  // The layer's job input can no longer be built (time remapping): every
  // frame shows status 11 with the host's message.
  void MakeLayerUnusable();

  // --- Rendering.
  // 10 then 11 (depth 8 or 16), or 23 then 24 (any depth handed on), at a
  // downsample of 1/`downsample` and, for the smart render, the request
  // (by default the whole downsampled layer).
  RenderRun Render(bool smart, std::int32_t depth, std::int32_t downsample = 1,
                   const std::optional<LF_Rect>& request = std::nullopt);
  // The footage the host lends for the current time, as an image of the
  // depth (8, 16 or 32) and downsample.
  lumora::driver::Image Footage(std::int32_t depth, std::int32_t downsample = 1);

  lumora::host::Host host;
  std::unique_ptr<lumora::driver::Module> module;
  std::unique_ptr<lumora::driver::Driver> driver;
  std::unique_ptr<lumora::driver::InterfaceLibraries> libraries;

 private:
  void UseTestFootage();

  std::unique_ptr<vistrel::testing::ScopedExperimentalParameters> experimental_;
  std::unique_ptr<SolvedShot> shot_;
  lumora::driver::Instance* instance_ = nullptr;
  std::int32_t layer_id_ = 0;
  bool set_up_ = false;
  bool strict_ = true;
};

}  // namespace vistrel::support
