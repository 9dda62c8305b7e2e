// Fonts and keyboard state of the interface.
#pragma once

#include "teskcore/utility/UTF16String.h"
#include "teskui/ui/PointerEvent.h"

namespace teskui::ui {

// The interface font: 0 the regular one, 1 the bold one; others as 0.
teskcore::utility::UTF16String GetFontName(int which);

// The modifier keys held now (scripted in tests; none otherwise).
ModKeys GetCurrentModKeys();

}  // namespace teskui::ui
