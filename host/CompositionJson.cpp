/*
 * Turns a composition into JSON text and writes it to disk. CompositionJson walks the layers in
 * their stored order and, for each, names its kind and converts its streams; times held as exact
 * rational seconds become frame numbers on the way. WriteCompositionJson hands the finished text
 * to ReplaceFile and passes its answer back as its own.
 */
#include "host/CompositionJson.h"

#include <nlohmann/json.hpp>

#include "lumora/host/FileReplace.h"
#include "teskcore/utility/TextConversion.h"

namespace lumora::driver {
namespace {

using nlohmann::json;

// Null layers are solids with this layer flag set.
constexpr int32_t kNullLayerFlag = 0x10000;

// The object type decides first, then the null flag, and only then the source item. A layer whose
// item is missing, or is not footage, counts as a solid.
std::string KindOf(const host::Composition& comp, const host::Layer& layer) {
  switch (layer.object_type) {
    case QXGP_ObjectType_CAMERA: return "camera";
    case QXGP_ObjectType_LIGHT: return "light";
    case QXGP_ObjectType_TEXT: return "text";
    default: break;
  }
  if ((layer.flags & kNullLayerFlag) != 0) return "null";
  const host::FootageItem* item = const_cast<host::Composition&>(comp).FindItem(layer.item_id);
  return item != nullptr && item->type == QXGP_ItemType_FOOTAGE ? "footage" : "solid";
}

constexpr int32_t kOpacityStream = 4;

// A stream without a name here keeps its number in its key, so two unnamed streams of a layer
// cannot overwrite each other in the object.
std::string StreamName(int32_t stream) {
  switch (stream) {
    case host::kAnchorStream: return "anchor";
    case host::kPositionStream: return "position";
    case host::kScaleStream: return "scale";
    case kOpacityStream: return "opacity";
    case host::kOrientationStream: return "orientation";
    case host::kZoomStream: return "zoom";
    default: return "stream " + std::to_string(stream);
  }
}

// A composition frame: whole frames as integers, others as fractions.
json Frame(const host::Rational& comp_time, const host::Rational& frame_duration) {
  // The rational is kept in lowest terms, so a denominator of 1 means a whole frame. At 1/25 s per
  // frame, 2/5 s gives 10 and is written as an integer, while 1/2 s gives 25/2 and is written as
  // 12.5.
  const host::Rational frame = comp_time / frame_duration;
  if (frame.denominator() == 1) return frame.numerator();
  return boost::rational_cast<double>(frame);
}

// Streams hold four numbers but three are written, even for one-number streams such as opacity or
// zoom.
json Values(const std::array<double, 4>& value) { return json::array({value[0], value[1], value[2]}); }

json StreamJson(const host::Stream& stream, const host::Layer& layer, const host::Rational& frame_duration) {
  json out = json::object();
  if (stream.is_text) {
    out["value"] = teskcore::utility::UTF16to8(stream.text);
    return out;
  }
  out["value"] = Values(stream.value);
  if (!stream.keys.empty()) {
    json keys = json::array();
    for (const host::Keyframe& key : stream.keys) {
      // Key times count from the layer's time offset, so adding it gives composition time: a key
      // at 1 s on a layer offset by 2 s lands on frame 75 at 25 frames per second.
      keys.push_back({{"frame", Frame(key.time + layer.time_offset, frame_duration)}, {"value", Values(key.value)}});
    }
    out["keys"] = std::move(keys);
  }
  return out;
}

}  // namespace

std::string CompositionJson(const host::Composition& composition) {
  const host::Rational& fd = composition.frame_duration;
  json layers = json::array();
  for (const host::Layer& layer : composition.layers) {
    json streams = json::object();
    for (const auto& [number, stream] : layer.streams) streams[StreamName(number)] = StreamJson(stream, layer, fd);
    layers.push_back({{"id", layer.id},
                      {"name", teskcore::utility::UTF16to8(layer.name)},
                      {"source", teskcore::utility::UTF16to8(layer.source_name)},
                      {"kind", KindOf(composition, layer)},
                      {"parent", nullptr},
                      {"in_frame", Frame(layer.in_point, fd)},
                      {"frames", Frame(layer.duration, fd)},
                      {"streams", std::move(streams)}});
  }
  const json out = {{"width", composition.width},
                    {"height", composition.height},
                    {"frame_duration", json::array({fd.numerator(), fd.denominator()})},
                    {"layers", std::move(layers)}};
  // The library sorts object keys by name, so the text does not follow the order used above.
  return out.dump(1) + "\n";
}

std::string WriteCompositionJson(const host::Composition& composition, const std::string& path) {
  return host::ReplaceFile(path, CompositionJson(composition));
}

}  // namespace lumora::driver
