// One cell of the per-frame feature table (frames x point slots).
#pragma once

#include <cstdint>

namespace solvix::tracking {

// status: positive starts a track in this slot at this frame, 0 continues it,
// -10 and -11 mark a deleted start and a deleted continuation, any other
// negative value leaves the slot empty. `fourth` is carried unchanged.
template <class T>
struct tracking_feature {
  T x;  // pixels
  T y;
  std::int32_t status;
  std::int32_t fourth;
};

static_assert(sizeof(tracking_feature<float>) == 16, "cells are 16 bytes");

}  // namespace solvix::tracking
