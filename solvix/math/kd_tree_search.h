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
    // Each pair is (where it fires, where to go then). A pair set when the
    // second child is visited first fires at that child's end and leads to
    // the first child; it is then replaced by one that fires at the first
    // child's end and leads past the second child.
    std::size_t pairs = 0;
    std::uint64_t pos = first;
    for (;;) {
      while (pairs > 0 && pos == stack[2 * pairs - 2]) {
        const std::uint64_t fires_at = stack[2 * pairs - 2];
        const std::uint64_t next = stack[2 * pairs - 1];
        pos = next;
        if (next < fires_at) {
          stack[2 * pairs - 2] = next + length(nodes[next]);
          stack[2 * pairs - 1] = fires_at;
        } else {
          --pairs;
        }
      }
      if (pos >= last) break;
      const node& nd = nodes[pos];
      switch (nd.kind) {
        case kd_box_node: {
          const T d = box_distance2(q, nd);
          if (!(results.back().distance2 > d)) {
            pos += nd.count_or_index;
          } else if (nd.axis < 0 || q[static_cast<std::size_t>(nd.axis)] < nd.value) {
            ++pos;
          } else {
            if (2 * pairs + 2 > stack.size()) throw std::length_error("kd_tree_search: stack buffer too small");
            const std::uint64_t first_child = pos + 1;
            stack[2 * pairs] = pos + nd.count_or_index;
            stack[2 * pairs + 1] = first_child;
            ++pairs;
            pos = first_child + length(nodes[first_child]);
          }
          break;
        }
        case kd_point_node: {
          const T d = point_distance2(q, nd);
          if (d < results.back().distance2) insert(results, d, nd.count_or_index);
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
    search(q, 0, nodes.size(), stack, results, kd_box_distance2<T, D>, kd_point_distance2<T, D>);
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

  // Before the first entry not nearer than d, unless an entry of the same
  // distance already holds the same point; the last entry drops out.
  static void insert(std::span<result> results, T d, std::uint64_t index) {
    auto at = std::lower_bound(results.begin(), results.end(), d,
                               [](const result& r, T value) { return r.distance2 < value; });
    for (auto same = at; same != results.end() && same->distance2 == d; ++same) {
      if (same->index == index) return;
    }
    std::move_backward(at, results.end() - 1, results.end());
    *at = {d, index};
  }
};

}  // namespace solvix::da
