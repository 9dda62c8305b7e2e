// Names of the effect and of its layer, read through the host's suites.
#pragma once

#include <string>

#include "lumora/LF_Records.h"
#include "teskcore/utility/UTF16String.h"

namespace qel::effect {

// The layer's own name, or its source's name when the layer's is empty.
// The two name handles are freed and the suites released on every path; a
// handle the host did not give reads as an empty name.
teskcore::utility::UTF16String GetEffectLayerName(LF_InData* in_data, LF_OutData* out_data);

// The effect's name as the host shows it; empty when the host gives none.
teskcore::utility::UTF16String GetEffectNameV3(LF_InData* in_data, LF_OutData* out_data);

// The effect's name in the host's 8-bit text (at most 255 bytes), for use
// inside messages; empty when the name is.
std::string GetEffectNameForMessage(LF_InData* in_data, LF_OutData* out_data);

// The private effect suite's notifications (version 5): function 0 after
// the sequence data was set up or restored, function 1 after it was
// disposed. Main thread only.
void PrivateEffectSuite_Fn0(LF_InData* in_data, LF_OutData* out_data);
void PrivateEffectSuite_Fn1(LF_InData* in_data, LF_OutData* out_data);

}  // namespace qel::effect
