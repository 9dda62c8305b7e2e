// Saved-state bodies of any format from 3 to 24, written item by item from
// the format's table (not through the product's writer), and the handle
// bytes around a payload.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plugin/effect/Vistrel/solve/SolveResults.h"
#include "solvix/math/tracking_feature.h"
#include "teskcore/utility/Guid.h"

namespace vistrel::support {

// Every item of the body; the builder writes those the version carries.
struct SavedStateItems {
  std::int32_t width = 640, height = 360;
  std::int32_t aspect_numerator = 1;
  std::uint32_t aspect_denominator = 1;
  std::int32_t frames = 0;
  std::uint64_t slots = 0;
  std::u16string job_input_json = u"{}";
  teskcore::utility::Guid tracker;
  std::uint64_t start_time = 0;
  teskcore::utility::Guid source;
  bool restart = false;
  bool pending = false;
  std::uint8_t detailed = 2;  // 0 false, 1 true, 2 indeterminate
  std::optional<std::u16string> job_json;
  std::int32_t status = 0;
  std::vector<std::pair<std::uint64_t, CameraTransform>> cameras;
  std::vector<ScenePoint> points;
  std::int32_t shot_type = 1;
  std::u16string deleted_points_json;
  std::int32_t solve_method = 1;
  std::int32_t solve_method_used = 1;
  std::uint32_t opt_max_iterations = 0, opt_keyframe_max_iterations = 1, opt_keyframe_size = 100;
  double average_error = -1.0, max_error = -1.0, known_focal_length = 0.0;
  std::int32_t camera_layer = 0;
  std::int32_t first_frame = 0;
  std::vector<solvix::tracking::tracking_feature<float>> cells;  // frames x slots, frame-major
  bool origin = true;  // write "GndP" (or, below 12, the matrix)
  std::array<double, 16> origin_matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// Tags exactly as the format stores them (`tag` of four characters).
std::int32_t TagOf(const char* tag);

// Offsets in a version-24 body where each tag's 4 bytes start, in order.
struct BodyLayout {
  std::vector<std::size_t> tag_offsets;
  std::size_t pup_end = 0;  // just past "Pup "
};

std::string BuildSavedBody(std::int32_t version, const SavedStateItems& items, BodyLayout* layout = nullptr);

// compress2 of `body` at `level`.
std::string Compress(const std::string& body, int level = 1);

// The bytes of a flattened handle: header (version, flat 1, the
// uncompressed flag, state 0, payload size), the payload, 7 spare bytes.
std::string FlatHandleBytes(std::uint32_t version, bool uncompressed, const std::string& payload);

}  // namespace vistrel::support
