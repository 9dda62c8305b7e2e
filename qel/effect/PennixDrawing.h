// Pennix over host worlds: the host's drawing supplier, a surface over an
// 8-bit world's pixels, the surface policies and the saved-state guard.
#pragma once

#include "lumora/LF_Records.h"
#include "teskui/pennix/Pennix.h"

namespace qel::effect {

// Gives `supplier` the host's drawing supplier ("Analysis Host Suite" 2,
// function 2). A host without one is not an error: a thrown integer inside
// is caught, flag 0x100 cleared and the return message emptied, and
// `supplier` is left as it was.
void GetHostDrawingSupplier(LF_InData* in_data, LF_OutData* out_data, teskui::pennix::SupplierP& supplier);

// The two rendering policies overlay drawing uses (2 and 0), set before
// anything is drawn.
void SetSurfacePolicies(teskui::pennix::SurfaceInterface* surface);

// A surface over the pixels of an 8-bit world. When it ends, the pixels are
// back in the host's order (the bytes of every pixel reversed when the
// supplier drew in layout 7) and in straight colour.
class PennixWorldSurface {
 public:
  PennixWorldSurface(LF_InData* in_data, teskui::pennix::SupplierInterface* supplier, LF_World& world);
  // Never throws.
  ~PennixWorldSurface();
  PennixWorldSurface(const PennixWorldSurface&) = delete;
  PennixWorldSurface& operator=(const PennixWorldSurface&) = delete;

  // Null when the supplier could not make a surface over the world.
  teskui::pennix::SurfaceInterface* GetSurface() const { return surface_.Get(); }
  teskui::pennix::Pennix GetPennix() const { return {supplier_, surface_.Get()}; }
  bool IsLayout5() const { return layout5_; }

 private:
  LF_InData* in_data_;
  teskui::pennix::SupplierInterface* supplier_;
  LF_World& world_;
  teskui::pennix::SurfaceP surface_;
  bool layout5_ = false;
};

// Restores the held surface's saved drawing state when it ends, also during
// unwinding. The caller saves the state before making the guard.
class ReleaseDrawingObject {
 public:
  explicit ReleaseDrawingObject(teskui::pennix::SurfaceInterface* surface) : surface_(surface) {}
  ~ReleaseDrawingObject();
  ReleaseDrawingObject(const ReleaseDrawingObject&) = delete;
  ReleaseDrawingObject& operator=(const ReleaseDrawingObject&) = delete;

 private:
  teskui::pennix::SurfaceP surface_;
};

}  // namespace qel::effect
