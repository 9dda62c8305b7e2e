/*
 * Projects patches into a camera and decides which of them overlap or cover a pixel.
 * project_outline feeds both the spacing test between two patches and view_patches, which lists
 * the patches of one frame from far to near. hidden_by_nearer_patch reads nearness from positions
 * in that list, so it must be given the list in the order view_patches returns it.
 */
#include "tests/support/footage_geometry.h"

#include <algorithm>
#include <cmath>

namespace vistrel::support {
namespace {

// The outline in texture units, in order round the patch.
std::array<Eigen::Vector2d, 4> texture_outline(const Patch& patch) {
  const double n = patch.cells;
  return {Eigen::Vector2d(0, 0), Eigen::Vector2d(n, 0), Eigen::Vector2d(n, n), Eigen::Vector2d(0, n)};
}

// The projection of a square in front of the camera is convex: inside means
// on the same side of all four edges.
bool inside_convex(const Outline& quad, const Eigen::Vector2d& p) {
  int positive = 0, negative = 0;
  for (int i = 0; i < 4; ++i) {
    const Eigen::Vector2d edge = quad[(i + 1) % 4] - quad[i];
    const Eigen::Vector2d to_p = p - quad[i];
    const double cross = edge.x() * to_p.y() - edge.y() * to_p.x();
    positive += cross > 0.0;
    negative += cross < 0.0;
  }
  // A point on an edge line has a zero cross product and counts for neither side, so the border is
  // inside. Accepting either sign makes the winding of the outline irrelevant.
  return positive == 0 || negative == 0;
}

}  // namespace

bool PixelBox::meets(const PixelBox& other, int width, int height) const {
  // Intersects both boxes with the image. The comparison is strict, so boxes 0..10 and 10..20 do
  // not meet.
  const double ax = std::max({x0, other.x0, 0.0}), bx = std::min({x1, other.x1, double(width)});
  const double ay = std::max({y0, other.y0, 0.0}), by = std::min({y1, other.y1, double(height)});
  return ax < bx && ay < by;
}

PixelBox box_of(const Outline& outline) {
  PixelBox box{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (const Eigen::Vector2d& c : outline) {
    box.x0 = std::min(box.x0, c.x());
    box.y0 = std::min(box.y0, c.y());
    box.x1 = std::max(box.x1, c.x());
    box.y1 = std::max(box.y1, c.y());
  }
  return box;
}

std::optional<Outline> project_outline(const Patch& patch, const PinholeCamera& camera) {
  Outline pixels;
  const auto outline = texture_outline(patch);
  for (int i = 0; i < 4; ++i) {
    const Eigen::Vector3d Xc = camera.to_camera(patch.point(outline[i].x(), outline[i].y()));
    // One corner at or behind this depth rejects the whole patch: the projection divides by depth,
    // and the four pixels bound the patch only when all corners are in front.
    if (Xc.z() <= 1e-3) return std::nullopt;
    pixels[i] = camera.pixel_of_camera_point(Xc);
  }
  return pixels;
}

bool outlines_meet(const Outline& a, const Outline& b, double gap, int width, int height) {
  // Only one box is grown, since `gap` is the whole distance between the two. With a gap of 20, a
  // box ending at x = 100 reaches 120 and meets one starting at 115.
  if (!box_of(a).grown(gap).meets(box_of(b), width, height)) return false;
  for (const Outline* edges : {&a, &b}) {
    for (int i = 0; i < 4; ++i) {
      const Eigen::Vector2d edge = (*edges)[(i + 1) % 4] - (*edges)[i];
      // Two corners on the same pixel give no direction to test.
      if (edge.norm() == 0.0) continue;
      const Eigen::Vector2d normal = Eigen::Vector2d(-edge.y(), edge.x()).normalized();
      double a_lo = INFINITY, a_hi = -INFINITY, b_lo = INFINITY, b_hi = -INFINITY;
      for (int k = 0; k < 4; ++k) {
        const double pa = normal.dot(a[k]), pb = normal.dot(b[k]);
        a_lo = std::min(a_lo, pa), a_hi = std::max(a_hi, pa);
        b_lo = std::min(b_lo, pb), b_hi = std::max(b_hi, pb);
      }
      // At most one difference is positive, and it is the clear space along this normal. Spans
      // 0..50 and 75..120 give max(25, -120) = 25, which is enough for a gap of 20.
      if (std::max(b_lo - a_hi, a_lo - b_hi) >= gap) return false;
    }
  }
  return true;
}

std::vector<PatchView> view_patches(const std::vector<Patch>& patches, const PinholeCamera& camera, int width,
                                    int height) {
  std::vector<PatchView> views;
  const Eigen::Matrix3d KR = camera.K() * camera.R;
  for (std::size_t p = 0; p < patches.size(); ++p) {
    const Patch& patch = patches[p];
    const auto outline = project_outline(patch, camera);
    if (!outline) continue;
    const PixelBox box = box_of(*outline);
    // A box tested against itself tells whether it overlaps the image.
    if (!box.meets(box, width, height)) continue;  // off the image
    PatchView view;
    view.patch = static_cast<int>(p);
    view.depth = camera.to_camera(patch.centre()).z();
    Eigen::Matrix3d basis;
    basis << patch.u, patch.v, patch.origin - camera.C;
    // The scene point is origin + s u + t v, so K R (point - C) equals K R [u, v, origin - C]
    // times (s, t, 1). Dividing by the third component gives the pixel.
    view.texture_to_pixel = KR * basis;
    view.outline = *outline;
    view.box = box;
    views.push_back(view);
  }
  // The stable sort keeps patches of equal depth in index order, so ties too have a defined
  // drawing order.
  std::stable_sort(views.begin(), views.end(), [](const PatchView& a, const PatchView& b) { return a.depth > b.depth; });
  return views;
}

bool hidden_by_nearer_patch(const std::vector<PatchView>& views, int patch, const Eigen::Vector2d& pixel) {
  auto later = std::find_if(views.begin(), views.end(), [&](const PatchView& v) { return v.patch == patch; });
  // The search starts after the patch's own entry. Its own outline must be left out, because a
  // corner on the border would count as covered by it.
  later = later == views.end() ? views.begin() : later + 1;
  for (; later != views.end(); ++later) {
    const PixelBox& b = later->box;
    if (pixel.x() < b.x0 || pixel.x() > b.x1 || pixel.y() < b.y0 || pixel.y() > b.y1) continue;
    if (inside_convex(later->outline, pixel)) return true;
  }
  return false;
}

}  // namespace vistrel::support
