/*
 * Generates a seeded table of random-walk tracks on a 1/32 pixel grid, with starts and ends
 * decided cell by cell in each slot, and can write it as a .trk file.
 */
#include "tests/support/synthetic_trk.h"

#include <random>

#include "tests/support/trk_file.h"

namespace vistrel::support {

TrackTable MakeGridTrackTable(std::int32_t frames, std::int32_t points, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::int32_t> position(-64 * 32, 2048 * 32);  // 1/32 px, some off-frame
  std::uniform_int_distribution<std::int32_t> step(-3 * 32, 3 * 32);
  std::uniform_int_distribution<int> fate(0, 19);
  TrackTable table;
  table.first_frame = 0;
  table.end_frame = frames;
  table.points = points;
  table.cells.resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(points));
  std::vector<std::int32_t> x(points), y(points);
  std::vector<bool> alive(points, false);
  for (std::int32_t frame = 0; frame < frames; ++frame) {
    for (std::int32_t slot = 0; slot < points; ++slot) {
      TrackCell& cell = table.cells[static_cast<std::size_t>(frame) * points + slot];
      const int roll = fate(random);
      // An idle slot starts a track on 15 of 20 rolls, and a live one ends on 1 of 20. The ending
      // cell and idle cells keep the status and position a new TrackCell has.
      if (!alive[slot] && roll < 15) {
        alive[slot] = true;
        x[slot] = position(random);
        y[slot] = position(random);
        cell.status = TrackCell::kStart;
      } else if (alive[slot] && roll == 0) {
        alive[slot] = false;
      } else if (alive[slot]) {
        // Walking in whole 1/32 pixel units keeps rounding from building up: 40 units become 1.25
        // px.
        x[slot] += step(random);
        y[slot] += step(random);
        cell.status = TrackCell::kContinue;
      }
      if (alive[slot]) {
        cell.x = static_cast<float>(x[slot]) / 32.0f;
        cell.y = static_cast<float>(y[slot]) / 32.0f;
        cell.fourth = roll;
      }
    }
  }
  return table;
}

bool WriteGridTrk(const std::filesystem::path& path, std::int32_t frames, std::int32_t points, std::uint32_t seed) {
  return write_trk(path, MakeGridTrackTable(frames, points, seed));
}

}  // namespace vistrel::support
