/*
 * Draws into host image buffers through an 8-bit scratch world. DrawWithPennix makes a cleared
 * scratch, lets DrawWithPennixOnWorld run the callback on it, converts it when the destination is
 * deeper, and has the host composite it over the destination. DrawWithPennixAtOutputOrigin wraps
 * the callback in a translation first and then takes the same path. Each world carries its own
 * disposal callback, which is null for views.
 */
#include "qel/effect/WorldX.h"

#include <boost/make_shared.hpp>

#include "lumora/suites/EffectSuites.h"
#include "qel/effect/GenericEffect.h"
#include "qel/effect/PennixDrawing.h"
#include "qel/effect/SuiteScoper.h"

namespace qel::effect {
namespace {

// The mode of the composite: straight-alpha over.
constexpr int32_t kCompositeTransferMode = LF_Transfer_IN_FRONT;

}  // namespace

template <class T>
boost::shared_ptr<WorldX<T>> WorldX<T>::Create(LF_InData* in_data, LF_OutData* out_data, int32_t width,
                                               int32_t height, bool clear) {
  // The record and its count in one allocation: effects make and drop
  // thousands of these a frame.
  struct Made : WorldX {};
  // The holder exists before the host call. If that call fails, the throw destroys a holder whose
  // dispose_ is still null, so the host is not asked to dispose a world it never made.
  boost::shared_ptr<WorldX> holder = boost::make_shared<Made>();
  const SuiteScoper<LF_WorldSuite2> suite(in_data, LF_WORLDSUITE2_NAME, LF_WORLDSUITE2_VERSION, out_data);
  ThrowIfError(suite->new_world(in_data->effect_ref, width, height, clear ? 1 : 0, kPixelFormatOf<T>,
                                &holder->world_));
  // Only a world the host made is ever disposed.
  holder->dispose_ = in_data->utils != nullptr ? in_data->utils->dispose_world : nullptr;
  return holder;
}

// Copies the record but not the pixels, so Row and World reach the host's own buffer. dispose_
// keeps its null default, which is what marks a view.
template <class T>
boost::shared_ptr<WorldX<T>> WorldX<T>::View(const LF_World& world) {
  boost::shared_ptr<WorldX> view(new WorldX);
  view->world_ = world;
  return view;
}

template <class T>
WorldX<T>::~WorldX() {
  if (dispose_ == nullptr) return;
  // A destructor is noexcept by default, so an exception leaving the callback would end the
  // process.
  try {
    dispose_(reinterpret_cast<LF_EffectRef>(1), &world_);
  } catch (...) {
  }
}

template <class T>
void WorldX<T>::DrawWithPennix(GenericEffect& effect, DrawingCallback callback, LF_World& destination) {
  LF_InData* in_data = effect.GetInData();
  LF_OutData* out_data = effect.GetOutData();
  const boost::shared_ptr<World8> scratch =
      World8::Create(in_data, out_data, destination.width, destination.height, true);
  DrawWithPennixOnWorld(effect, scratch, callback);

  LF_World* source = &scratch->World();
  // Declared outside the branch because source points into it; the converted world must live until
  // transfer_rect has read it.
  boost::shared_ptr<WorldX> converted;
  if constexpr (!std::is_same_v<T, LF_Pixel8>) {
    converted = Create(in_data, out_data, scratch->Width(), scratch->Height(), false);
    ThrowIfError(in_data->utils->copy(in_data->effect_ref, source, &converted->World(), nullptr, nullptr));
    source = &converted->World();
  }
  const LF_Rect rect{0, 0, destination.width, destination.height};
  ThrowIfError(in_data->utils->transfer_rect(in_data->effect_ref, 1, 1, 0, &rect, source, kCompositeTransferMode,
                                             nullptr, 0, 0, &destination));
}

// The member bodies are in this source file and the header declares these instantiations extern,
// so a further pixel type needs a line here and one there.
template class WorldX<LF_Pixel8>;
template class WorldX<LF_Pixel16>;
template class WorldX<LF_PixelFloat>;

template <class T>
void DrawWithPennixAtOutputOrigin(GenericEffect& effect, DrawingCallback callback, LF_World& output) {
  // With origin_x at 10, dx is -10, and a point drawn at layer x 30 lands in column 20 of the
  // output.
  const double dx = -static_cast<double>(output.origin_x);
  const double dy = -static_cast<double>(output.origin_y);
  const DrawingCallback moved = [callback = std::move(callback), dx, dy](teskui::pennix::Pennix* drawer) {
    teskui::pennix::SurfaceInterface* surface = drawer->GetSurface();
    surface->SaveState();
    // Made straight after the save and before the transform, so the state is put back even when
    // the callback throws.
    const ReleaseDrawingObject restore(surface);
    surface->Transform(teskui::pennix::Affine::Translation(dx, dy));
    callback(drawer);
  };
  WorldX<T>::DrawWithPennix(effect, moved, output);
}

template void DrawWithPennixAtOutputOrigin<LF_Pixel8>(GenericEffect&, DrawingCallback, LF_World&);
template void DrawWithPennixAtOutputOrigin<LF_Pixel16>(GenericEffect&, DrawingCallback, LF_World&);
template void DrawWithPennixAtOutputOrigin<LF_PixelFloat>(GenericEffect&, DrawingCallback, LF_World&);

void DrawWithPennixOnWorld(GenericEffect& effect, const boost::shared_ptr<World8>& world,
                           const DrawingCallback& callback) {
  teskui::pennix::SupplierP supplier;
  GetHostDrawingSupplier(effect.GetInData(), effect.GetOutData(), supplier);
  if (!supplier) return;
  const PennixWorldSurface surface(effect.GetInData(), supplier.Get(), world->World());
  if (surface.GetSurface() == nullptr) return;
  // Declared after the surface, so the handle is destroyed before the surface it came from.
  teskui::pennix::Pennix pennix = surface.GetPennix();
  SetSurfacePolicies(surface.GetSurface());
  callback(&pennix);
}

}  // namespace qel::effect
