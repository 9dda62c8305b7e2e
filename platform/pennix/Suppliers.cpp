/*
 * Provides the two suppliers behind the factory functions at the end: one makes surfaces that draw
 * into pixels, the other surfaces that write to a shared log. Fonts, brushes, pens and paths come
 * from a common base, so only surface creation differs. Surface arguments that fail the checks
 * give a null pointer, not an exception.
 */
#include "pennix/Suppliers.h"

#include <cstdint>
#include <limits>

#include "pennix/BasicObjects.h"
#include "pennix/InterfaceFonts.h"
#include "pennix/RasterSurface.h"

namespace teskui::pennix {
namespace {

// Rows may be longer than the pixels need, but not shorter: a width of 100 needs at least 400
// bytes. The product is taken in 64 bits, since a width of 600000000 would overflow an int.
bool GoodSurfaceArguments(int width, int height, int row_bytes, int layout, const void* pixels) {
  return width > 0 && height > 0 && pixels != nullptr && row_bytes >= std::int64_t{width} * 4 &&
         (layout == kLayoutARGB || layout == kLayoutBGRA);
}

// Fonts, brushes, pens and paths are the same for both back ends.
class SupplierBase : public SupplierInterface, public teskcore::utility::RefCountedObject {
 public:
  // Loading the faces in the constructor means that a failure leaves no supplier behind.
  explicit SupplierBase(bool layout5) : layout5_(layout5) { LoadInterfaceFaces(); }
  bool PrefersLayout5() const override { return layout5_; }
  boost::intrusive_ptr<FontInterface> CreateFont(const teskcore::utility::UTF16String& name, int style,
                                                 float size) override {
    // The conversion to intrusive_ptr takes the first reference, here and in the other create
    // methods.
    return new Font(name, style, size);
  }
  boost::intrusive_ptr<BrushInterface> CreateBrush(const Color& color) override { return new Brush(color); }
  boost::intrusive_ptr<PenInterface> CreatePen(const Color& color, float width) override {
    return new Pen(color, width);
  }
  boost::intrusive_ptr<PathInterface> CreatePath() override { return new Path(); }

 private:
  bool layout5_;
};

class RasterSupplier final : public SupplierBase {
 public:
  using SupplierBase::SupplierBase;
  boost::intrusive_ptr<SurfaceInterface> CreateSurface(int width, int height, int row_bytes, int layout,
                                                       void* pixels) override {
    if (!GoodSurfaceArguments(width, height, row_bytes, layout, pixels)) return nullptr;
    return new RasterSurface(width, height, row_bytes, layout, pixels);
  }
  boost::intrusive_ptr<SurfaceInterface> CreateScratchSurface(int width, int height) override {
    // Its rows are 4 bytes a pixel in an int.
    if (width <= 0 || height <= 0 || width > std::numeric_limits<int>::max() / 4) return nullptr;
    // Widths up to 536870911 get this far; the surface then allocates and zeroes its own pixels.
    return new RasterSurface(width, height);
  }
};

class RecordingSupplier final : public SupplierBase {
 public:
  RecordingSupplier(std::shared_ptr<RecordingLog> log, bool layout5) : SupplierBase(layout5), log_(std::move(log)) {}
  boost::intrusive_ptr<SurfaceInterface> CreateSurface(int width, int height, int row_bytes, int layout,
                                                       void* pixels) override {
    // Applies the raster supplier's checks although the pixels are not touched, so a bad call
    // fails the same way under both.
    if (!GoodSurfaceArguments(width, height, row_bytes, layout, pixels)) return nullptr;
    return new RecordingSurface(width, height, log_);
  }
  boost::intrusive_ptr<SurfaceInterface> CreateScratchSurface(int width, int height) override {
    // No upper limit on the width is needed, because a recording surface allocates no rows.
    if (width <= 0 || height <= 0) return nullptr;
    return new RecordingSurface(width, height, log_);
  }

 private:
  // Each surface gets its own share of the log, so the log outlives the supplier if need be.
  std::shared_ptr<RecordingLog> log_;
};

}  // namespace

boost::intrusive_ptr<SupplierInterface> CreateRasterSupplier(bool layout5) { return new RasterSupplier(layout5); }

boost::intrusive_ptr<SupplierInterface> CreateRecordingSupplier(std::shared_ptr<RecordingLog> log, bool layout5) {
  // The surfaces use the log without testing for null, so a missing one is replaced here.
  if (!log) log = std::make_shared<RecordingLog>();
  return new RecordingSupplier(std::move(log), layout5);
}

}  // namespace teskui::pennix
