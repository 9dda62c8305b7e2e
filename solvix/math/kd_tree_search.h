// A k-d tree answering one query: the points nearest to a query point, at
// most as many as the caller's result buffer holds, all strictly closer than
// a radius, in ascending order of distance.
//
// The tree is a flat array of nodes in depth-first (preorder) order, so every
// subtree is one contiguous run and a search skips a subtree by adding its
// length. A subtree over n points takes exactly 2n - 1 entries whatever its
// shape: a split node's first child starts right after it and its second
// child 2m entries after it, m being the first child's point count. Leaves
// are buckets of up to ten points under one box: the box node, the point
// nodes in order and, from three points on, a skip node over the entries
// left empty. Building recurses; the search does not, and allocates nothing:
// its stack and results live in buffers the caller provides.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

namespace solvix::da {

enum kd_node_kind : std::uint32_t {
  kd_box_node = 0,
  kd_point_node = 1,
  kd_skip_node = 2,
};

template <class T, std::size_t D>
struct kd_node {
  std::uint32_t kind = kd_box_node;
  // Box node: the entries its subtree takes, itself included. Point node:
  // the point's index in the caller's vector. Skip node: the entries to step
  // over, itself included.
  std::uint64_t count_or_index = 0;
  // Box node: minimum and maximum on each axis in turn (x min, x max, y min,
  // y max). Point node: the coordinates first, the rest unused.
  std::array<T, 2 * D> box{};
  std::int32_t axis = 0;  // the split axis; -1 for a bucket that does not split
  T value = 0;            // the split value; 0 without a split
};

// An entry of the build: a point's index and its coordinate on the axis
// being split.
template <class T>
struct kd_index_entry {
  std::uint64_t index = 0;
  T key = 0;
};

template <class T>
struct kd_search_result {
  T distance2 = 0;  // squared distance
  std::uint64_t index = 0;
};

template <class T, std::size_t D>
using kd_query = std::array<T, D>;

// Squared distance from the query to a box node's box; 0 inside it.
template <class T, std::size_t D>
T kd_box_distance2(const kd_query<T, D>& q, const kd_node<T, D>& node) {
  T sum = 0;
  for (std::size_t a = 0; a < D; ++a) {
    const T lo = node.box[2 * a];
    const T hi = node.box[2 * a + 1];
    if (q[a] < lo) {
      sum += (lo - q[a]) * (lo - q[a]);
    } else if (q[a] > hi) {
      sum += (q[a] - hi) * (q[a] - hi);
    }
  }
  return sum;
}

// Squared distance from the query to a point node's point.
template <class T, std::size_t D>
T kd_point_distance2(const kd_query<T, D>& q, const kd_node<T, D>& node) {
  T sum = 0;
  for (std::size_t a = 0; a < D; ++a) sum += (q[a] - node.box[a]) * (q[a] - node.box[a]);
  return sum;
}

// Coordinate `axis` of a point record: its x and y fields in two dimensions,
// else its subscript.
template <std::size_t D, class Record>
auto kd_coordinate(const Record& record, std::size_t axis) {
  if constexpr (D == 2 && requires { record.x; record.y; }) {
    return axis == 0 ? record.x : record.y;
  } else {
    return record[axis];
  }
}

// The caller's result buffer while a search (or any scan that wants the
// search's answer) offers it points. The rule: a point is offered only when
// nearer than the last entry; it goes before the first entry not nearer
// than it, unless an entry of the same distance holds the same point
// already, and when the buffer is full the last entry drops out. So the
// buffer ends sorted nearest first, a point offered later before an earlier
// one of the same distance, and the (bound, 0) entries no point reached stay
// as they were.
//
// The rule is applied point by point, except while the buffer started with
// every entry the caller's (bound, 0) and still has room: then its last
// entry, and with it the distance to beat, cannot change, so the points are
// kept in the order offered and placed once, by rank, when the buffer fills
// or the scan ends. Counting ranks takes loops the compiler vectorises,
// where placing each point as it comes costs a mispredicted branch a point.
// Both leave the same buffer when, as in a search or a scan, no point is
// offered twice while it has room.
template <class T>
class kd_result_buffer {
 public:
  using result = kd_search_result<T>;

