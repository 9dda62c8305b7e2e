// Render (10 then 11) and smart render (23 then 24).
#include <algorithm>
#include <climits>
#include <cmath>

#include "host/Driver.h"
#include "lumora/LF_Constants.h"
#include "lumora/host/Images.h"
#include "teskcore/testing/StandInWork.h"

namespace lumora::driver {
namespace {

using host::images::Depth;

// Any number other than 32 or 16 means 8 bits.
Depth DepthOf(int32_t bits) { return bits == 32 ? Depth::kFloat : bits == 16 ? Depth::k16 : Depth::k8; }

// The footage frame holding a layer time, as a lent world.
LF_World* InputAt(host::Host& host, const Instance& instance, int32_t time, uint32_t scale, Depth depth) {
  const host::Layer* layer = host.Comp().FindLayer(instance.effect->layer_id);
  host::FootageItem* item = layer ? host.Comp().FindItem(layer->item_id) : nullptr;
  // No layer, or no footage item behind it, gives null, and callers have to expect that.
  if (item == nullptr) return nullptr;
  int32_t frame = 0;
  if (item->frame_duration.numerator() != 0 && scale != 0) {
    const double t = static_cast<double>(time) / scale;
    // The small addend keeps a time that lies on a frame boundary from slipping to the frame
    // before: a quotient of 2.9999999999 still gives frame 3.
    frame = static_cast<int32_t>(std::floor(t / boost::rational_cast<double>(item->frame_duration) + 1e-9));
  }
  // Times outside the clip hold its first or last frame: with 40 frames, frame 55 becomes 39. The
  // inner max keeps the upper bound from dropping below 0 for an empty clip, which std::clamp does
  // not allow.
  frame = std::clamp(frame, 0, std::max(0, item->frame_count - 1));
  return host.RenderFootage(*item, frame, depth, instance.downsample);
}

// Copies the pixels out row by row, so the image outlives the lent world and pixel (x, y) sits at
// y * width + x. A null world gives an empty image.
Image Capture(const LF_World* world, int32_t bits) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  Image image;
  if (world == nullptr) return image;
  image.width = world->width;
  image.height = world->height;
  image.depth = bits;
  image.pixels.reserve(static_cast<size_t>(world->width) * world->height);
  for (int32_t y = 0; y < world->height; ++y)
    for (int32_t x = 0; x < world->width; ++x) image.pixels.push_back(host::images::Read(*world, x, y));
  return image;
}

void DownsampledSize(const host::Host& host, const Instance& instance, int32_t* w, int32_t* h) {
  // The cast is there only to reach Comp() from a const host; the layer is just read. A missing
  // layer makes both lengths 0.
  const host::Layer* layer = const_cast<host::Host&>(host).Comp().FindLayer(instance.effect->layer_id);
  *w = layer ? host::images::DownsampledLength(layer->width, instance.downsample) : 0;
  *h = layer ? host::images::DownsampledLength(layer->height, instance.downsample) : 0;
}

// The smart-render callbacks have no user argument: the render in progress,
// seen by any thread the plug-in renders on (one command at a time).
struct SmartContext {
  host::Host* host;
  Instance* instance;
  Depth depth;
  // Null during pre-render, because its size comes from the effect's answer to that command.
  LF_World* output;
  // Worlds checked out and not yet checked in; SmartRender releases those left at the end.
  std::map<int32_t, LF_World*> out;
  std::vector<LayerRequest> requests;
  std::map<int32_t, LF_Rect> lent_areas;  // what each id's check-out lends
};
// Set only while SmartRender runs. The callbacks use it without a null test, so they must not be
// called outside that span.
SmartContext* g_smart = nullptr;

// The render command not run, for want of memory for its output.
CommandResult NoOutput(int32_t command, int32_t width, int32_t height) {
  CommandResult r;
  // Filled in by hand, since the command was not run, so that callers can treat it like any other
  // failed command.
  r.command = command;
  r.error = LF_Err_OUT_OF_MEMORY;
  r.message = "the host has no memory for a " + std::to_string(width) + "x" + std::to_string(height) + " output";
  return r;
}

LF_Err CheckoutLayer(LF_EffectRef, int32_t index, int32_t checkout_id, const LF_RenderRequest* req, int32_t time,
                     int32_t time_step, uint32_t scale, LF_CheckoutResult* result) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  host::Host& host = *g_smart->host;
  if (const LF_Err e = host.Enter("checkout_layer " + std::to_string(checkout_id))) return e;
  // Only index 0 can be requested. A refused request is neither listed nor given a time, so its id
  // cannot be checked out later.
  if (req == nullptr || result == nullptr || index != 0) return LF_Err_BAD_PARAMETER;
  g_smart->requests.push_back({checkout_id, req->rect, time, time_step, scale});
  // A scale-adjusted time: keep it as layer time in the instance's scale.
  const double seconds = scale ? static_cast<double>(time) / scale : 0.0;
  // CheckoutLayerPixels looks this time up by id, and a repeated id takes the newer time. For
  // example, time 5 at scale 10 is 0.5 seconds, which is 12 at a time_scale of 24.
  g_smart->instance->requested_times[checkout_id] =
      static_cast<int32_t>(std::floor(seconds * g_smart->instance->time_scale + 1e-9));
  host.GetLedger().Open(host::LedgerKind::kSmartRequest, std::to_string(checkout_id), "id " + std::to_string(checkout_id));
  int32_t w = 0, h = 0;
  DownsampledSize(host, *g_smart->instance, &w, &h);
  *result = LF_CheckoutResult{};
  // The request cut to the layer's bounds: (-10, -10, 50, 50) on a 40x30 layer gives (0, 0, 40,
  // 30).
  result->result_rect = {std::max(req->rect.left, 0), std::max(req->rect.top, 0), std::min(req->rect.right, w),
                         std::min(req->rect.bottom, h)};
  result->max_result_rect = {0, 0, w, h};
  result->par = {1, 1};
  // Kept because the pixels are lent in a later command, and they must cover the area promised
  // here.
  g_smart->lent_areas[checkout_id] = result->result_rect;
  return LF_Err_NONE;
}

