// The one stable merge of two track-sorted record ranges into a pair of
// parallel output vectors (tracks and values), shared by the 2D and 3D
// point sets.
#pragma once

#include <cstdint>
#include <utility>

namespace solvix {

// value_of(record) gives what goes to `values`. A record of the second range
// goes first only when its track is strictly smaller, so equal tracks keep
// the first range's record first.
template <class Record, class Value, class ValueOf>
std::pair<std::uint64_t*, Value*> merge_by_track(const Record* first1, const Record* last1,
                                                 const Record* first2, const Record* last2,
                                                 std::uint64_t* tracks, Value* values,
                                                 ValueOf value_of) {
  auto put = [&](const Record& r) {
    *tracks++ = r.track;
    *values++ = value_of(r);
  };
  while (first1 != last1 && first2 != last2) {
    if (first2->track < first1->track)
      put(*first2++);
    else
      put(*first1++);
  }
  for (; first1 != last1; ++first1) put(*first1);
  for (; first2 != last2; ++first2) put(*first2);
  return {tracks, values};
}

}  // namespace solvix
