/*
 * Builds the panel's pixels from a rendered frame, then lets the effect draw over them. The
 * constructor samples the frame into pixels_, wraps that memory in a raster surface and pairs it
 * with a recording surface in a RecordedPicture, which Surface() hands out. What the effect draws
 * therefore shows up both in Pixels(), read back from the memory, and in Texts(), read from the
 * log. The two surfaces differ in one point: the picture is shifted by the view's offset and the
 * record is not.
 */
#include "host/PanelPicture.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "pennix/Suppliers.h"
#include "teskcore/utility/RefCountedObject.h"
#include "teskcore/utility/TextConversion.h"

namespace lumora::driver {
namespace {

namespace px = teskui::pennix;

constexpr float kPanelGrey = 0.2f;  // around the frame and where it is transparent

// Draws on the picture and records the same operations, so the host can
// tell the texts the effect drew without reading them off the pixels.
class RecordedPicture final : public px::SurfaceInterface, public teskcore::utility::RefCountedObject {
 public:
  RecordedPicture(boost::intrusive_ptr<px::SurfaceInterface> picture, boost::intrusive_ptr<px::SurfaceInterface> record)
      : picture_(std::move(picture)), record_(std::move(record)) {}

  int GetWidth() const override { return picture_->GetWidth(); }
  int GetHeight() const override { return picture_->GetHeight(); }
  void SetPolicies(int first, int second) override {
    picture_->SetPolicies(first, second);
    record_->SetPolicies(first, second);
  }
  void PushState() override {
    picture_->PushState();
    record_->PushState();
  }
  void PopState() override {
    picture_->PopState();
    record_->PopState();
  }
  void SaveState() override {
    picture_->SaveState();
    record_->SaveState();
  }
  void RestoreState() override {
    picture_->RestoreState();
    record_->RestoreState();
  }
  void ClipToPath(const px::PathInterface& path, int fill_rule) override {
    picture_->ClipToPath(path, fill_rule);
    record_->ClipToPath(path, fill_rule);
  }
  bool IsRectInClipBounds(int left, int top, int width, int height) const override {
    // The record is asked too, but its answer is dropped: the effect gets that of the surface it
    // really draws on. MeasureText does the same.
    record_->IsRectInClipBounds(left, top, width, height);
    return picture_->IsRectInClipBounds(left, top, width, height);
  }
  void Transform(const px::Affine& m) override {
    picture_->Transform(m);
    record_->Transform(m);
  }
  // The record's transform is the effect's own; the picture's adds the offset.
  px::Affine GetTransform() const override { return record_->GetTransform(); }
  void Fill(const px::PathInterface& path, const px::BrushInterface& brush, int fill_rule) override {
    picture_->Fill(path, brush, fill_rule);
    record_->Fill(path, brush, fill_rule);
  }
  void Stroke(const px::PathInterface& path, const px::PenInterface& pen) override {
    picture_->Stroke(path, pen);
    record_->Stroke(path, pen);
  }
  void PaintRect(const px::Rect& rect, const px::Color& color) override {
    picture_->PaintRect(rect, color);
    record_->PaintRect(rect, color);
  }
  float MeasureText(const px::FontInterface& font, const teskcore::utility::UTF16String& text,
                    int length) const override {
    record_->MeasureText(font, text, length);
    return picture_->MeasureText(font, text, length);
  }
  void DrawText(const teskcore::utility::UTF16String& text, const px::FontInterface& font,
                const px::BrushInterface& brush, px::Point origin, int alignment, int reserved1,
                int reserved2) override {
    picture_->DrawText(text, font, brush, origin, alignment, reserved1, reserved2);
    record_->DrawText(text, font, brush, origin, alignment, reserved1, reserved2);
  }
  void Flush() override {
    picture_->Flush();
    record_->Flush();
  }

