/*
 * Turns the points of a synthetic scene into textured patches, then works out where the grid
 * corners of those patches fall in every frame. make_footage builds one candidate per scene point,
 * projects it into the shot's cameras and keeps it when it clears the patches kept before it. The
 * order of the kept patches fixes the numbering of corners, which corners(), patch_of_corner() and
 * corner_table() must all follow. One random generator runs through all candidates, so a change in
 * how many numbers a patch draws alters the candidates after it.
 */
#include "tests/support/footage.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include <Eigen/Geometry>

#include "tests/support/footage_geometry.h"
#include "tests/support/random.h"

namespace vistrel::support {
namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
// A tripod's rays carry no depth; its patches stand this far from the centre.
constexpr double kTripodDistance = 10.0;

// Any unit vector at right angles to n.
Eigen::Vector3d perpendicular(const Eigen::Vector3d& n) {
  // The helper axis must not be close to parallel with n, or the cross product shrinks towards
  // zero and cannot be normalised. A unit n with |x| of 0.9 or more has |y| of at most about 0.44,
  // so the y axis serves there.
  const Eigen::Vector3d other = std::abs(n.x()) < 0.9 ? Eigen::Vector3d::UnitX() : Eigen::Vector3d::UnitY();
  return n.cross(other).normalized();
}

// The camera that sees the point nearest the middle of its image.
const PinholeCamera& best_view(const Shot& shot, const Eigen::Vector3d& X) {
  // The first camera stands in when no camera has the point in front.
  const PinholeCamera* best = &shot.cameras.front();
  double best_offset = INFINITY;
  for (const PinholeCamera& camera : shot.cameras) {
    const Eigen::Vector3d Xc = camera.to_camera(X);
    if (Xc.z() <= 0.0) continue;
    // Distance from the optical axis at unit depth, taken before the focal length is applied, so a
    // zoomed camera is neither favoured nor penalised.
    const double offset = std::hypot(Xc.x() / Xc.z(), Xc.y() / Xc.z());
    if (offset < best_offset) {
      best_offset = offset;
      best = &camera;
    }
  }
  return *best;
}

Patch make_patch(const FootageRecipe& recipe, const Shot& shot, const Eigen::Vector3d& scene_point, Random& rng) {
  const SceneKind kind = recipe.scene.kind;
  const Eigen::Vector3d centre = kind == SceneKind::tripod ? Eigen::Vector3d(kTripodDistance * scene_point) : scene_point;
  const PinholeCamera& camera = best_view(shot, centre);
  const double depth = camera.to_camera(centre).z();
  // A length L at depth z spans f L / z pixels, solved here for L: 36 pixels at depth 10 with f =
  // 1000 give a cell of 0.36 scene units. If no camera has the centre in front, the depth is not
  // positive; at least one corner is then behind that camera too, and make_footage drops the
  // candidate.
  const double cell = recipe.cell_pixels * depth / camera.f;
  const double twist = rng.uniform(0.0, 2.0 * std::numbers::pi);
  Eigen::Vector3d normal;
  if (kind == SceneKind::planar) {
    normal = -Eigen::Vector3d::UnitY();  // the ground, seen from above (y grows downwards)
  } else {
    const Eigen::Vector3d facing = (camera.C - centre).normalized();
    const Eigen::Vector3d axis = perpendicular(facing);
    const double tilt = rng.uniform(0.0, recipe.tilt_degrees * kDegree);
    const double around = rng.uniform(0.0, 2.0 * std::numbers::pi);
    // Turning the axis about the facing direction keeps the two at right angles, so rotating by
    // `tilt` leans the normal by exactly that angle, and `around` only picks the direction of the
    // lean.
    normal = axis_angle(axis_angle(facing, around) * axis, tilt) * facing;
  }
  const Eigen::Matrix3d turn = axis_angle(normal, twist);
  Patch patch;
  patch.cells = recipe.cells;
  patch.u = cell * (turn * perpendicular(normal));
  // The cross product of two perpendicular unit vectors has length one, so v is as long as u and
  // cells are square, with u x v pointing along the normal.
  patch.v = cell * normal.cross(patch.u.normalized());
  // The origin is the grid's vertex (0, 0), so half the grid is taken off to put the candidate
  // point in the middle.
  patch.origin = centre - 0.5 * recipe.cells * (patch.u + patch.v);
  patch.texels_per_cell = recipe.texels_per_cell;
  const int side = patch.texels();
  std::vector<int> cell_levels(static_cast<std::size_t>(recipe.cells * recipe.cells));
  // The margins leave room for the grain: with grain 48 the levels lie in 64..192 and the texels
  // in 16..240, so the cast to eight bits cannot wrap. A grain above 112 would turn the range
  // inside out; validate() stops at 100.
  for (int& level : cell_levels) level = rng.between(16 + recipe.grain, 240 - recipe.grain);
  patch.greys.resize(static_cast<std::size_t>(side * side));
  for (int t = 0; t < side; ++t)
    for (int s = 0; s < side; ++s) {
      // Integer division finds the cell of a texel. With 8 texels per cell and 4 cells a side, t =
      // 10 and s = 25 fall in row 1, column 3, which is level 7.
      const int grey = cell_levels[static_cast<std::size_t>((t / recipe.texels_per_cell) * recipe.cells + s / recipe.texels_per_cell)];
      patch.greys[static_cast<std::size_t>(t * side + s)] = static_cast<std::uint8_t>(grey + rng.between(-recipe.grain, recipe.grain));
    }
  return patch;
}

}  // namespace

