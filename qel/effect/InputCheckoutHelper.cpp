/*
 * Pairs a pixel check-out in the constructor with a check-in in the destructor.
 */
#include "qel/effect/InputCheckoutHelper.h"

#include "qel/effect/SuiteScoper.h"

namespace qel::effect {

InputCheckoutHelper::InputCheckoutHelper(LF_SmartRenderExtra* extra, LF_EffectRef effect_ref, std::int32_t checkout_id,
                                         LF_World** image)
    : extra_(extra), effect_ref_(effect_ref), checkout_id_(checkout_id) {
  *image = nullptr;
  ThrowIfError(extra->callbacks->checkout_layer_pixels(effect_ref, checkout_id, image));
  // A null extra_ tells the destructor to skip the check-in. If the line above throws, the
  // destructor never runs at all.
  if (*image == nullptr) extra_ = nullptr;
}

InputCheckoutHelper::~InputCheckoutHelper() noexcept {
  if (extra_ != nullptr) extra_->callbacks->checkin_layer_pixels(effect_ref_, checkout_id_);
}

}  // namespace qel::effect
