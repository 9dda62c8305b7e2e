#include "solvix/math/ransac_sampling.h"

#include "solvix/math/ransac.h"

#include <algorithm>

namespace solvix {

unsigned next_combination(std::uint64_t k, std::uint64_t* indices, std::uint64_t n) {
  std::uint64_t i = 0;  // distance of the position from the last one
  for (; i < k; ++i) {
    const std::uint64_t p = k - 1 - i;
    if (++indices[p] != n - i) {
      for (std::uint64_t q = p + 1; q < k; ++q) indices[q] = indices[q - 1] + 1;
      return 1;
    }
  }
  return 0;
}

std::uint64_t* random_sample(std::uint64_t first, std::uint64_t last, std::uint64_t* out,
                             std::uint64_t k, std::mt19937& rng) {
  std::uint64_t remaining = last > first ? last - first : 0;
  std::uint64_t needed = std::min(k, remaining);
  for (std::uint64_t index = first; needed > 0; ++index, --remaining) {
    const std::uint64_t r = rng();
    if (r % remaining < needed) {
      *out++ = index;
      --needed;
    }
  }
  return out;
}

namespace ransac_detail {

std::uint64_t subset_count_up_to(std::uint64_t n, std::uint64_t k, std::uint64_t limit,
                                 bool& above_limit) {
  const std::uint64_t r = std::min(k, n - k);
  above_limit = false;
  if (r == 0) {
    above_limit = limit < 1;
    return 1;
  }
  // C(n, j) grows with j up to n/2, so once a partial count passes the limit
  // the full count does too; the product itself fits 128 bits until then.
  unsigned __int128 count = n;
  for (std::uint64_t j = 2; j <= r && count <= limit; ++j)
    count = count * (n - j + 1) / j;
  if (count > limit) {
    above_limit = true;
    return limit == UINT64_MAX ? limit : limit + 1;
  }
  return static_cast<std::uint64_t>(count);
}

}  // namespace ransac_detail
}  // namespace solvix
