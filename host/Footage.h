// Test footage: a gradient item, or footage from files, and a layer showing it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "lumora/host/Host.h"

namespace lumora::driver {

// Empty when the host can show a layer of this size at every depth it
// renders: a row of 32-bit pixels within a world's 32-bit row bytes, and a
// frame of them within the machine's memory; else why not.
std::string LayerSizeProblem(int32_t width, int32_t height);

// Adds a footage item of `frames` frames at `fps` (red = x / w, green =
// y / h, blue = frame / frames, opaque) and a layer over it at the top of
// the composition, which takes the footage's size and `fps` as its frame
// rate. Returns the layer id.
int32_t AddFootageLayer(host::Host& host, int32_t width, int32_t height, int32_t frames, int32_t fps);

// Frames of file footage the host keeps decoded, at most.
inline constexpr std::size_t kFootageCacheBytes = std::size_t{256} << 20;

// Adds an item showing footage on disk, an image sequence's printf pattern
// ("shot/frame_%04d.png", from the first index found) or a video file, and
// a layer over it at the top of the composition. Size and frame count come
// from the files; the rate from a video, or `sequence_frame_duration` for a
// sequence; the composition takes that size and rate. Frames are decoded on demand
// into a cache of `cache_bytes`. Returns the layer id, or 0 with `error`
// set when the footage cannot be opened or its size cannot be shown.
int32_t AddFileFootageLayer(host::Host& host, const std::string& path, host::Rational sequence_frame_duration,
                            std::string& error, std::size_t cache_bytes = kFootageCacheBytes);

// What the host says of file footage that holds less than it claims (a
// video whose header counts more frames than decode); empty when all is as
// claimed or the footage is not from files.
std::string FileFootageNote(const host::FootageItem& item);

}  // namespace lumora::driver
