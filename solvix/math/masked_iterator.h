// Forward iterator over the (x, y) points whose parallel flag is non-zero,
// so a fit sees only the inliers of a RANSAC run without copying them.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace solvix {

class masked_iterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = std::array<double, 2>;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = value_type;

  masked_iterator() = default;

  // Points are pairs of doubles, one per flag; starts at the first flagged one.
  masked_iterator(const double* points, [[maybe_unused]] const double* points_end, const std::uint32_t* flags,
                  const std::uint32_t* flags_end)
      : point_(points), flag_(flags), first_flag_(flags), flags_end_(flags_end) {
    assert(points_end - points >= 2 * (flags_end - flags) && "fewer points than flags");
    skip_unflagged();
  }

  // The end of the same walk.
  masked_iterator end() const {
    masked_iterator e = *this;
    e.point_ += 2 * (flags_end_ - flag_);
    e.flag_ = flags_end_;
    return e;
  }

  value_type operator*() const { return {point_[0], point_[1]}; }

  masked_iterator& operator++() {
    point_ += 2;
    ++flag_;
    skip_unflagged();
    return *this;
  }

  masked_iterator operator++(int) {
    masked_iterator before = *this;
    ++*this;
    return before;
  }

  // Index of the current point in the whole array.
  std::size_t position() const { return static_cast<std::size_t>(flag_ - first_flag_); }

  friend bool operator==(const masked_iterator& a, const masked_iterator& b) {
    return a.flag_ == b.flag_;
  }

 private:
  void skip_unflagged() {
    while (flag_ != flags_end_ && *flag_ == 0) {
      point_ += 2;
      ++flag_;
    }
  }

  const double* point_ = nullptr;
  const std::uint32_t* flag_ = nullptr;
  const std::uint32_t* first_flag_ = nullptr;
  const std::uint32_t* flags_end_ = nullptr;
};

static_assert(std::forward_iterator<masked_iterator>);

}  // namespace solvix
