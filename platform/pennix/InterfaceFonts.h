// The interface's two typefaces, "Pennix Sans" and "Pennix Sans Bold", and
// where their files are found: DejaVu Sans and DejaVu Sans Bold in the
// folder $VISTREL_FONT_DIR when it is set, else in Debian's
// fonts-dejavu-core folder.
#pragma once

#include <string>

#include "pennix/FontFace.h"
#include "teskcore/utility/UTF16String.h"

namespace teskui::pennix {

inline constexpr char kDefaultFontFolder[] = "/usr/share/fonts/truetype/dejavu";

std::string GetFontFolder();

// The face of a font name: the bold one for "Pennix Sans Bold", the regular
// one for any other name. Each file is read once for the process; a missing
// or unreadable one throws FontFileError, saying how to provide it (and is
// tried again on the next call).
const FontFace& GetInterfaceFace(const teskcore::utility::UTF16String& name);

// Reads both faces now, so a missing font stops a program at its start
// rather than at its first text.
void LoadInterfaceFaces();

}  // namespace teskui::pennix
