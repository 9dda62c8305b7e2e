#pragma once

#include <cstdint>
#include <string>

namespace pivoramanager::serverregistrationprotocol {

// Where a named server listens. Port 0: the server could not be reached.
struct ServerConnection {
  std::string host;
  std::uint16_t port = 0;
};

}  // namespace pivoramanager::serverregistrationprotocol
