#include "host/Footage.h"

namespace lumora::driver {

int32_t AddFootageLayer(host::Host& host, int32_t width, int32_t height, int32_t frames, int32_t fps) {
  host::Composition& comp = host.Comp();
  comp.frame_duration = host::Rational(1, fps);
  host::FootageItem item;
  item.name = u"footage";
  item.width = width;
  item.height = height;
  item.frame_count = frames;
  item.frame_duration = host::Rational(1, fps);
  item.painter = [width, height, frames](int32_t f, int32_t x, int32_t y) {
    return PF_PixelFloat{1.0f, float(x) / width, float(y) / height, float(f) / frames};
  };
  const int32_t item_id = comp.AddItem(std::move(item)).id;
  host::Layer layer;
  layer.source_name = u"footage";
  layer.item_id = item_id;
  layer.width = width;
  layer.height = height;
  layer.duration = host::Rational(frames, fps);
  return comp.AddLayer(std::move(layer)).id;
}

}  // namespace lumora::driver
