// Host image buffers (worlds) at the three pixel depths, and drawing into
// them with Pennix.
#pragma once

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <type_traits>

#include "lumora/LF_Records.h"
#include "teskui/pennix/Pennix.h"

namespace qel::effect {

class GenericEffect;

// The World Suite's pixel format of each depth.
template <class T>
inline constexpr int32_t kPixelFormatOf = std::is_same_v<T, LF_Pixel8>    ? LF_PixelFormat_ARGB32
                                          : std::is_same_v<T, LF_Pixel16> ? LF_PixelFormat_ARGB64
                                                                          : LF_PixelFormat_ARGB128;

using DrawingCallback = boost::function<void(teskui::pennix::Pennix*)>;

// A host world of pixel type T (LF_Pixel8, LF_Pixel16 or LF_PixelFloat),
// always owned by a shared pointer. A world the effect made is disposed
// through the host's callback when the last owner lets go; a view of a world
// the host lent (input or output) is never disposed.
template <class T>
class WorldX {
 public:
  // A new world from "LF World Suite" 2 (13 and the message when it cannot
  // be acquired; a non-zero result is thrown, and nothing is disposed).
  static boost::shared_ptr<WorldX> Create(LF_InData* in_data, LF_OutData* out_data, int32_t width, int32_t height,
                                          bool clear);
  // Borrows the host's world record; the record must outlive the view.
  static boost::shared_ptr<WorldX> View(const LF_World& world);

  // Never throws: the disposal's result is ignored.
  ~WorldX();
  WorldX(const WorldX&) = delete;
  WorldX& operator=(const WorldX&) = delete;

  LF_World& World() { return world_; }
  const LF_World& World() const { return world_; }
  int32_t Width() const { return world_.width; }
  int32_t Height() const { return world_.height; }
  T* Row(int32_t y) const {
    return reinterpret_cast<T*>(static_cast<uint8_t*>(world_.data) + static_cast<intptr_t>(y) * world_.rowbytes);
  }

  // Runs `callback` over a cleared 8-bit scratch world of the destination's
  // size and composites the result over `destination` (of depth T); deep
  // destinations get a converted copy of the scratch. Host failures are
  // thrown as integers; an empty callback throws boost::bad_function_call.
  static void DrawWithPennix(GenericEffect& effect, DrawingCallback callback, LF_World& destination);

 private:
  WorldX() = default;

  LF_Err (*dispose_)(LF_EffectRef, LF_World*) = nullptr;
  LF_World world_{};
};

// WorldX<T>::DrawWithPennix with the drawer moved by (-origin x, -origin y)
// of `output`, so callers draw in layer pixels of the (downsampled) frame and
// land where the output image shows them. The surface's state is saved and
// restored around the callback; at origin (0, 0) the pixels are
// DrawWithPennix's.
template <class T>
void DrawWithPennixAtOutputOrigin(GenericEffect& effect, DrawingCallback callback, LF_World& output);

extern template class WorldX<LF_Pixel8>;
extern template class WorldX<LF_Pixel16>;
extern template class WorldX<LF_PixelFloat>;

extern template void DrawWithPennixAtOutputOrigin<LF_Pixel8>(GenericEffect&, DrawingCallback, LF_World&);
extern template void DrawWithPennixAtOutputOrigin<LF_Pixel16>(GenericEffect&, DrawingCallback, LF_World&);
extern template void DrawWithPennixAtOutputOrigin<LF_PixelFloat>(GenericEffect&, DrawingCallback, LF_World&);

using World8 = WorldX<LF_Pixel8>;

// Draws with Pennix straight into an 8-bit world: nothing happens without a
// drawing supplier. The callback runs once with the world's Pennix handle.
void DrawWithPennixOnWorld(GenericEffect& effect, const boost::shared_ptr<World8>& world,
                           const DrawingCallback& callback);

}  // namespace qel::effect
