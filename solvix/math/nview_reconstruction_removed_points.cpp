#include <utility>

#include "solvix/math/nview_reconstruction.h"

namespace solvix {

// One merge serves both logs: the 3D log takes the 2D log's place for the
// call and goes back whatever happens.
void nview_reconstruction::add_removed_points(const removal_record* first,
                                              const removal_record* last) {
  struct swapped {
    nview_reconstruction& r;
    explicit swapped(nview_reconstruction& recon) : r(recon) { exchange(); }
    ~swapped() { exchange(); }
    void exchange() {
      r.removed2d_tracks.swap(r.removed3d_tracks);
      r.removed2d_reasons.swap(r.removed3d_reasons);
    }
  } guard(*this);
  add_removed_2d_points(first, last);
}

}  // namespace solvix