// A check-out that gives no image needs no check-in.
LF_Err CheckoutLayerPixels(LF_EffectRef, int32_t checkout_id, LF_World** pixels) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  host::Host& host = *g_smart->host;
  bool none = false;
  if (const LF_Err e = host.Enter("checkout_layer_pixels " + std::to_string(checkout_id), none)) return e;
  if (pixels == nullptr) return LF_Err_BAD_PARAMETER;
  *pixels = nullptr;
  // Succeeds with a null world before a ledger entry is opened, so nothing is owed back.
  if (none) return LF_Err_NONE;
  Instance& instance = *g_smart->instance;
  const auto it = instance.requested_times.find(checkout_id);
  // Only ids that CheckoutLayer accepted during this render's pre-render have an entry here.
  if (it == instance.requested_times.end()) {
    host.GetLedger().Flag("check-out of unrequested id " + std::to_string(checkout_id));
    return LF_Err_NOT_FOUND;
  }
  LF_World* world = InputAt(host, instance, it->second, instance.time_scale, g_smart->depth);
  if (world == nullptr) return LF_Err_NONE;
  host::Host::NarrowLentWorld(*world, g_smart->lent_areas[checkout_id]);
  // The world is noted twice: here so that the check-in can find it by id, and in the ledger so
  // that an unreturned one shows.
  g_smart->out[checkout_id] = world;
  host.GetLedger().Open(host::LedgerKind::kSmartCheckout, std::to_string(checkout_id), "id " + std::to_string(checkout_id));
  *pixels = world;
  return LF_Err_NONE;
}

LF_Err CheckinLayerPixels(LF_EffectRef, int32_t checkout_id) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  host::Host& host = *g_smart->host;
  if (const LF_Err e = host.Enter("checkin_layer_pixels " + std::to_string(checkout_id))) return e;
  // The ledger decides whether the id is out. Only once its entry has closed is the world looked
  // up, so a second check-in stops here.
  if (!host.GetLedger().Close(host::LedgerKind::kSmartCheckout, std::to_string(checkout_id))) {
    host.GetLedger().Flag("check-in of id " + std::to_string(checkout_id) + " that is not out");
    return LF_Err_UNBALANCED;
  }
  LF_World* world = g_smart->out[checkout_id];
  // Has to run before the release, while the lent world is still held.
  if (host.GetSettings().strict && host.LentFootageWasWritten(world))
    host.GetLedger().Flag("check-in of id " + std::to_string(checkout_id) + " that was written to");
  host.ReleaseLentWorld(world);
  g_smart->out.erase(checkout_id);
  return LF_Err_NONE;
}

// Opens no ledger entry, so the output needs no check-in; SmartRender keeps hold of it and
// releases it.
LF_Err CheckoutOutput(LF_EffectRef, LF_World** output) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  host::Host& host = *g_smart->host;
  bool none = false;
  if (const LF_Err e = host.Enter("checkout_output", none)) return e;
  if (output == nullptr) return LF_Err_BAD_PARAMETER;
  *output = none ? nullptr : g_smart->output;
  return LF_Err_NONE;
}

}  // namespace