std::string FootageRecipe::validate() const {
  if (std::string why = scene.validate(); !why.empty()) return why;
  if (candidate_patches < 1) return "candidate_patches must be at least 1";
  if (cells < 1 || texels_per_cell < 1) return "cells and texels_per_cell must be at least 1";
  if (grain < 0 || grain > 100) return "grain must lie in 0..100";
  // These comparisons are written as negations so that a NaN is refused as well.
  if (!(cell_pixels >= 2.0) || !(gap_pixels >= 0.0)) return "cell_pixels must be at least 2 and gap_pixels not negative";
  if (!(tilt_degrees >= 0.0 && tilt_degrees < 80.0)) return "tilt_degrees must lie in [0, 80)";
  if (background < 0 || background > 255) return "background must be a grey level 0..255";
  if (noise_amplitude < 0 || noise_amplitude > 64) return "noise_amplitude must lie in 0..64";
  return {};
}

// Both loops include the far edge, so 4 cells a side give 25 vertices. Vertex s = 3, t = 1 of
// patch 2 gets slot 2 * 25 + 1 * 5 + 3 = 58.
std::vector<Eigen::Vector3d> Footage::corners() const {
  std::vector<Eigen::Vector3d> out;
  for (const Patch& patch : patches)
    for (int t = 0; t <= patch.cells; ++t)
      for (int s = 0; s <= patch.cells; ++s) out.push_back(patch.point(s, t));
  return out;
}

// Takes off each patch's vertex count until the rest fits: slot 58 with 25 vertices a patch
// becomes 33, then 8, which is patch 2. A slot past the last patch gives -1.
int Footage::patch_of_corner(int corner) const {
  for (std::size_t p = 0; p < patches.size(); ++p) {
    const int n = (patches[p].cells + 1) * (patches[p].cells + 1);
    if (corner < n) return static_cast<int>(p);
    corner -= n;
  }
  return -1;
}

TrackTable Footage::corner_table() const {
  const std::vector<Eigen::Vector3d> points = corners();
  std::vector<int> owner(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) owner[i] = patch_of_corner(static_cast<int>(i));
  TrackTable table;
  table.end_frame = frames();
  table.points = static_cast<std::int32_t>(points.size());
  table.cells.resize(static_cast<std::size_t>(frames()) * points.size());
  // Filled for all cells before the frame loop, because that loop leaves early for unseen corners
  // and they need their patch index too. With no points there are no cells, so the remainder never
  // divides by zero.
  for (std::size_t i = 0; i < table.cells.size(); ++i) table.cells[i].fourth = owner[i % points.size()];
  for (int frame = 0; frame < frames(); ++frame) {
    const PinholeCamera& camera = shot.cameras[static_cast<std::size_t>(frame)];
    const std::vector<PatchView> views = view_patches(patches, camera, width(), height());
    for (std::size_t i = 0; i < points.size(); ++i) {
      TrackCell& cell = table.cells[static_cast<std::size_t>(frame) * points.size() + i];
      const Eigen::Vector3d Xc = camera.to_camera(points[i]);
      if (Xc.z() <= 0.0) {
        cell.x = cell.y = NAN;
        continue;
      }
      const Eigen::Vector2d px = camera.pixel_of_camera_point(Xc);
      // The position is stored before the visibility tests, so a corner outside the image or
      // covered by a patch still carries its projection. Its status stays as constructed, which
      // relies on TrackCell starting out empty.
      cell.x = static_cast<float>(px.x());
      cell.y = static_cast<float>(px.y());
      if (!(px.x() >= 0.0 && px.y() >= 0.0 && px.x() < width() && px.y() < height())) continue;
      if (hidden_by_nearer_patch(views, owner[i], px)) continue;
      // Looks at the same slot one frame earlier, so frames must be filled in ascending order. A
      // corner seen in frames 0, 1 and 3 starts, continues, is empty, then starts again.
      const bool continues = frame > 0 && table.cells[(static_cast<std::size_t>(frame) - 1) * points.size() + i].status !=
                                              TrackCell::kEmpty;
      cell.status = continues ? TrackCell::kContinue : TrackCell::kStart;
    }
  }
  return table;
}

Footage make_footage(const FootageRecipe& recipe) {
  if (const std::string why = recipe.validate(); !why.empty()) throw std::invalid_argument("make_footage: " + why);
  // Works on a copy, so footage.recipe keeps the scene settings the caller gave.
  SceneRecipe scene = recipe.scene;
  scene.points = recipe.candidate_patches;
  scene.slots = 0;  // the shot's own synthetic tracks are not wanted
  Footage footage;
  footage.recipe = recipe;
  footage.shot = make_shot(scene);
  Random rng(recipe.scene.seed ^ 0x9e3779b97f4a7c15ull);
  std::vector<std::vector<Outline>> accepted;  // per accepted patch, per frame
  for (const Eigen::Vector3d& point : footage.shot.points) {
    Patch patch = make_patch(recipe, footage.shot, point, rng);
    std::vector<Outline> outlines;
    bool keep = true;
    for (const PinholeCamera& camera : footage.shot.cameras) {
      const auto outline = project_outline(patch, camera);
      if (!outline) {
        keep = false;  // some corner passes behind a camera
        break;
      }
      outlines.push_back(*outline);
    }
    // Candidates are taken greedily and compared only with accepted patches: if B overlaps both A
    // and C, A is kept, B dropped, and C can still be kept. Index f means the same camera in both
    // outline lists, since a kept candidate has one outline for every camera.
    for (std::size_t a = 0; keep && a < accepted.size(); ++a)
      for (std::size_t f = 0; keep && f < outlines.size(); ++f)
        keep = !outlines_meet(outlines[f], accepted[a][f], recipe.gap_pixels, footage.width(), footage.height());
    if (!keep) continue;
    accepted.push_back(std::move(outlines));
    footage.patches.push_back(std::move(patch));
  }
  return footage;
}

}  // namespace vistrel::support
