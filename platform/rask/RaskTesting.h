// A test seam of the mask library stand-in: makes one later call of
// Rask_MaskWithWorld fail, as the host's library can.
#pragma once

namespace rask::testing {

// The nth call of Rask_MaskWithWorld from now (counting from 1) returns
// `code` before it touches the world; a later call of this replaces the
// earlier one.
void FailNthMask(int nth, int code);
// Calls from now fail no more.
void ClearMaskFailure();

}  // namespace rask::testing
