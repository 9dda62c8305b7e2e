/*
 * Gives the host's composition a footage layer, either painted by a formula or decoded from a
 * file, and puts into words why footage is refused or cut short. Both kinds are built as an item
 * and end in AddLayerOver, which fits the composition to the item and adds a layer of the same
 * size and length. A file has to pass the open, size and frame rate checks before the composition
 * is touched, so a refusal leaves it unchanged.
 */
#include "host/Footage.h"

#include <unistd.h>

#include "lumora/footage/CachedFootage.h"
#include "lumora/host/Images.h"

namespace lumora::driver {
namespace {

int32_t AddLayerOver(host::Host& host, host::FootageItem item) {
  // As a composition made from the footage: its size and rate.
  host::Composition& comp = host.Comp();
  // Overwrites the composition's settings on each call, so the layer added last decides its size
  // and rate.
  comp.frame_duration = item.frame_duration;
  comp.width = item.width;
  comp.height = item.height;
  // These values are taken out first because item is moved into the composition below and must not
  // be read after that.
  const int32_t width = item.width, height = item.height;
  const host::Rational duration = item.frame_duration * item.frame_count;
  const std::u16string name = item.name;
  const int32_t item_id = comp.AddItem(std::move(item)).id;
  host::Layer layer;
  layer.source_name = name;
  layer.item_id = item_id;
  layer.width = width;
  layer.height = height;
  layer.duration = duration;
  return comp.AddLayer(std::move(layer)).id;
}

}  // namespace

std::string LayerSizeProblem(int32_t width, int32_t height) {
  const std::string layer = "a " + std::to_string(width) + "x" + std::to_string(height) + " layer is too large";
  const auto bytes = host::images::BytesOfWorld(width, height, host::images::Depth::kFloat);
  if (!bytes) {
    // Widened to 64 bits before multiplying, since this branch handles widths whose row size may
    // not fit in 32.
    return layer + ": a row of 32-bit pixels would be " + std::to_string(int64_t{width} * host::images::BytesPerPixel(host::images::Depth::kFloat)) +
           " bytes, more than a world's row can hold";
  }
  const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
  // If the system does not report its memory, this is 0 and the memory check is skipped.
  const double memory = pages > 0 && page_size > 0 ? static_cast<double>(pages) * static_cast<double>(page_size) : 0.0;
  if (memory > 0.0 && static_cast<double>(bytes->total) > memory) {
    return layer + ": a frame of 32-bit pixels needs " + std::to_string(bytes->total) + " bytes, more than the " +
           std::to_string(static_cast<long long>(memory)) + " bytes of memory";
  }
  return "";
}

int32_t AddFootageLayer(host::Host& host, int32_t width, int32_t height, int32_t frames, int32_t fps) {
  host::FootageItem item;
  item.name = u"footage";
  item.width = width;
  item.height = height;
  item.frame_count = frames;
  // fps is the denominator, so it must not be zero.
  item.frame_duration = host::Rational(1, fps);
  // The colour tells where a pixel came from: at 100x50 with 10 frames, pixel (25, 10) of frame 5
  // is {1, 0.25, 0.2, 0.5}. The sizes are captured by value because the painter outlives this
  // call.
  item.painter = [width, height, frames](int32_t f, int32_t x, int32_t y) {
    return LF_PixelFloat{1.0f, float(x) / width, float(y) / height, float(f) / frames};
  };
  return AddLayerOver(host, std::move(item));
}

// Returns 0 on failure, with the reason in error.
int32_t AddFileFootageLayer(host::Host& host, const std::string& path, host::Rational sequence_frame_duration,
                            std::string& error, std::size_t cache_bytes) {
  auto file = footage::FootageFile::Open(path, error);
  if (!file) return 0;
  // A copy, so it does not depend on file, which is moved into the cache below.
  const footage::FootageInfo info = file->Info();
  if (error = LayerSizeProblem(info.width, info.height); !error.empty()) return 0;
  // An image sequence takes its rate from the caller, other footage from the file itself.
  const host::Rational duration = info.sequence ? sequence_frame_duration : info.frame_duration;
  if (duration <= 0) {
    error = "no frame rate for \"" + path + "\"";
    return 0;
  }
  host::FootageItem item;
  item.name = u"footage";
  item.width = info.width;
  item.height = info.height;
  item.frame_count = info.frames;
  item.frame_duration = duration;
  item.file = std::make_shared<footage::CachedFootage>(std::move(file), cache_bytes);
  return AddLayerOver(host, std::move(item));
}

std::string FileFootageNote(const host::FootageItem& item) {
  if (!item.file) return {};
  const footage::FootageInfo& info = item.file->Info();
  // A header claiming 100 frames with 80 decoded gets a note; sequences and clips with no
  // shortfall do not.
  if (info.sequence || info.header_frames <= info.frames) return {};
  return "the header of \"" + info.path + "\" claims " + std::to_string(info.header_frames) + " frames, but only the first " +
         std::to_string(info.frames) + " decode: the clip ends there";
}

}  // namespace lumora::driver
