#pragma once

#include <cstdint>

namespace tesktransport {

// What a session handler answers; 0 is no error.
using TransportError = std::int32_t;
inline constexpr TransportError kNoTransportError = 0;

}  // namespace tesktransport
