/*
 * Looks up cameras by frame and merges track-sorted records into parallel vectors. The lookups
 * rest on the ordered camera map, the merges on inputs that already ascend by track; neither sorts
 * anything. Both merges are stable, so entries with equal tracks keep a fixed order.
 */
#include "solvix/math/nview_reconstruction.h"

#include <algorithm>
#include <iterator>

#include "solvix/math/merge_by_track.h"

namespace solvix {

nview_camera::nview_camera(std::uint32_t kind_, const camera_intrinsics& k, const double* block)
    : kind(kind_), focal(k.focal), cx(k.cx), cy(k.cy), aspect(k.aspect) {
  std::copy(block, block + 9, rotation.begin());
  std::copy(block + 9, block + 12, translation.begin());
}

camera_map::iterator nview_reconstruction::find_camera(std::size_t frame) {
  const auto it = cameras.lower_bound(frame);
  // lower_bound may stop at a later frame: with cameras at 10 and 20, frame 15 lands on 20, and
  // the key check turns that into end().
  return it != cameras.end() && it->first == frame ? it : cameras.end();
}

camera_map::const_iterator nview_reconstruction::find_camera(std::size_t frame) const {
  const auto it = cameras.lower_bound(frame);
  return it != cameras.end() && it->first == frame ? it : cameras.end();
}

std::pair<std::size_t, std::size_t> nview_reconstruction::camera_frame_range() const {
  return {cameras.begin()->first, cameras.rbegin()->first};
}

std::pair<std::size_t, std::size_t> nview_reconstruction::bracketing_camera_frames(
    std::size_t f) const {
  const auto [first, last] = camera_frame_range();
  if (f <= first) return {first, first};
  if (f > last) return {last, last};
  // The two returns above leave first < f <= last, so lower_bound finds a camera and it has a
  // predecessor. With cameras at 10, 20 and 30, f = 15 and f = 20 both give {10, 20}, while f = 35
  // gives {30, 30}.
  const auto at_or_after = cameras.lower_bound(f);
  return {std::prev(at_or_after)->first, at_or_after->first};
}

void nview_reconstruction::add_removed_2d_points(const removal_record* first,
                                                 const removal_record* last) {
  const std::size_t old_size = removed2d_tracks.size();
  // The merge writes into the same vectors it reads from, so the old entries are copied out first.
  std::vector<removal_record> old(old_size);
  for (std::size_t i = 0; i < old_size; ++i) old[i] = {removed2d_tracks[i], removed2d_reasons[i]};

  const std::size_t total = old_size + static_cast<std::size_t>(last - first);
  removed2d_tracks.resize(total);
  removed2d_reasons.resize(total);
  std::size_t out = 0;
  auto put = [&](const removal_record& r) {
    removed2d_tracks[out] = r.track;
    removed2d_reasons[out] = r.reason;
    ++out;
  };
  auto o = old.cbegin();
  while (o != old.cend() && first != last) {
    // Old tracks 3, 7 merged with new tracks 3, 5 give old 3, new 3, 5, 7.
    if (first->track >= o->track)
      put(*o++);
    else
      put(*first++);
  }
  for (; o != old.cend(); ++o) put(*o);
  for (; first != last; ++first) put(*first);
}

// Both output arrays need room for the two ranges together.
std::pair<std::uint64_t*, std::pair<double, double>*> merge_keyed_pairs(
    const point2_record* first1, const point2_record* last1, const point2_record* first2,
    const point2_record* last2, std::uint64_t* keys, std::pair<double, double>* values) {
  return merge_by_track(first1, last1, first2, last2, keys, values, [](const point2_record& r) {
    return std::pair<double, double>{r.value0, r.value1};
  });
}

}  // namespace solvix
