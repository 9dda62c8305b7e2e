// Other areas pin trial counts and solver results to these scenes, so a change
// in what a seed generates must be deliberate: it shows up here first.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "tests/support/scene.h"
#include "tests/support/trk_file.h"
#include "tests/support/two_view.h"

namespace vistrel::support {
namespace {

// FNV-1a, 64-bit.
std::uint64_t digest(const std::vector<std::uint8_t>& bytes) {
  // The xor comes before the multiplication, and the product wraps modulo 2^64 by the rules of
  // unsigned arithmetic. The result depends on the order of the bytes; empty input returns the
  // starting value.
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

template <class Points>
std::uint64_t digest_points(const Points& points) {
  std::vector<std::uint8_t> bytes;
  for (const auto& p : points)
    for (int k = 0; k < p.size(); ++k) {
      // Hashes the bit pattern and not the value, so a change in the last bit of one coordinate
      // alters the digest, and 0.0 differs from -0.0. The cast needs 64-bit coordinates.
      const auto bits = std::bit_cast<std::uint64_t>(p[k]);
      // Shifting out the low byte first gives the same sequence on machines of either byte order.
      for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
  return digest(bytes);
}

TEST(PinnedOutput, DefaultShots) {
  SceneRecipe scene;
  // Non-zero fractions bring the outlier and drift settings into the pinned result too.
  scene.outlier_fraction = 0.02;
  scene.drift_fraction = 0.05;
  const struct {
    SceneKind kind;
    std::uint64_t trk;
  } cases[] = {
      {SceneKind::general, 0x5c9839427242cd8full},
      {SceneKind::tripod, 0xd84e5e11258ce62aull},
      {SceneKind::planar, 0x1c375c2f5d1e9656ull},
  };
  for (const auto& c : cases) {
    // The one recipe is reused and only its kind changes between cases.
    scene.kind = c.kind;
    EXPECT_EQ(digest(encode_trk(make_shot(scene).track_table())), c.trk) << to_string(c.kind);
  }
}

TEST(PinnedOutput, DefaultPairs) {
  CalibratedPairRecipe c;
  c.noise_sigma = 0.5;
  c.outlier_fraction = 0.3;
  const CalibratedPair cp = make_calibrated_pair(c);
  EXPECT_EQ(digest_points(cp.x1), 0x512c3ca42c569aa9ull);
  EXPECT_EQ(digest_points(cp.x2), 0x4d0cf526d6d05b2eull);
  TripodPairRecipe t;
  t.noise_sigma = 0.5;
  t.outlier_fraction = 0.3;
  const TripodPair tp = make_tripod_pair(t);
  EXPECT_EQ(digest_points(tp.x1), 0x970df6a0588ba2a7ull);
  EXPECT_EQ(digest_points(tp.x2), 0x73cc8e4a7c88789eull);
}

}  // namespace
}  // namespace vistrel::support