// Frame setup decides the size and origin of the output, so its failure ends the render and is
// returned as the result.
CommandResult Driver::Render(Instance& instance, int32_t depth, CommandResult* first) {
  CommandResult setup = Run(instance, LF_Command_FRAME_SETUP);
  if (first) *first = setup;
  if (!setup.Ok()) return setup;
  // Only 16 is honoured here; any other depth, 32 included, renders at 8 bits. SmartRender is the
  // way to 32.
  const Depth d = DepthOf(depth == 16 ? 16 : 8);
  const int32_t width = std::max(setup.output_width, 0), height = std::max(setup.output_height, 0);
  LF_World* output = host_.NewLentWorld(width, height, d);
  if (output == nullptr) return NoOutput(LF_Command_RENDER, width, height);
  output->origin_x = setup.output_origin.h;
  output->origin_y = setup.output_origin.v;
  LF_World* input = InputAt(host_, instance, instance.current_time, instance.time_scale, d);
  CommandResult r = Run(instance, LF_Command_RENDER, nullptr, output, input);
  // The pixels must be copied before the output world is released below.
  r.image = Capture(output, depth == 16 ? 16 : 8);
  // The render command has its own fresh result, so the geometry from frame setup is carried over
  // to it.
  r.output_width = setup.output_width;
  r.output_height = setup.output_height;
  r.output_origin = setup.output_origin;
  if (host_.GetSettings().strict && host_.LentFootageWasWritten(input))
    host_.GetLedger().Flag("render wrote to its lent input");
  host_.ReleaseLentWorld(input);
  host_.ReleaseLentWorld(output);
  return r;
}

Image Driver::SourceFrame(Instance& instance) {
  LF_World* world = InputAt(host_, instance, instance.current_time, instance.time_scale, Depth::k8);
  Image image = Capture(world, 8);
  if (world != nullptr) host_.ReleaseLentWorld(world);
  return image;
}

// Runs pre-render, makes an output world of the size the effect answered with, then runs the
// render itself. The shared context lives on this stack frame and is reached through g_smart, so
// two smart renders must not overlap, and an early return added here would have to do the cleanup
// at the end as well.
CommandResult Driver::SmartRender(Instance& instance, int32_t depth, CommandResult* first, const LF_Rect* request) {
  int32_t w = 0, h = 0;
  DownsampledSize(host_, instance, &w, &h);
  const Depth d = DepthOf(depth);
  SmartContext context{&host_, &instance, d, nullptr, {}, {}, {}};
  g_smart = &context;
  // Forgets the ids of an earlier render, so that they cannot be checked out in this one.
  instance.requested_times.clear();

  LF_PreRenderInput pre_input{};
  // Without an explicit request, the whole downsampled layer is asked for.
  pre_input.output_request.rect = request ? *request : LF_Rect{0, 0, w, h};
  pre_input.output_request.channel_mask = 0xF;
  pre_input.bitdepth = static_cast<int16_t>(depth);
  LF_PreRenderOutput pre_output{};
  LF_PreRenderCallbacks pre_callbacks{&CheckoutLayer};
  LF_PreRenderExtra pre{&pre_input, &pre_output, &pre_callbacks};
  CommandResult r = Run(instance, LF_Command_SMART_PRE_RENDER, &pre);
  // Called once after each stage, because the second stage replaces r and would lose the
  // rectangles and requests.
  const auto describe = [&](CommandResult& result) {
    result.result_rect = pre_output.result_rect;
    result.max_result_rect = pre_output.max_result_rect;
    result.solid = pre_output.solid != 0;
    result.requests = context.requests;
  };
  describe(r);
  if (first) *first = r;
  if (r.Ok()) {
    const LF_Rect& area = pre_output.result_rect;
    // Subtracts in 64 bits: a right of 2000000000 and a left of -2000000000 are 4000000000 apart,
    // too much for 32 bits, and clamp to INT32_MAX. An inverted rectangle gives 0.
    const auto width = static_cast<int32_t>(std::clamp<int64_t>(int64_t{area.right} - area.left, 0, INT32_MAX));
    const auto height = static_cast<int32_t>(std::clamp<int64_t>(int64_t{area.bottom} - area.top, 0, INT32_MAX));
    context.output = host_.NewLentWorld(width, height, d);
    if (context.output == nullptr) {
      r = NoOutput(LF_Command_SMART_RENDER, width, height);
    } else {
      context.output->origin_x = area.left;
      context.output->origin_y = area.top;
      LF_SmartRenderInput input{};
      input.output_request = pre_input.output_request;
      input.bitdepth = static_cast<int16_t>(depth);
      // Hands the effect back what it left in pre-render, the link between its two commands.
      input.pre_render_data = pre_output.pre_render_data;
      LF_SmartRenderCallbacks callbacks{&CheckoutLayerPixels, &CheckinLayerPixels, &CheckoutOutput};
      LF_SmartRenderExtra extra{&input, &callbacks};
      r = Run(instance, LF_Command_SMART_RENDER, &extra);
      r.image = Capture(context.output, depth);
    }
    describe(r);
  }
  // Releases worlds the effect did not check in. Their kSmartCheckout entries are not closed here,
  // so the missed check-in stays on the ledger.
  for (const auto& [id, world] : context.out) host_.ReleaseLentWorld(world);
  host_.ReleaseLentWorld(context.output);
  // Requests have no check-in of their own, so they are closed together when the render ends.
  host_.GetLedger().CloseAll(host::LedgerKind::kSmartRequest);
  instance.requested_times.clear();
  g_smart = nullptr;
  return r;
}

}  // namespace lumora::driver
