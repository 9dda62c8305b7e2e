// Stands in for the render path until it is built: frame set-up succeeds,
// the renders copy the input to the output.
#pragma once

#include "lumora/PF_Records.h"

namespace vistrel {

// Requests the input under checkout id 0 with the host's request unchanged
// and passes the host's answer on as the output description.
void CheckoutInputForPreRender(const PF_InData* in_data, PF_PreRenderExtra* extra);

}  // namespace vistrel
