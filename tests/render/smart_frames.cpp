/*
 * Lends painted frames to the code under test through static callbacks, which reach the one live
 * object by a file-wide pointer. The constructor wires the input records and callback tables
 * together; a test then sets the downsampling, adds frames and runs a pre-render or render on
 * those records. Layer requests are granted as asked, while pixel check-outs look the id up among
 * the added frames. Each callback first gives the host the chance to inject an error.
 */
#include "tests/render/smart_frames.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "lumora/LF_Constants.h"

namespace vistrel::testing {
namespace {

// The callbacks are plain function pointers and find their object here, so a second SmartFrames
// would take over the calls meant for the first.
SmartFrames* g_current = nullptr;

}  // namespace

LF_PixelFloat FootagePixel(std::int32_t frame, std::int32_t x, std::int32_t y) {
  // Alpha comes first. Red also shifts with the frame, and values wrap at 256: frame 6 at (30, 40)
  // gives red 96, green 200 and blue 6, each over 255.
  return {1.0f, static_cast<float>((x * 3 + frame) % 256) / 255.0f, static_cast<float>((y * 5) % 256) / 255.0f,
          static_cast<float>(frame % 256) / 255.0f};
}

SmartFrames::SmartFrames() {
  g_current = this;
  in.basic_suite = host.BasicSuite();
  in.utils = host.Utils();
  in.host = host.Callbacks();
  in.effect_ref = host.RefOf(host.AddEffect(0));
  in.width = 200;
  in.height = 120;
  in.time_scale = 25;
  in.time_step = 1;
  in.pixel_aspect_ratio = {1, 1};
  SetDownsample(1);
  callbacks = {&CheckoutPixels, &CheckinPixels, nullptr};
  smart_input.bitdepth = 8;
  extra = {&smart_input, &callbacks};
  pre_input.output_request.rect = {0, 0, in.width, in.height};
  pre_input.output_request.channel_mask = 0xF;
  pre_callbacks.checkout_layer = &CheckoutLayer;
  pre_extra = {&pre_input, &pre_output, &pre_callbacks};
  effect = std::make_unique<RecordingEffect>(LF_Command_SMART_RENDER, &in, &out, nullptr, nullptr, &extra);
}

SmartFrames::~SmartFrames() {
  for (const auto& [id, world] : frames_) host.ReleaseLentWorld(world);
  g_current = nullptr;
}

void SmartFrames::SetDownsample(std::uint32_t den) {
  in.downsample_x = {1, den};
  in.downsample_y = {1, den};
}

void SmartFrames::AddFrame(std::int32_t id, bool image, LF_Rect area, lumora::host::images::Depth depth) {
  if (!image) {
    frames_[id] = nullptr;
    return;
  }
  if (area.right <= area.left) {
    // An empty area, the default, means the whole layer with its size rounded up: den 3 turns 200
    // x 120 into 67 x 40. The factor is read now, so SetDownsample has to come before AddFrame.
    const std::uint32_t den = in.downsample_x.den;
    area = {0, 0, static_cast<std::int32_t>((in.width + den - 1) / den),
            static_cast<std::int32_t>((in.height + den - 1) / den)};
  }
  LF_World* world = host.NewLentWorld(area.right - area.left, area.bottom - area.top, depth);
  world->origin_x = area.left;
  world->origin_y = area.top;
  // Property tests ask for the same frames over and over: each is painted
  // once per process and copied after.
  static std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, int>,
                  std::vector<char>>
      painted;
  std::vector<char>& bytes = painted[{id, area.left, area.top, world->width, world->height, static_cast<int>(depth)}];
  const auto size = static_cast<std::size_t>(world->rowbytes) * static_cast<std::size_t>(world->height);
  // A new key starts with no bytes and so is painted; a changed row size alters the total and
  // paints it again.
  if (bytes.size() != size) {
    for (std::int32_t y = 0; y < world->height; ++y)
      for (std::int32_t x = 0; x < world->width; ++x)
        lumora::host::images::Write(*world, x, y, FootagePixel(id, x + area.left, y + area.top));
    const char* data = static_cast<const char*>(world->data);
    bytes.assign(data, data + size);
  } else {
    std::memcpy(world->data, bytes.data(), size);
  }
  frames_[id] = world;
}

LF_Err SmartFrames::CheckoutPixels(LF_EffectRef, std::int32_t id, LF_World** pixels) {
  SmartFrames& t = *g_current;
  if (const LF_Err e = t.host.Enter("checkout_layer_pixels " + std::to_string(id))) return e;
  *pixels = nullptr;
  const auto found = t.frames_.find(id);
  if (found == t.frames_.end()) {
    ADD_FAILURE() << "check-out of unregistered id " << id;
    return LF_Err_NOT_FOUND;
  }
  // Noted even for a frame without an image, which then returns success with a null world and does
  // not count as held.
  t.events_.push_back("out " + std::to_string(id));
  if (found->second == nullptr) return LF_Err_NONE;
  *pixels = found->second;
  t.max_held_ = std::max(t.max_held_, ++t.held_);
  return LF_Err_NONE;
}

LF_Err SmartFrames::CheckinPixels(LF_EffectRef, std::int32_t id) {
  SmartFrames& t = *g_current;
  // The check-in counts even when an injected error is returned, so Held() still comes back to
  // zero.
  const LF_Err e = t.host.Enter("checkin_layer_pixels " + std::to_string(id));
  t.events_.push_back("in " + std::to_string(id));
  --t.held_;
  return e;
}

LF_Err SmartFrames::CheckoutLayer(LF_EffectRef, std::int32_t index, std::int32_t id, const LF_RenderRequest* request,
                                  std::int32_t time, std::int32_t step, std::uint32_t scale,
                                  LF_CheckoutResult* result) {
  SmartFrames& t = *g_current;
  if (const LF_Err e = t.host.Enter("checkout_layer " + std::to_string(id))) return e;
  EXPECT_EQ(index, 0);
  t.requests_.push_back({id, request->rect, time, step, scale});
  *result = LF_CheckoutResult{};
  result->result_rect = request->rect;
  return LF_Err_NONE;
}

}  // namespace vistrel::testing
