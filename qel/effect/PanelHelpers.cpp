/*
 * Wraps two host suites for a panel context, each held for a single call. Fetching the drawing
 * handle turns a failure into null, while asking for a redraw lets a refused suite or the host's
 * error code out as an exception.
 */
#include "qel/effect/PanelHelpers.h"

#include <algorithm>

#include "lumora/suites/EffectSuites.h"
#include "qel/effect/SuiteScoper.h"

namespace qel::effect {
namespace {

constexpr int64_t kPanelEdgeLimit = 20000;

// The limits make the narrowing to 32 bits lossless. With x = 19990 and width = 100 the left and
// right edges become 19990 and 20000.
int32_t ClampEdge(int64_t edge) {
  return static_cast<int32_t>(std::clamp(edge, -kPanelEdgeLimit, kPanelEdgeLimit));
}

}  // namespace

teskui::pennix::Pennix* GetContextDrawingReference(LF_InData* in_data, LF_OutData* out_data,
                                                   LF_ContextH context) noexcept {
  try {
    const SuiteScoper<LF_EffectCustomUISuite1> suite(in_data, LF_EFFECTCUSTOMUISUITE1_NAME,
                                                     LF_EFFECTCUSTOMUISUITE1_VERSION, out_data);
    void* reference = nullptr;
    if (suite->get_drawing_reference(context, &reference) != 0) return nullptr;
    // The handle is borrowed: the suite is released on return, and nothing here frees the pointer.
    return static_cast<teskui::pennix::Pennix*>(reference);
  } catch (...) {
    return nullptr;
  }
}

void InvalidateContextRect(LF_InData* in_data, LF_OutData* out_data, LF_ContextH context, int32_t x, int32_t y,
                           int32_t width, int32_t height) {
  // In 64 bits, so x + width cannot overflow before the clamp.
  const LF_Rect rect{ClampEdge(x), ClampEdge(y), ClampEdge(int64_t{x} + width), ClampEdge(int64_t{y} + height)};
  const SuiteScoper<LF_QXAppSuite6> suite(in_data, LF_QXAPPSUITE6_NAME, LF_QXAPPSUITE6_VERSION, out_data);
  ThrowIfError(suite->invalidate_rect(context, &rect));
}

}  // namespace qel::effect
