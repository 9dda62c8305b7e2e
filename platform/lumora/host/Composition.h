// The in-memory project the composition suites serve: footage items, one
// composition of layers, layer streams with keys, keyframe batches and the
// undo journal. Handles given to the plug-in carry ids, never addresses, so
// an undo that restores an earlier copy keeps them meaningful.
#pragma once

#include <array>
#include <boost/rational.hpp>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumora/LF_Types.h"
#include "lumora/suites/CompositionSuites.h"

namespace lumora::footage {
class CachedFootage;
}

namespace lumora::host {

using Rational = boost::rational<int64_t>;

// Stream numbers of a layer's transform: anchor point, position, scale (per
// cent), orientation (degrees about x, y, z) and a camera's zoom (pixels).
inline constexpr int32_t kAnchorStream = 0;
inline constexpr int32_t kPositionStream = 1;
inline constexpr int32_t kScaleStream = 2;
inline constexpr int32_t kOrientationStream = 10;
inline constexpr int32_t kZoomStream = 11;

Rational FromHostTime(const LF_Time& t);
// Exact when the denominator fits; otherwise rounded to the given scale.
LF_Time ToHostTime(const Rational& r, uint32_t preferred_scale = 0);

struct Keyframe {
  Rational time;  // layer time
  std::array<double, 4> value{};
  std::u16string text;
};

struct Stream {
  std::array<double, 4> value{};
  std::u16string text;
  bool is_text = false;
  std::vector<Keyframe> keys;  // ascending time
};

struct Layer {
  int32_t id = 0;
  std::u16string name;
  std::u16string source_name;
  int32_t object_type = QXGP_ObjectType_AV;
  int32_t flags = QXGP_LayerFlag_ACTIVE;
  Rational in_point{0};       // composition time
  Rational duration{10};      // composition time
  Rational time_offset{0};    // composition time = layer time + offset
  int32_t item_id = 0;        // source item, 0 for none
  // What Layer v13 fn38 answers unless Settings::layer_transform_from_streams.
  std::array<std::array<double, 4>, 4> layer_to_world{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  int32_t camera_type = 0;
  int32_t light_type = 0;
  int32_t width = 0, height = 0;
  std::array<double, 4> color{};  // solids: alpha, red, green, blue
  std::map<int32_t, Stream> streams;
};

// A frame source: the pixel at (x, y) of a frame, as normalised floats.
using FramePainter = std::function<LF_PixelFloat(int32_t frame, int32_t x, int32_t y)>;

struct FootageItem {
  int32_t id = 0;
  std::u16string name;
  int16_t type = QXGP_ItemType_FOOTAGE;
  int32_t flags = QXGP_ItemFlag_HAS_VIDEO;
  Rational frame_duration{1, 25};  // 0 for a still
  int32_t width = 0, height = 0;
  int32_t frame_count = 1;
  QXGP_FootageInterp interpretation{};
  int32_t pixel_aspect_num = 1, pixel_aspect_den = 1;
  FramePainter painter;
  // Footage on disk (an image sequence's pattern or a video file), decoded
  // on demand through a bounded cache; when set it shows instead of the
  // painter. Copies of the item share it.
  std::shared_ptr<footage::CachedFootage> file;
};

struct Composition {
  int32_t id = 1;
  int32_t width = 1920, height = 1080;
  Rational frame_duration{1, 25};
  // Index 0 is the top layer; new layers go on top, so the front grows.
  std::deque<Layer> layers;
  std::vector<FootageItem> items;
  int32_t next_id = 100;

  Layer* FindLayer(int32_t layer_id);
  const Layer* FindLayer(int32_t layer_id) const;
  FootageItem* FindItem(int32_t item_id);
  // Adds a layer at the top with a fresh id; returns it.
  Layer& AddLayer(Layer layer);
  FootageItem& AddItem(FootageItem item);
  bool RemoveLayer(int32_t layer_id);
};

// A keyframe batch: keys gathered against one stream, merged on commit.
struct KeyframeBatch {
  int32_t layer_id = 0;
  int32_t stream = 0;
  std::vector<Keyframe> keys;
};

// Nested undo groups; only the outermost is journaled, so Undo() reverts
// everything done between its start and its end.
class UndoJournal {
 public:
  void Begin(const std::string& name, const Composition& now);
  // False for an end without a begin.
  bool End();
  int Depth() const { return depth_; }
  // Restores the composition as it was when the last finished outermost
  // group began. False when there is nothing to undo.
  bool Undo(Composition& composition);
  std::vector<std::string> History() const;

 private:
  struct Entry {
    std::string name;
    Composition before;
  };
  int depth_ = 0;
  std::optional<Entry> open_;
  std::vector<Entry> done_;
};

// Merges keys into a stream, replacing a key at the same time.
void MergeKeys(Stream& stream, const std::vector<Keyframe>& keys);

using Matrix4 = std::array<std::array<double, 4>, 4>;

// A layer's layer-to-world matrix from its streams at a composition time, for
// row vectors (translation in row 3): (local - anchor) * scale / 100, then the
// orientation R = Rx Ry Rz (degrees; each the right-handed turn about its
// axis, Rx = [1 0 0; 0 c s; 0 -s c] for row vectors), then + position. A
// camera or light has no anchor or scale. A scale stream never written counts
// as 100 %. A camera so placed looks along its +z with x to the right and y
// down; zoom z shows its point (x, y, d) at (z x / d + W/2, z y / d + H/2) of
// a W x H composition.
Matrix4 LayerToWorldFromStreams(const Layer& layer, const Rational& comp_time);

}  // namespace lumora::host
