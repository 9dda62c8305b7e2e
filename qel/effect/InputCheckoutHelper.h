// One input image of a smart render, held for a scope: making the holder
// checks the image out under its checkout id, dropping it checks the image
// back in.
#pragma once

#include <cstdint>

#include "lumora/LF_Records.h"

namespace qel::effect {

class InputCheckoutHelper {
 public:
  // Checks out the image of `checkout_id` into `image` (which may then be
  // none: a check-out that succeeds without an image is no error, and
  // nothing will be checked in for it). A non-zero result is thrown before
  // the holder exists.
  InputCheckoutHelper(LF_SmartRenderExtra* extra, LF_EffectRef effect_ref, std::int32_t checkout_id,
                      LF_World** image);
  // Checks the image in when there is one; the host's answer is ignored.
  virtual ~InputCheckoutHelper() noexcept;
  InputCheckoutHelper(const InputCheckoutHelper&) = delete;
  InputCheckoutHelper& operator=(const InputCheckoutHelper&) = delete;

  std::int32_t CheckoutId() const { return checkout_id_; }

 private:
  LF_SmartRenderExtra* extra_;  // none when nothing is to be checked in
  LF_EffectRef effect_ref_;
  std::int32_t checkout_id_;
};

}  // namespace qel::effect