  explicit kd_result_buffer(std::span<result> results) : results_(results) {
    // Only the entries in use move: all but the run at the end that repeats
    // the last entry, which moving them down would leave the same.
    filled_ = results.size();
    while (filled_ > 0 && results[filled_ - 1].distance2 == results.back().distance2 &&
           results[filled_ - 1].index == results.back().index) {
      --filled_;
    }
    deferred_ = filled_ == 0 && results.size() <= kMaxDeferred;
    bound_ = results.empty() ? T(0) : results.back().distance2;
  }
  ~kd_result_buffer() { finish(); }
  kd_result_buffer(const kd_result_buffer&) = delete;
  kd_result_buffer& operator=(const kd_result_buffer&) = delete;

  // The distance a point must beat to be offered.
  T worst() const { return results_.back().distance2; }

  // `d` must be below worst().
  void offer(T d, std::uint64_t index) {
    if (deferred_) {
      results_[filled_++] = {d, index};
      if (filled_ == results_.size()) finish();
      return;
    }
    insert(d, index);
  }

  // Offers `count` points in order, the point `index_of(i)` at `d[i]`, each
  // only when nearer than the last entry at its turn. While the buffer keeps
  // points in offer order and this group cannot fill it, the distance to
  // beat is the bound throughout: every point is written at the next free
  // entry and kept by stepping past it, without a branch per point, and the
  // entry written past the kept ones gets the bound entry back.
  template <class IndexOf>
  void offer_each(const T* d, std::size_t count, IndexOf index_of) {
    if (deferred_ && filled_ + count < results_.size()) {
      const result bound = results_.back();
      std::size_t at = filled_;
      for (std::size_t i = 0; i < count; ++i) {
        results_[at] = {d[i], index_of(i)};
        at += d[i] < bound.distance2 ? 1 : 0;
      }
      results_[at] = bound;
      filled_ = at;
      return;
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (d[i] < worst()) offer(d[i], index_of(i));
    }
  }

  // Places the points kept in offer order; the buffer is final afterwards.
  // A point's place is the number of points nearer than it, plus the number
  // as near offered after it: equal distances count the same nearer points,
  // so walking back from the last point offered and counting each count as
  // it comes gives the later points of a distance the earlier places. The
  // nearer points are counted over the whole run padded to a multiple of
  // eight with the bound, which no kept point reaches, so every count is
  // the same loop and the compiler vectorises it.
  void finish() {
    if (!deferred_) return;
    deferred_ = false;
    const std::size_t n = filled_;
    constexpr std::size_t kLanes = 8;
    const std::size_t padded = (n + kLanes - 1) / kLanes * kLanes;
    T d[kMaxDeferred];
    std::uint64_t index[kMaxDeferred];
    for (std::size_t i = 0; i < n; ++i) {
      d[i] = results_[i].distance2;
      index[i] = results_[i].index;
    }
    for (std::size_t i = n; i < padded; ++i) d[i] = bound_;
    std::int32_t nearer[kMaxDeferred];
    std::int32_t as_near_after[kMaxDeferred];
    for (std::size_t i = 0; i < n; ++i) {
      const T di = d[i];
      std::int32_t count = 0;
      for (std::size_t j = 0; j < padded; ++j) count += d[j] < di ? 1 : 0;
      nearer[i] = count;
      as_near_after[i] = 0;
    }
    for (std::size_t i = n; i-- > 0;) {
      const std::int32_t place = nearer[i] + as_near_after[nearer[i]]++;
      results_[static_cast<std::size_t>(place)] = {d[i], index[i]};
    }
  }

 private:
  static constexpr std::size_t kMaxDeferred = 128;

  // One pass from the end, moving each entry as it is passed; the entries of
  // distance d are then the first ones moved past, and holding the same
  // point among them undoes the move.
  void insert(T d, std::uint64_t index) {
    const bool full = filled_ == results_.size();
    const std::size_t end = full ? results_.size() - 1 : filled_;
    const result dropped = results_[end];
    std::size_t at = end;
    for (; at > 0 && !(results_[at - 1].distance2 < d); --at) results_[at] = results_[at - 1];
    for (std::size_t same = at + 1; same <= end && results_[same].distance2 == d; ++same) {
      if (results_[same].index != index) continue;
      for (std::size_t k = at; k < end; ++k) results_[k] = results_[k + 1];
      results_[end] = dropped;
      return;
    }
    results_[at] = {d, index};
    if (!full) ++filled_;
  }

  std::span<result> results_;
  std::size_t filled_ = 0;
  bool deferred_ = false;
  T bound_ = 0;  // the distance every entry held when the buffer was made
};

template <class T, std::size_t D, class Alloc = std::allocator<T>>
class kd_tree_search {
 public:
  using node = kd_node<T, D>;
  using index_entry = kd_index_entry<T>;
  using result = kd_search_result<T>;
  using query = kd_query<T, D>;

