/*
 * Lets Pennix draw straight into the memory of a host world. The caller gets the supplier, makes a
 * surface over the world, sets the policies and draws; ending the surface object converts the
 * pixels back, so the world should be read after that point.
 */
#include "qel/effect/PennixDrawing.h"

#include <algorithm>

#include "lumora/suites/AnalysisSuites.h"
#include "qel/effect/ReturnMessage.h"
#include "qel/effect/SuiteScoper.h"

namespace qel::effect {

void GetHostDrawingSupplier(LF_InData* in_data, LF_OutData* out_data, teskui::pennix::SupplierP& supplier) {
  try {
    const SuiteScoper<AnalysisHostSuite2> suite(in_data, ANALYSISHOSTSUITE2_NAME, ANALYSISHOSTSUITE2_VERSION,
                                                out_data);
    void* found = nullptr;
    ThrowIfError(suite->get_drawing_supplier(&found));
    supplier.Reset(static_cast<teskui::pennix::SupplierInterface*>(found));
  } catch (int32_t) {
    // SuiteHolder or the host call has failed by now, and a message may be set. Clearing it keeps
    // the host from showing an alert for a case the callers handle.
    if (out_data != nullptr) {
      out_data->out_flags &= ~LF_OutFlag_DISPLAY_ERROR_MESSAGE;
      out_data->return_msg[0] = '\0';
    }
  }
}

void SetSurfacePolicies(teskui::pennix::SurfaceInterface* surface) {
  if (surface != nullptr) surface->SetPolicies(2, 0);
}

PennixWorldSurface::PennixWorldSurface(LF_InData* in_data, teskui::pennix::SupplierInterface* supplier,
                                       LF_World& world)
    : in_data_(in_data), supplier_(supplier), world_(world) {
  layout5_ = supplier_->PrefersLayout5();
  surface_.Reset(supplier_->CreateSurface(world_.width, world_.height, world_.rowbytes,
                                          layout5_ ? teskui::pennix::kLayoutARGB : teskui::pennix::kLayoutBGRA,
                                          world_.data));
}

PennixWorldSurface::~PennixWorldSurface() {
  try {
    // Drawing in kLayoutBGRA leaves B, G, R, A in memory; reversing the four bytes gives the A, R,
    // G, B order that the other layout writes directly.
    if (!layout5_ && world_.data != nullptr) {
      for (int32_t y = 0; y < world_.height; ++y) {
        auto* row = static_cast<uint8_t*>(world_.data) + static_cast<intptr_t>(y) * world_.rowbytes;
        for (int32_t x = 0; x < world_.width; ++x) std::reverse(row + 4 * x, row + 4 * x + 4);
      }
    }
    // Runs after the reversal, because the host's callback expects its own channel order.
    if (in_data_ != nullptr && in_data_->utils != nullptr && in_data_->utils->premultiply != nullptr) {
      in_data_->utils->premultiply(nullptr, 0, &world_);
    }
    surface_.Reset();
  } catch (...) {
  }
}

ReleaseDrawingObject::~ReleaseDrawingObject() {
  try {
    if (surface_) surface_->RestoreState();
  } catch (...) {
  }
}

}  // namespace qel::effect
