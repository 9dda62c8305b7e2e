/*
 * Pins down how a numeric camera model id decides which of focal, cx, cy and aspect are a camera's
 * own unknowns, which come from a shared block and which stay fixed. The counts are checked first,
 * then packing and unpacking of the shared block, then the step that fills a camera from its own
 * block and the shared record. The cases are tied together: for ids with a packing order, the
 * number of values packed or read must match the counts. A last case maps intrinsic modes to ids.
 */
#include "solvix/math/camera_model.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <cstdint>
#include <vector>

namespace solvix {
namespace {

TEST(CameraModel, CountsOfEveryId) {
  // {own, shared} for ids 0 to 45.
  const std::array<std::array<std::size_t, 2>, 46> expected = {{
      {4, 0}, {3, 0}, {2, 2}, {1, 2}, {0, 4}, {0, 3}, {2, 0}, {1, 0}, {0, 2}, {0, 1},  // 0-9
      {6, 0}, {5, 0}, {4, 2}, {3, 2}, {0, 5}, {0, 4}, {0, 6}, {0, 5}, {0, 7}, {0, 6},  // 10-19
      {4, 0}, {3, 0}, {0, 5}, {0, 4}, {0, 4}, {0, 3}, {0, 3}, {0, 2}, {2, 2}, {1, 2},  // 20-29
      {4, 2}, {3, 2}, {0, 9}, {0, 8},                                                  // 30-33
      {2, 0}, {0, 2}, {4, 0}, {0, 4}, {1, 1}, {0, 0},                                  // 34-39
      {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},                                  // 40-45
  }};
  for (std::uint32_t id = 0; id < expected.size(); ++id) {
    EXPECT_EQ(camera_model_unknown_count(id), expected[id][0]) << "id " << id;
    EXPECT_EQ(camera_model_parameter_count(id), expected[id][1]) << "id " << id;
  }
  // The largest 32-bit id lies far beyond the table and must give zero for both counts, like ids
  // 39 to 45.
  EXPECT_EQ(camera_model_unknown_count(0xffffffffu), 0u);
  EXPECT_EQ(camera_model_parameter_count(0xffffffffu), 0u);
}

// Ids with a packing order: 1, 3, 5, 7, 9 and 34 to 39.
bool handled(std::uint32_t id) { return (id <= 9 && id % 2 == 1) || (id >= 34 && id <= 39); }

struct shared_case {
  std::uint32_t id;
  std::vector<double> block;  // shared block of {focal 1000, cx 960, cy 540, aspect 1.1}
};

TEST(CameraModel, PackAndUnpackTheSharedBlock) {
  const camera_intrinsics k{1000, 960, 540, 1.1};
  for (const shared_case& c :
       {shared_case{1, {}}, shared_case{3, {960, 540}}, shared_case{5, {1000, 960, 540}},
        shared_case{7, {}}, shared_case{9, {1000}}, shared_case{34, {}},
        shared_case{35, {1000, 1.1}}, shared_case{36, {}}, shared_case{37, {1000, 960, 540, 1.1}},
        shared_case{38, {1.1}}, shared_case{39, {}}, shared_case{0, {}}, shared_case{32, {}},
        shared_case{40, {}}}) {
    std::array<double, 6> buffer;
    // The longest block has four values, so a buffer of six leaves room for a marker behind it; -7
    // occurs in no block and shows a write past the end.
    buffer.fill(-7);
    double* end = pack_intrinsics(k, c.id, buffer.data());
    ASSERT_EQ(end - buffer.data(), static_cast<std::ptrdiff_t>(c.block.size())) << "id " << c.id;
    EXPECT_EQ(std::vector<double>(buffer.data(), end), c.block) << "id " << c.id;
    EXPECT_EQ(buffer[c.block.size()], -7) << "id " << c.id;
    // Ids 0, 32 and 40 pack nothing here, though 0 has four own values and 32 has nine shared
    // ones, so the count is compared just for ids with a packing order.
    if (handled(c.id)) {
      EXPECT_EQ(c.block.size(), camera_model_parameter_count(c.id)) << "id " << c.id;
    }

    // Unpacking into another record sets exactly the packed fields.
    camera_intrinsics other{1, 2, 3, 4};
    EXPECT_EQ(unpack_intrinsics(buffer.data(), c.id, other), end) << "id " << c.id;
    std::array<double, 6> again;
    // Packing the changed record again must give the same block; fields that were not set do not
    // matter, because they are not packed for this id.
    pack_intrinsics(other, c.id, again.data());
    EXPECT_EQ(std::vector<double>(again.data(), again.data() + c.block.size()), c.block);
    const auto changed = [&](double now, double before, double truth) {
      return now == truth && now != before;
    };
    // The start values 1 to 4 differ from the packed ones, so a field that was set correctly adds
    // one. Id 3 sets cx and cy and gives 2.
    const std::size_t fields_set = changed(other.focal, 1, 1000) + changed(other.cx, 2, 960) +
                                   changed(other.cy, 3, 540) + changed(other.aspect, 4, 1.1);
    EXPECT_EQ(fields_set, c.block.size()) << "id " << c.id;
  }
}

struct or_fixed_case {
  std::uint32_t id;
  std::size_t read;           // values taken from the block
  camera_intrinsics expected; // block {10, 20, 30, 40}, shared {1000, 960, 540, 1.1}, camera {1, 2, 3, 4}
};

TEST(CameraModel, UnpackIntrinsicsOrFixed) {
  const camera_intrinsics shared{1000, 960, 540, 1.1};
  const double block[4] = {10, 20, 30, 40};
  // Three sources meet in one camera, told apart by their numbers. Id 3 reads one value from the
  // block: focal becomes 10, cx and cy become 960 and 540 from the shared record, and aspect stays
  // at the camera's 4.
  for (const or_fixed_case& c : {
           or_fixed_case{1, 3, {10, 20, 30, 4}},
           or_fixed_case{3, 1, {10, 960, 540, 4}},
           or_fixed_case{5, 0, {1000, 960, 540, 4}},
           or_fixed_case{7, 1, {10, 2, 3, 4}},
           or_fixed_case{9, 0, {1000, 2, 3, 4}},
           or_fixed_case{34, 2, {10, 2, 3, 20}},
           or_fixed_case{35, 0, {1000, 2, 3, 1.1}},
           or_fixed_case{36, 4, {10, 20, 30, 40}},
           or_fixed_case{37, 0, {1000, 960, 540, 1.1}},
           or_fixed_case{38, 1, {10, 2, 3, 1.1}},
           or_fixed_case{39, 0, {1, 2, 3, 4}},
           or_fixed_case{0, 0, {1, 2, 3, 4}},
           or_fixed_case{33, 0, {1, 2, 3, 4}},
           or_fixed_case{40, 0, {1, 2, 3, 4}},
       }) {
    camera_intrinsics camera{1, 2, 3, 4};
    EXPECT_EQ(unpack_intrinsics_or_fixed(shared, block, c.id, camera), block + c.read)
        << "id " << c.id;
    EXPECT_EQ(camera.focal, c.expected.focal) << "id " << c.id;
    EXPECT_EQ(camera.cx, c.expected.cx) << "id " << c.id;
    EXPECT_EQ(camera.cy, c.expected.cy) << "id " << c.id;
    EXPECT_EQ(camera.aspect, c.expected.aspect) << "id " << c.id;
    if (handled(c.id)) {
      EXPECT_EQ(c.read, camera_model_unknown_count(c.id)) << "id " << c.id;
    }
  }
}

// The solves' one mapping from intrinsic mode to camera model: the number
// each id must have (39, 9, 7), and a runtime error carrying the caller's
// text for any other mode.
TEST(CameraModel, IntrinsicModeMapping) {
  struct Row {
    std::uint32_t mode;
    std::uint32_t id;
    std::size_t own, shared;
  };
  for (const Row& r : {Row{0, 39, 0, 0}, Row{1, 9, 0, 1}, Row{2, 7, 1, 0}}) {
    const camera_model_id id = camera_model_of(r.mode, "unused");
    EXPECT_EQ(static_cast<std::uint32_t>(id), r.id) << "mode " << r.mode;
    EXPECT_EQ(camera_model_unknown_count(id), r.own) << "mode " << r.mode;
    EXPECT_EQ(camera_model_parameter_count(id), r.shared) << "mode " << r.mode;
  }
  EXPECT_EQ(intrinsic_focal_known, 0u);
  EXPECT_EQ(intrinsic_shared_focal, 1u);
  EXPECT_EQ(intrinsic_focal_per_frame, 2u);
  // Mode 7 is among the refused ones although 7 is a valid camera model id: modes and ids are
  // separate numberings.
  for (const std::uint32_t mode : {3u, 7u, 0xffffffffu}) {
    try {
      camera_model_of(mode, "f(): unknown intrinsic_mode");
      ADD_FAILURE() << "mode " << mode << " was mapped";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "f(): unknown intrinsic_mode");
    }
  }
}

}  // namespace
}  // namespace solvix
