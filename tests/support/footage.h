#pragma once
// Synthetic footage of known truth: flat textured patches in the scene of a
// synthetic shot, filmed by its true cameras. Each patch is a grid of cells
// of random grey, each cell a block of texels of random grain about it, so
// a tracking window anywhere on a patch sees texture at every scale. The
// true projections of the grid's corners give each patch's homography in
// every frame, and so the truth of any point on it. Frames are grey, like
// the luminance a tracker works on.

#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "tests/support/scene.h"
#include "tests/support/track_cell.h"

namespace vistrel::support {

struct FootageRecipe {
  SceneRecipe scene;               // kind, focal model, frames, image size and seed
  int candidate_patches = 900;   // patches tried; those that would overlap are dropped
  int cells = 4;                 // cells along each side of a patch
  int texels_per_cell = 8;       // texture resolution of a cell
  int grain = 48;                // texels vary this many grey levels about their cell's
  double cell_pixels = 36.0;     // a cell's size in pixels where the patch faces the camera
  double gap_pixels = 20.0;      // least gap between the outlines of two patches, pixels
  double tilt_degrees = 25.0;    // largest tilt of a patch away from facing the camera
  int background = 128;          // grey level behind the patches
  int noise_amplitude = 3;       // grey levels; per-pixel noise of a triangular spread

  // Empty when the footage can be made, else what is wrong.
  std::string validate() const;
};

// A flat patch: its texture coordinates (s, t) in cell units, 0..cells,
// sit at origin + s u + t v. Cell (i, j) covers s in [i, i+1), t in [j, j+1).
// The texture holds cells x texels_per_cell texels a side, row t major.
struct Patch {
  Eigen::Vector3d origin = Eigen::Vector3d::Zero();
  Eigen::Vector3d u = Eigen::Vector3d::UnitX();  // world vector of one cell along s
  Eigen::Vector3d v = Eigen::Vector3d::UnitY();  // and along t
  int cells = 0;
  int texels_per_cell = 1;
  std::vector<std::uint8_t> greys;

  int texels() const { return cells * texels_per_cell; }

  Eigen::Vector3d point(double s, double t) const { return origin + s * u + t * v; }
  Eigen::Vector3d centre() const { return point(0.5 * cells, 0.5 * cells); }
};

struct Footage {
  FootageRecipe recipe;
  Shot shot;                   // the cameras (its track table is not used)
  std::vector<Patch> patches;  // in the order corner slots are numbered

  int frames() const { return recipe.scene.frames; }
  int width() const { return recipe.scene.width; }
  int height() const { return recipe.scene.height; }
  // Grid vertices of every patch, (cells + 1)^2 each, patch by patch, row t major.
  std::vector<Eigen::Vector3d> corners() const;
  // The patch a corner slot of corner_table() belongs to.
  int patch_of_corner(int corner) const;
  // Where each corner shows in each frame, as a track table of one slot per
  // corner: a visible corner (in front, inside the image and not hidden by a
  // nearer patch) starts (status 1) or continues (0) a track, a hidden one
  // is empty (-1). Every cell holds the corner's projection (NaN behind the
  // camera) and, in its fourth field, the patch index.
  TrackTable corner_table() const;
};

// Places patches over what the shot sees: at the scene's points (unit rays
// of a tripod shot are put at a fixed distance, the planar scene's patches
// lie in its ground plane), turned towards the camera that sees them best
// with a random tilt and twist, sized so a cell covers about cell_pixels.
// A candidate whose outline would come nearer than gap_pixels to an
// accepted patch's in any frame is dropped, so patches never hide each
// other and a tracking window about one patch's corner sees no other patch.
// Throws std::invalid_argument when the recipe is not valid.
Footage make_footage(const FootageRecipe& recipe);

}  // namespace vistrel::support
