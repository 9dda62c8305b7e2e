// The Pennix wrappers the effect draws through.
#pragma once

#include "pennix/PennixInterfaces.h"
#include "teskui/utility/SharedPImpl.h"

namespace teskui::pennix {

using SupplierP = utility::SharedPImpl<SupplierInterface>;

class SurfaceP : public utility::SharedPImpl<SurfaceInterface> {
 public:
  using SharedPImpl::SharedPImpl;
};

class FontP : public utility::SharedPImpl<FontInterface> {
 public:
  using SharedPImpl::SharedPImpl;
};

class BrushP : public utility::SharedPImpl<BrushInterface> {
 public:
  using SharedPImpl::SharedPImpl;
};

class PathP : public utility::SharedPImpl<PathInterface> {
 public:
  using SharedPImpl::SharedPImpl;
};

class PenP : public utility::SharedPImpl<PenInterface> {
 public:
  using SharedPImpl::SharedPImpl;
};

// The drawing handle of a drawing callback: a supplier and a surface, both
// borrowed; ending the handle releases neither.
class Pennix {
 public:
  Pennix(SupplierInterface* supplier, SurfaceInterface* surface) : supplier_(supplier), surface_(surface) {}

  SupplierInterface* GetSupplier() const { return supplier_; }
  SurfaceInterface* GetSurface() const { return surface_; }

 private:
  SupplierInterface* supplier_;
  SurfaceInterface* surface_;
};

}  // namespace teskui::pennix
