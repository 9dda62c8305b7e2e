#pragma once

#include <cstdint>
#include <random>

namespace vistrel::support {

// Seeded generator for synthetic scenes. Only the raw 64-bit engine output is
// taken from the standard library; the distributions are our own, so a seed
// gives the same scene with any standard library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}

  // Uniform in [0, 1), 53 random bits.
  double uniform01();
  // Uniform in [lo, hi).
  double uniform(double lo, double hi);
  // Uniform integer in [0, n); n must be positive. Unbiased (rejection).
  std::uint64_t below(std::uint64_t n);
  // Uniform integer in [lo, hi], both ends included.
  int between(int lo, int hi);
  // True with probability p.
  bool chance(double p);
  // Standard normal by Box-Muller; the second value of each pair is kept.
  double normal();
  double normal(double mean, double sigma) { return mean + sigma * normal(); }

  std::mt19937_64& engine() { return engine_; }

 private:
  std::mt19937_64 engine_;
  double spare_ = 0.0;
  bool has_spare_ = false;
};

}  // namespace vistrel::support
