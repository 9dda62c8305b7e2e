// Host image buffers (worlds) at the three pixel depths, and drawing into
// them with Pennix.
#pragma once

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <type_traits>

#include "lumora/PF_Records.h"
#include "teskui/pennix/Pennix.h"

namespace qel::effect {

class GenericEffect;

// The World Suite's pixel format of each depth.
template <class T>
inline constexpr int32_t kPixelFormatOf = std::is_same_v<T, PF_Pixel8>    ? PF_PixelFormat_ARGB32
                                          : std::is_same_v<T, PF_Pixel16> ? PF_PixelFormat_ARGB64
                                                                          : PF_PixelFormat_ARGB128;

using DrawingCallback = boost::function<void(teskui::pennix::Pennix*)>;

// A host world of pixel type T (PF_Pixel8, PF_Pixel16 or PF_PixelFloat),
// always owned by a shared pointer. A world the effect made is disposed
// through the host's callback when the last owner lets go; a view of a world
// the host lent (input or output) is never disposed.
template <class T>
class WorldX {
 public:
  // A new world from "PF World Suite" 2 (13 and the message when it cannot
  // be acquired; a non-zero result is thrown, and nothing is disposed).
  static boost::shared_ptr<WorldX> Create(PF_InData* in_data, PF_OutData* out_data, int32_t width, int32_t height,
                                          bool clear);
  // Borrows the host's world record; the record must outlive the view.
  static boost::shared_ptr<WorldX> View(const PF_EffectWorld& world);

  // Never throws: the disposal's result is ignored.
  ~WorldX();
  WorldX(const WorldX&) = delete;
  WorldX& operator=(const WorldX&) = delete;

  PF_EffectWorld& World() { return world_; }
  const PF_EffectWorld& World() const { return world_; }
  int32_t Width() const { return world_.width; }
  int32_t Height() const { return world_.height; }
  T* Row(int32_t y) const {
    return reinterpret_cast<T*>(static_cast<uint8_t*>(world_.data) + static_cast<intptr_t>(y) * world_.rowbytes);
  }

  // Runs `callback` over a cleared 8-bit scratch world of the destination's
  // size and composites the result over `destination` (of depth T); deep
  // destinations get a converted copy of the scratch. Host failures are
  // thrown as integers; an empty callback throws boost::bad_function_call.
  static void DrawWithPennix(GenericEffect& effect, DrawingCallback callback, PF_EffectWorld& destination);

 private:
  WorldX() = default;

  PF_Err (*dispose_)(PF_ProgPtr, PF_EffectWorld*) = nullptr;
  PF_EffectWorld world_{};
};

// WorldX<T>::DrawWithPennix with the drawer moved by (-origin x, -origin y)
// of `output`, so callers draw in layer pixels of the (downsampled) frame and
// land where the output image shows them. The surface's state is saved and
// restored around the callback; at origin (0, 0) the pixels are
// DrawWithPennix's.
template <class T>
void DrawWithPennixAtOutputOrigin(GenericEffect& effect, DrawingCallback callback, PF_EffectWorld& output);

extern template class WorldX<PF_Pixel8>;
extern template class WorldX<PF_Pixel16>;
extern template class WorldX<PF_PixelFloat>;

extern template void DrawWithPennixAtOutputOrigin<PF_Pixel8>(GenericEffect&, DrawingCallback, PF_EffectWorld&);
extern template void DrawWithPennixAtOutputOrigin<PF_Pixel16>(GenericEffect&, DrawingCallback, PF_EffectWorld&);
extern template void DrawWithPennixAtOutputOrigin<PF_PixelFloat>(GenericEffect&, DrawingCallback, PF_EffectWorld&);

using World8 = WorldX<PF_Pixel8>;

// Draws with Pennix straight into an 8-bit world: nothing happens without a
// drawing supplier. The callback runs once with the world's Pennix handle.
void DrawWithPennixOnWorld(GenericEffect& effect, const boost::shared_ptr<World8>& world,
                           const DrawingCallback& callback);

}  // namespace qel::effect
