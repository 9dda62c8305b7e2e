// A smart render's check-out callbacks over frames a test paints: each id
// lends a host world showing the layer's footage (or nothing), the calls go
// through the host stand-in's log and injection, and what was checked out
// and in is written down.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lumora/LF_Records.h"
#include "lumora/host/Host.h"
#include "tests/support/recording_effect.h"

namespace vistrel::testing {

// The footage of frame `frame` at layer pixel (x, y): opaque, red and green
// from the position, blue from the frame.
LF_PixelFloat FootagePixel(std::int32_t frame, std::int32_t x, std::int32_t y);

// One at a time.
class SmartFrames {
 public:
  // A layer of 200 x 120 at full resolution.
  SmartFrames();
  ~SmartFrames();
  SmartFrames(const SmartFrames&) = delete;
  SmartFrames& operator=(const SmartFrames&) = delete;

  void SetDownsample(std::uint32_t den);
  // Frame `id` as the host would lend it: the footage of that frame over
  // `area` of the (downsampled) layer, the world's origin its left and top;
  // with `image` false the check-out succeeds without one.
  void AddFrame(std::int32_t id, bool image = true, LF_Rect area = {0, 0, 0, 0},
                lumora::host::images::Depth depth = lumora::host::images::Depth::k8);

  // A layer request of the pre-render, as asked.
  struct Request {
    std::int32_t id;
    LF_Rect rect;
    std::int32_t time, step;
    std::uint32_t scale;
  };
  const std::vector<Request>& Requests() const { return requests_; }

  // "out <id>" and "in <id>" in the order they happened.
  const std::vector<std::string>& Events() const { return events_; }
  int MaxHeld() const { return max_held_; }
  int Held() const { return held_; }

  lumora::host::Host host;
  LF_InData in{};
  LF_OutData out{};
  LF_SmartRenderInput smart_input{};
  LF_SmartRenderCallbacks callbacks{};
  LF_SmartRenderExtra extra{};
  LF_PreRenderInput pre_input{};
  LF_PreRenderOutput pre_output{};
  LF_PreRenderCallbacks pre_callbacks{};
  LF_PreRenderExtra pre_extra{};
  std::unique_ptr<RecordingEffect> effect;

 private:
  static LF_Err CheckoutPixels(LF_EffectRef, std::int32_t id, LF_World** pixels);
  static LF_Err CheckinPixels(LF_EffectRef, std::int32_t id);
  static LF_Err CheckoutLayer(LF_EffectRef, std::int32_t index, std::int32_t id, const LF_RenderRequest* request,
                              std::int32_t time, std::int32_t step, std::uint32_t scale, LF_CheckoutResult* result);

  std::vector<Request> requests_;

  std::map<std::int32_t, LF_World*> frames_;  // null: no image
  std::vector<std::string> events_;
  int held_ = 0;
  int max_held_ = 0;
};

class SmartFramesTest : public ::testing::Test, public SmartFrames {};

}  // namespace vistrel::testing
