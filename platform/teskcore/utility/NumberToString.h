#pragma once

#include <cstddef>
#include <cstdint>

#include "teskcore/utility/UTF16String.h"

namespace teskcore::utility {

// Fixed-point text of `value` with at least `min_decimals` and at most
// `max_decimals` digits after the point: it is rounded to `max_decimals`, then
// trailing zeros are dropped down to `min_decimals` (1.50 -> "1.5", 2 ->
// "2.0" for 1 and 2). No flags are defined yet; pass 0. The text is cut to
// `max_length` code units. NaN and infinities give "nan", "inf" and "-inf".
UTF16String NumberToString(double value, int min_decimals, int max_decimals, std::uint32_t flags = 0,
                           std::size_t max_length = 31);

}  // namespace teskcore::utility