 private:
  boost::intrusive_ptr<px::SurfaceInterface> picture_;
  boost::intrusive_ptr<px::SurfaceInterface> record_;
};

// Rounds to the nearest byte after clamping: 0.2 gives 51.5, hence 51.
uint8_t Byte(float c) { return static_cast<uint8_t>(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f); }

}  // namespace

PanelPicture::PanelPicture(const Image& frame, LF_Point origin, int32_t downsample, int32_t layer_width,
                           int32_t layer_height, const PanelView& view)
    : view_(view), log_(std::make_shared<px::RecordingLog>()) {
  // A layer 100 wide at zoom 1.5 with offset 10 makes a panel of 150 + 20 = 170 pixels; rounding
  // up keeps a last, partly covered pixel.
  const double width = std::ceil(layer_width * view.zoom) + 2.0 * view.offset_x;
  const double height = std::ceil(layer_height * view.zoom) + 2.0 * view.offset_y;
  // Worked out in doubles, so an oversized panel is refused before the casts to int32_t can
  // overflow. The negated comparisons also refuse NaN. The limit of 2^28 pixels keeps the buffer
  // within 1 GiB and the row bytes, width_ * 4, within an int.
  if (!(view.zoom > 0) || !(width >= 1 && height >= 1 && width * height <= 1 << 28)) {
    throw std::runtime_error("a panel of " + std::to_string(static_cast<long long>(width)) + "x" +
                             std::to_string(static_cast<long long>(height)) + " pixels cannot be drawn");
  }
  width_ = static_cast<int32_t>(width);
  height_ = static_cast<int32_t>(height);
  pixels_.resize(static_cast<size_t>(width_) * height_ * 4);
  // A downsample of 0 or less counts as 1, which keeps the divisions below valid.
  const int32_t ds = std::max(downsample, 1);
  // Each panel pixel shows the layer pixel under its centre.
  for (int32_t y = 0; y < height_; ++y) {
    // Floor, not truncation, so that the margin stays outside the layer: at offset 10 and zoom
    // 1.5, panel pixel 9 gives -0.33 and so -1, where truncation would give 0 and repeat the edge.
    // Pixel 10 gives 0.
    const double ly = std::floor((y + 0.5 - view.offset_y) / view.zoom);
    const int32_t iy = static_cast<int32_t>(std::floor(ly / ds)) - origin.v;
    for (int32_t x = 0; x < width_; ++x) {
      const double lx = std::floor((x + 0.5 - view.offset_x) / view.zoom);
      // The origin is taken off after the division, so it counts in downsampled pixels: layer
      // pixel 101 at downsample 2 with origin 10 is frame pixel 50 - 10 = 40.
      const int32_t ix = static_cast<int32_t>(std::floor(lx / ds)) - origin.h;
      // Stays transparent, and so turns into plain grey, outside the layer and where the frame
      // does not cover it.
      LF_PixelFloat p{0, 0, 0, 0};
      if (lx >= 0 && ly >= 0 && lx < layer_width && ly < layer_height && ix >= 0 && iy >= 0 && ix < frame.width &&
          iy < frame.height) {
        p = frame.At(ix, iy);
      }
      const float a = std::clamp(p.alpha, 0.0f, 1.0f);
      uint8_t* out = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
      // The frame is blended over grey, so each pixel starts opaque and its premultiplied colour
      // equals its straight one. Red 1 at alpha 0.5 gives 0.5 + 0.1 = 0.6, stored as 153.
      out[0] = 255;
      out[1] = Byte(p.red * a + kPanelGrey * (1 - a));
      out[2] = Byte(p.green * a + kPanelGrey * (1 - a));
      out[3] = Byte(p.blue * a + kPanelGrey * (1 - a));
    }
  }
  const auto raster = px::CreateRasterSupplier(true);
  const auto recording = px::CreateRecordingSupplier(log_);
  // The surface gets pixels_ as its memory, so drawing lands where Pixels() reads. The vector must
  // not be resized from here on, or the surface would point at freed memory.
  auto picture = raster->CreateSurface(width_, height_, width_ * 4, px::kLayoutARGB, pixels_.data());
  auto record = recording->CreateScratchSurface(width_, height_);
  if (!picture || !record) throw std::runtime_error("the drawing library made no surface for the panel");
  // Moves the picture alone: what the effect paints at 0, 0 lands on the layer's corner in the
  // panel, while the record keeps the effect's own coordinates.
  picture->Transform(px::Affine::Translation(view.offset_x, view.offset_y));
  drawing_ = new RecordedPicture(std::move(picture), std::move(record));
}

PanelPicture::~PanelPicture() = default;

// The margin lies at negative coordinates: a panel 170 wide with offset 10 runs from -10 to 160,
// around a layer from 0 to 150.
LF_Rect PanelPicture::Area() const { return {-view_.offset_x, -view_.offset_y, width_ - view_.offset_x, height_ - view_.offset_y}; }

Image PanelPicture::Pixels() const {
  Image image;
  image.width = width_;
  image.height = height_;
  image.depth = 8;
  image.pixels.reserve(static_cast<size_t>(width_) * height_);
  for (size_t i = 0; i < pixels_.size(); i += 4) {
    const float a = pixels_[i] / 255.0f;
    // Divides the alpha back out: red 64 at alpha 128 becomes 0.5. Alpha 0 gives black instead of
    // a division by zero, and the min holds a colour byte above its alpha at 1.
    const auto straight = [a](uint8_t c) { return a > 0 ? std::min(c / 255.0f / a, 1.0f) : 0.0f; };
    image.pixels.push_back({a, straight(pixels_[i + 1]), straight(pixels_[i + 2]), straight(pixels_[i + 3])});
  }
  return image;
}

std::vector<std::string> PanelPicture::Texts() const {
  std::vector<std::string> texts;
  for (const px::RecordedOp& op : log_->Ops()) {
    // Selected by the kind of operation alone, so a text counts as drawn whether or not its pixels
    // show in the picture.
    if (op.kind == px::RecordedKind::kDrawText) texts.push_back(teskcore::utility::UTF16to8(op.text));
  }
  return texts;
}

}  // namespace lumora::driver