  struct split_choice {
    std::uint64_t m = 0;  // points in the first child
    std::int32_t axis = 0;
    T value = 0;
  };

  static constexpr std::uint64_t default_bucket_size = 10;

  // A tree over `points` (records whose coordinates kd_coordinate reads; the
  // tree keeps only the coordinates and each point's position in the span).
  // Allocates the tree object, the node array and, while building, one
  // index array.
  template <class Record>
  static std::shared_ptr<kd_tree_search> build(std::span<const Record> points) {
    auto tree = std::make_shared<kd_tree_search>();
    tree->bucket_size = default_bucket_size;
    const std::uint64_t n = points.size();
    if (n == 0) return tree;
    tree->nodes.assign(2 * n - 1, node{});
    std::vector<index_entry, entry_allocator> entries(n);
    for (std::uint64_t i = 0; i < n; ++i) entries[i].index = i;
    tree->build_subtree(points, entries.data(), n, 0, tree->bucket_size);
    return tree;
  }

  // Fills the 2n - 1 entries of one subtree from node `first` on.
  template <class Record>
  void build_subtree(std::span<const Record> points, index_entry* entries, std::uint64_t n, std::uint64_t first,
                     std::uint64_t bucket) {
    node& head = nodes[first];
    if (n == 1) {
      head.kind = kd_point_node;
      head.count_or_index = entries[0].index;
      for (std::size_t a = 0; a < D; ++a) head.box[a] = kd_coordinate<D>(points[entries[0].index], a);
      return;
    }
    head.kind = kd_box_node;
    head.count_or_index = 2 * n - 1;
    head.box = bounding_box(points, entries, n);
    if (n <= bucket) {
      head.axis = -1;
      head.value = 0;
      for (std::uint64_t i = 0; i < n; ++i) build_subtree(points, entries + i, 1, first + 1 + i, bucket);
      if (n >= 3) {
        node& skip = nodes[first + n + 1];
        skip.kind = kd_skip_node;
        skip.count_or_index = n - 2;
      }
      return;
    }
    const split_choice s = split(points, entries, n, head.box);
    head.axis = s.axis;
    head.value = s.value;
    build_subtree(points, entries, s.m, first + 1, bucket);
    build_subtree(points, entries + s.m, n - s.m, first + 2 * s.m, bucket);
  }

  // The axis of the largest extent (the lower axis on a tie), entries
  // partially ordered about position m = n / 2 by their coordinate on it,
  // and the split value halfway between the keys at m - 1 and m.
  template <class Record>
  static split_choice split(std::span<const Record> points, index_entry* entries, std::uint64_t n,
                            const std::array<T, 2 * D>& box) {
    split_choice s;
    for (std::size_t a = 1; a < D; ++a) {
      if (box[2 * s.axis + 1] - box[2 * s.axis] < box[2 * a + 1] - box[2 * a]) s.axis = static_cast<std::int32_t>(a);
    }
    for (std::uint64_t i = 0; i < n; ++i) {
      entries[i].key = kd_coordinate<D>(points[entries[i].index], static_cast<std::size_t>(s.axis));
    }
    s.m = n / 2;
    std::nth_element(entries, entries + s.m, entries + n,
                     [](const index_entry& l, const index_entry& r) { return l.key < r.key; });
    s.value = (entries[s.m - 1].key + entries[s.m].key) * T(0.5);
    return s;
  }

  // Buffer words a search of a tree over `points` needs: one pair per split
  // node on a path, 2·floor(log2 n) + 2 (2 for no points).
  static std::size_t stack_words(std::uint64_t points) {
    std::size_t levels = 0;
    while (points > 1) {
      points >>= 1;
      ++levels;
    }
    return 2 * levels + 2;
  }

  std::uint64_t point_count() const { return nodes.empty() ? 0 : (nodes.size() + 1) / 2; }

