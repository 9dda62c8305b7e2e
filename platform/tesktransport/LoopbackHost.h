#pragma once

#include <string_view>

namespace tesktransport {

// True for "localhost" and for addresses in 127.0.0.0/8 or ::1. The analysis
// server runs on this machine; any other host is refused.
bool IsLoopbackHost(std::string_view host);

}  // namespace tesktransport
