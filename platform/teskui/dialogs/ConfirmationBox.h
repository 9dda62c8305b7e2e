// A yes/no question to the user.
#pragma once

#include "pennix/PennixInterfaces.h"
#include "teskcore/utility/UTF16String.h"

namespace teskui::dialogs {

// True when the user agrees. The supplier draws the box over the interface
// node; the two further arguments are reserved (null).
bool SimpleConfirmationBox(pennix::SupplierInterface* supplier, const teskcore::utility::UTF16String& title,
                           const teskcore::utility::UTF16String& message, void* node, void* reserved1,
                           void* reserved2);

}  // namespace teskui::dialogs
