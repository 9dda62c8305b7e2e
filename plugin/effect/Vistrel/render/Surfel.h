// A surfel: one solved point drawn as a square sprite cut from the footage
// frame in the middle of its track, placed where the point projects in the
// current frame. Positions and sizes are pixels of the downsampled frame
// the render produces; every rectangle is worked out in single precision.
#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "qel/analysis/effect/OverlayRect.h"
#include "qel/effect/GenericEffect.h"
#include "qel/effect/WorldX.h"

namespace vistrel {

using qel::analysis::effect::FloatRect;
using qel::analysis::effect::PixelRect;

// P is LF_Pixel8, LF_Pixel16 or LF_PixelFloat: the sprite's pixels.
template <class P>
class Surfel {
 public:
  using Sprite = qel::effect::WorldX<P>;

  // Without a sprite.
  Surfel(float source_x, float source_y, float destination_x, float destination_y, float width, float height,
         std::int32_t source_frame)
      : source_x_(source_x),
        source_y_(source_y),
        destination_x_(destination_x),
        destination_y_(destination_y),
        width_(width),
        height_(height),
        source_frame_(source_frame) {}

  float SourceX() const { return source_x_; }
  float SourceY() const { return source_y_; }
  float DestinationX() const { return destination_x_; }
  float DestinationY() const { return destination_y_; }
  float Width() const { return width_; }
  float Height() const { return height_; }
  // A layer frame.
  std::int32_t SourceFrame() const { return source_frame_; }

  // The surfel's size around a point: left = x - width/2, top = y - height/2.
  FloatRect GetRectAt(float x, float y) const { return {x - width_ / 2, y - height_ / 2, width_, height_}; }
  FloatRect GetSourceRect() const { return GetRectAt(source_x_, source_y_); }
  FloatRect GetDestinationRect() const { return GetRectAt(destination_x_, destination_y_); }
  // The whole pixels the source rectangle touches: floor of its left and
  // top, ceiling of its right and bottom; up to a pixel larger than the
  // surfel. Saturated to 32 bits.
  PixelRect GetSourcePixelRect() const;

  // Both the destination and the source rectangle overlap the downsampled
  // layer, (0, 0) to (ceil(W · dsx), ceil(H · dsy)): the output the surfel
  // is drawn into and the frame its sprite is cut from.
  bool IsVisible(qel::effect::GenericEffect& effect) const;

  boost::shared_ptr<Sprite> GetSprite() const { return sprite_; }
  // The sprite without a share of it (none when there is none): for loops
  // over every surfel, where taking a share touches each sprite's count.
  Sprite* SpriteWorld() const { return sprite_.get(); }
  // Replaces (and so releases) an earlier sprite.
  void SetSprite(boost::shared_ptr<Sprite> sprite) { sprite_ = std::move(sprite); }

 private:
  float source_x_, source_y_;
  float destination_x_, destination_y_;
  float width_, height_;
  std::int32_t source_frame_;
  boost::shared_ptr<Sprite> sprite_;
};

template <class P>
using SurfelP = boost::shared_ptr<Surfel<P>>;

// True when a's source frame comes before b's.
template <class P>
bool SurfelLessBySourceFrame(const SurfelP<P>& a, const SurfelP<P>& b) {
  return a->SourceFrame() < b->SourceFrame();
}

extern template class Surfel<LF_Pixel8>;
extern template class Surfel<LF_Pixel16>;
extern template class Surfel<LF_PixelFloat>;

}  // namespace vistrel
