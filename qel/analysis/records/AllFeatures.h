#pragma once

#include <cstdint>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "solvix/math/tracking_feature.h"

namespace qel::analysis {

using FeatureTable = std::vector<solvix::tracking::tracking_feature<float>>;

// A job's results: NumFrames rows of NumFeatures cells, the first row being
// frame StartFrame. The table is shared, never copied, by later owners.
struct AllFeatures {
  std::int32_t NumFeatures = 0;
  std::int32_t StartFrame = 0;
  std::int32_t NumFrames = 0;
  // May be empty: a reply without a table, or one that could not be decoded.
  boost::shared_ptr<FeatureTable> features = boost::make_shared<FeatureTable>();
};

// One cell on the wire: four little-endian int32, no padding; x and y in
// units of 1/32 pixel.
struct serialized_tracking_feature_t {
  std::int32_t x;
  std::int32_t y;
  std::int32_t status;
  std::int32_t fourth;
};
static_assert(sizeof(serialized_tracking_feature_t) == 16, "wire cells are 16 bytes");

}  // namespace qel::analysis