  // Searches the nodes [first, last). The caller fills `results` with
  // (bound, 0) first, bound being the squared radius; afterwards it holds
  // the points strictly closer than the bound, nearest first, the nearest
  // ones when more qualify (the point visited later first among equal
  // distances), and (bound, 0) in the entries left over. Throws
  // std::length_error, before reading any node, when `stack` holds fewer
  // than stack_words(point_count()) words.
  template <class BoxDistance, class PointDistance>
  void search(const query& q, std::uint64_t first, std::uint64_t last, std::span<std::uint64_t> stack,
              std::span<result> results, BoxDistance box_distance2, PointDistance point_distance2) const {
    if (stack.size() < stack_words(point_count())) throw std::length_error("kd_tree_search: stack buffer too small");
    if (results.empty()) return;
    kd_result_buffer<T> buffer(results);
    // Each pair is (where it fires, where to go then). A pair set when the
    // second child is visited first fires at that child's end and leads to
    // the first child; it is then replaced by one that fires at the first
    // child's end and leads past the second child.
    // The top pair's firing place is kept at hand; none fires at the end.
    constexpr std::uint64_t kNever = ~std::uint64_t{0};
    std::size_t pairs = 0;
    std::uint64_t fires = kNever;
    std::uint64_t pos = first;
    for (;;) {
      while (pos == fires) {
        const std::uint64_t next = stack[2 * pairs - 1];
        if (next < fires) {
          stack[2 * pairs - 2] = next + length(nodes[next]);
          stack[2 * pairs - 1] = fires;
        } else {
          --pairs;
        }
        pos = next;
        fires = pairs > 0 ? stack[2 * pairs - 2] : kNever;
      }
      if (pos >= last) break;
      const node& nd = nodes[pos];
      switch (nd.kind) {
        case kd_box_node: {
          const T d = box_distance2(q, nd);
          if (!(buffer.worst() > d)) {
            pos += nd.count_or_index;
          } else if (nd.axis < 0) {
            // A bucket: its points follow it in order, then the skip node.
            search_bucket(q, pos + 1, (nd.count_or_index + 1) / 2, buffer, point_distance2);
            pos += nd.count_or_index;
          } else if (q[static_cast<std::size_t>(nd.axis)] < nd.value) {
            ++pos;
          } else {
            if (2 * pairs + 2 > stack.size()) throw std::length_error("kd_tree_search: stack buffer too small");
            const std::uint64_t first_child = pos + 1;
            fires = stack[2 * pairs] = pos + nd.count_or_index;
            stack[2 * pairs + 1] = first_child;
            ++pairs;
            pos = first_child + length(nodes[first_child]);
          }
          break;
        }
        case kd_point_node: {
          const T d = point_distance2(q, nd);
          if (d < buffer.worst()) buffer.offer(d, nd.count_or_index);
          ++pos;
          break;
        }
        default:
          pos += nd.count_or_index;
          break;
      }
    }
  }

  // The whole tree, with the squared distances above.
  void search(const query& q, std::span<std::uint64_t> stack, std::span<result> results) const {
    search(
        q, 0, nodes.size(), stack, results, [](const query& p, const node& n) { return kd_box_distance2(p, n); },
        [](const query& p, const node& n) { return kd_point_distance2(p, n); });
  }

  std::uint64_t bucket_size = default_bucket_size;
  std::vector<node, typename std::allocator_traits<Alloc>::template rebind_alloc<node>> nodes;

 private:
  using entry_allocator = typename std::allocator_traits<Alloc>::template rebind_alloc<index_entry>;

  static std::uint64_t length(const node& nd) { return nd.kind == kd_point_node ? 1 : nd.count_or_index; }

  template <class Record>
  static std::array<T, 2 * D> bounding_box(std::span<const Record> points, const index_entry* entries,
                                           std::uint64_t n) {
    std::array<T, 2 * D> box{};
    for (std::size_t a = 0; a < D; ++a) box[2 * a] = box[2 * a + 1] = kd_coordinate<D>(points[entries[0].index], a);
    for (std::uint64_t i = 1; i < n; ++i) {
      for (std::size_t a = 0; a < D; ++a) {
        const T c = kd_coordinate<D>(points[entries[i].index], a);
        if (c < box[2 * a]) {
          box[2 * a] = c;
        } else if (c > box[2 * a + 1]) {
          box[2 * a + 1] = c;
        }
      }
    }
    return box;
  }

  // The `n` point nodes from `first` on, in order, as the walk would visit
  // them: the distances of a group first, then the group offered in order.
  template <class PointDistance>
  void search_bucket(const query& q, std::uint64_t first, std::uint64_t n, kd_result_buffer<T>& buffer,
                     PointDistance& point_distance2) const {
    constexpr std::uint64_t kGroup = 16;
    T d[kGroup];
    for (std::uint64_t start = 0; start < n; start += kGroup) {
      const std::uint64_t count = std::min(kGroup, n - start);
      const node* group = nodes.data() + first + start;
      for (std::uint64_t i = 0; i < count; ++i) d[i] = point_distance2(q, group[i]);
      buffer.offer_each(d, count, [group](std::size_t i) { return group[i].count_or_index; });
    }
  }
};

}  // namespace solvix::da
