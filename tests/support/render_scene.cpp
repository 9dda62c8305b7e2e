/*
 * Sets up an in-process host, module and driver, puts an effect instance on a layer with computed
 * footage, and renders it for tests. Solve or Unsolved has to run first, because the methods that
 * change or render the scene use the instance and layer they record. A test then adjusts time,
 * parameters or state and calls Render, which returns the result with the host calls and ledger
 * flags of that render. The destructor takes the instance down before any global set-down.
 */
#include "tests/support/render_scene.h"

#include <cstring>
#include <stdexcept>

#include <boost/make_shared.hpp>

#include "host/Footage.h"
#include "lumora/LF_Constants.h"
#include "lumora/suites/CompositionSuites.h"
#include "plugin/effect/Vistrel/state/SequenceHeader.h"
#include "tests/support/vistrel_module.h"

namespace vistrel::support {
namespace {

// Throwing stops a test at the failed step instead of letting it go on with a half-built scene.
void Require(bool condition, const char* what) {
  if (!condition) throw std::runtime_error(std::string("render scene: ") + what);
}

}  // namespace

// The values tell position and time apart: a ramp across the width, a checkerboard of 8-pixel
// squares and a level that repeats every 16 frames. For frame 17, x 8, y 0 and width 480 the
// result is 1, 8/480, 0.75 and 1/15.
LF_PixelFloat RenderFootagePixel(std::int32_t frame, std::int32_t x, std::int32_t y, std::int32_t width) {
  const bool light = ((x / 8) + (y / 8)) % 2 != 0;
  return {1.0f, static_cast<float>(x) / static_cast<float>(width), light ? 0.75f : 0.25f,
          static_cast<float>(frame % 16) / 15.0f};
}

SceneRecipe SmallRenderScene() {
  SceneRecipe recipe = SolvedShotScene();
  recipe.width = 480;
  recipe.height = 270;
  recipe.focal = 400.0;
  return recipe;
}

// Matches the whole first part of a line up to a space or the end: "add" counts "add" and "add 3"
// but not "add_param 3".
std::size_t RenderRun::Count(const std::string& call) const {
  std::size_t n = 0;
  for (const std::string& line : calls) {
    if (line.size() >= call.size() && line.compare(0, call.size(), call) == 0 &&
        (line.size() == call.size() || line[call.size()] == ' '))
      ++n;
  }
  return n;
}

RenderScene::RenderScene() : RenderScene(Options{}) {}

RenderScene::RenderScene(const Options& options) {
  // Created first, so the scope is already active when the module is obtained and the driver
  // built.
  if (options.experimental) experimental_ = std::make_unique<vistrel::testing::ScopedExperimentalParameters>();
  module = InProcessVistrelModule();
  driver = std::make_unique<lumora::driver::Driver>(host, *module);
  libraries = std::make_unique<lumora::driver::InterfaceLibraries>(host);
  host.GetSettings().supplier = options.supplier;
  // Only remembered here; Solve and Unsolved apply it once their set-up is done.
  strict_ = options.strict;
}

// A solved instance is left to its shot, which was built on the driver and so is released while
// the driver still exists. Global set-down runs only if Unsolved did the global set-up itself.
RenderScene::~RenderScene() {
  if (shot_) {
    shot_.reset();
  } else if (instance_ != nullptr) {
    driver->Remove(*instance_);
  }
  if (set_up_) driver->GlobalSetdown();
}

SolvedShot& RenderScene::Solve(const SceneRecipe& scene) {
  shot_ = std::make_unique<SolvedShot>(*driver, scene);
  instance_ = &shot_->Instance();
  layer_id_ = shot_->LayerId();
  // Replaces the painter after the shot is built, so the pattern serves the renders that follow.
  UseTestFootage();
  // The solve's own poll holds a suite across commands; renders hold nothing.
  host.GetSettings().strict = strict_;
  return *shot_;
}

lumora::driver::Instance& RenderScene::Unsolved(std::int32_t width, std::int32_t height, std::int32_t frames) {
  if (driver->GlobalData() == nullptr) {
    Require(driver->GlobalSetup().Ok(), "the global set-up failed");
    // Records that this object now owes the matching set-down.
    set_up_ = true;
  }
  layer_id_ = lumora::driver::AddFootageLayer(host, width, height, frames, 25);
  UseTestFootage();
  instance_ = &driver->Apply(layer_id_);
  host.GetSettings().strict = strict_;
  return *instance_;
}

void RenderScene::UseTestFootage() {
  lumora::host::Layer* layer = host.Comp().FindLayer(layer_id_);
  lumora::host::FootageItem* item = host.Comp().FindItem(layer->item_id);
  const std::int32_t width = item->width;
  // The width is captured by value because the painter outlives this function.
  item->painter = [width](std::int32_t f, std::int32_t x, std::int32_t y) {
    return RenderFootagePixel(f, x, y, width);
  };
  host.ForgetFootage();
}

// Gives null without an instance or sequence data. The header is copied out while the handle is
// locked, so nothing points into the handle's memory after the unlock. The caller does not own the
// returned state.
VistrelState* RenderScene::State() {
  if (instance_ == nullptr || instance_->sequence_data == nullptr) return nullptr;
  EffectSequenceData header{};
  const LF_UtilityCallbacks* utils = host.Utils();
  std::memcpy(&header, utils->lock_handle(instance_->sequence_data), sizeof header);
  utils->unlock_handle(instance_->sequence_data);
  return reinterpret_cast<VistrelState*>(header.state);
}

std::unique_ptr<RenderScene::EffectRecords> RenderScene::Effect(std::uint32_t command, std::int32_t downsample) {
  // Kept on the heap because the effect is given the addresses of in and out, which must not move
  // when the records are returned.
  auto r = std::make_unique<EffectRecords>();
  instance_->downsample = downsample;
  r->in = driver->MakeInData(*instance_);
  r->out.global_data = r->in.global_data;
  r->out.sequence_data = r->in.sequence_data;
  r->effect = std::make_unique<VistrelEffect>(command, &r->in, &r->out, nullptr, nullptr, nullptr);
  return r;
}

void RenderScene::SetParam(std::int32_t index, double value) {
  Require(driver->SetParam(*instance_, index, value).Ok(), "a parameter was refused");
}

// Time is counted in host units: with a step of 100, frame 3 is at 300.
void RenderScene::GoToFrame(std::int32_t frame) { instance_->current_time = frame * instance_->time_step; }

void RenderScene::SetSolveFailed() {
  VistrelState* state = State();
  Require(state != nullptr, "no state");
  state->SetSolveStatus(kSolverFailed);
}

void RenderScene::DropCameraOfRow(int row) {
  VistrelState* state = State();
  Require(state != nullptr && state->GetCameras(), "no solve");
  // Edits a copy and then swaps it in, so holders of the old map see no change. A row without a
  // camera leaves the copy equal to the original.
  auto cameras = boost::make_shared<CameraTransformMap>(*state->GetCameras());
  cameras->erase(static_cast<std::uint64_t>(row));
  state->SetCameras(cameras);
}

void RenderScene::MakeLayerUnusable() { host.Comp().FindLayer(layer_id_)->flags |= QXGP_LayerFlag_TIME_REMAPPING; }

RenderRun RenderScene::Render(bool smart, std::int32_t depth, std::int32_t downsample,
                              const std::optional<LF_Rect>& request) {
  instance_->downsample = downsample;
  // Cleared just before the render, so calls and flags from set-up or earlier renders are not
  // counted.
  host.Log().Clear();
  host.GetLedger().ClearFlags();
  RenderRun run;
  // The request reaches only the smart path; a plain render ignores it.
  run.result = smart ? driver->SmartRender(*instance_, depth, &run.first, request ? &*request : nullptr)
                     : driver->Render(*instance_, depth, &run.first);
  run.calls = host.Log().Entries();
  run.flags = host.GetLedger().Flags();
  return run;
}

lumora::driver::Image RenderScene::Footage(std::int32_t depth, std::int32_t downsample) {
  lumora::host::Layer* layer = host.Comp().FindLayer(layer_id_);
  lumora::host::FootageItem* item = host.Comp().FindItem(layer->item_id);
  // Time divided by the frame duration, cut to a whole frame: time 350 at scale 2500 with 1/25
  // second frames gives 3.5, so frame 3. The small addition keeps a quotient rounded just below a
  // whole number from losing a frame.
  const auto frame = static_cast<std::int32_t>(
      boost::rational_cast<double>(lumora::host::Rational(instance_->current_time, instance_->time_scale) /
                                   item->frame_duration) +
      1e-9);
  // A depth other than 32 or 16 is rendered as 8-bit.
  const lumora::host::images::Depth d = depth == 32   ? lumora::host::images::Depth::kFloat
                                        : depth == 16 ? lumora::host::images::Depth::k16
                                                      : lumora::host::images::Depth::k8;
  LF_World* world = host.RenderFootage(*item, frame, d, downsample);
  lumora::driver::Image image;
  // Taken from the rendered world, whose size can differ from the item's when downsampling.
  image.width = world->width;
  image.height = world->height;
  image.depth = depth;
  // Stored row by row, so pixel (x, y) is at y * width + x; at width 240, (5, 2) is entry 485.
  for (std::int32_t y = 0; y < world->height; ++y)
    for (std::int32_t x = 0; x < world->width; ++x) image.pixels.push_back(lumora::host::images::Read(*world, x, y));
  // The world is only lent, so its pixels and size must be read before this call.
  host.ReleaseLentWorld(world);
  return image;
}

}  // namespace vistrel::support
