// A panel as the user sees it: the frame at the view's zoom, its layer's
// top-left corner at the view's offset over the panel's grey, and what the
// effect draws on the panel in its draw event, rasterised by the drawing
// library. The effect's panel coordinates start at the layer's corner (a
// point of the layer is at layer · zoom), so the host moves its drawing by
// the offset, as it moves the pointer's position the other way.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/CommandResult.h"
#include "pennix/PennixInterfaces.h"
#include "pennix/RecordingSurface.h"

namespace lumora::driver {

struct PanelView {
  double zoom = 1.0;
  int32_t offset_x = 0, offset_y = 0;  // panel pixels
};

class PanelPicture {
 public:
  // The panel is the layer (layer_width × layer_height) at the zoom with
  // the offset as its margin on every side: W·zoom + 2·offset_x wide.
  // `frame` holds the layer's pixels from `origin` on, downsampled by
  // `downsample`. Throws std::runtime_error for a panel of no pixels.
  PanelPicture(const Image& frame, LF_Point origin, int32_t downsample, int32_t layer_width, int32_t layer_height,
               const PanelView& view);
  ~PanelPicture();
  PanelPicture(const PanelPicture&) = delete;
  PanelPicture& operator=(const PanelPicture&) = delete;

  // What the effect draws on: the picture, in the effect's panel coordinates.
  teskui::pennix::SurfaceInterface* Surface() { return drawing_.get(); }
  // The whole panel in the effect's panel coordinates.
  LF_Rect Area() const;
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

  // The panel's pixels as they are now.
  Image Pixels() const;
  // The texts the effect drew, in order.
  std::vector<std::string> Texts() const;

 private:
  int32_t width_ = 0, height_ = 0;
  PanelView view_;
  std::vector<uint8_t> pixels_;  // premultiplied, alpha red green blue
  std::shared_ptr<teskui::pennix::RecordingLog> log_;
  boost::intrusive_ptr<teskui::pennix::SurfaceInterface> drawing_;
};

}  // namespace lumora::driver
