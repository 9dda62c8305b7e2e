// The values a host lets a slider or a popup take: the range the effect
// declared for it (a slider's valid range, a popup's choices).
#pragma once

#include <string>

#include "lumora/LF_Param.h"

namespace lumora::driver {

// Empty when the parameter takes `value`; otherwise why not, naming the range.
std::string OutsideRange(const LF_ParamDef& def, double value);

// The value the host keeps for `value`: itself when the parameter takes it;
// the default for a NaN and for a choice the popup does not have; the nearest
// end of a slider's range for a number beyond it. Other kinds keep any value.
double WithinRange(const LF_ParamDef& def, double value);

}  // namespace lumora::driver
