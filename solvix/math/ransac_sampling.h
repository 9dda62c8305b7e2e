// Subset enumeration and random subsets for minimal-sample estimators.
#pragma once

#include <cstdint>
#include <random>

namespace solvix {

// Advances the k increasing indices of a subset of {0, ..., n-1} to the next
// subset in lexicographic order. Returns 0, leaving the indices overflowed,
// when they already held the last subset {n-k, ..., n-1}.
unsigned next_combination(std::uint64_t k, std::uint64_t* indices, std::uint64_t n);

// Selection sampling: writes min(k, last - first) distinct indices of
// [first, last), increasing, to out and returns the end of what it wrote. Each
// visited index takes one raw generator output, kept when
// output mod (indices left) < (indices still needed), so a seed gives the same
// subsets on every platform.
std::uint64_t* random_sample(std::uint64_t first, std::uint64_t last, std::uint64_t* out,
                             std::uint64_t k, std::mt19937& rng);

}  // namespace solvix
