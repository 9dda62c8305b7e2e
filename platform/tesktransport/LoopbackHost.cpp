/*
 * Tests a host by literal comparison and address parsing without name lookup, so other host names
 * yield false.
 */
#include "tesktransport/LoopbackHost.h"

#include <boost/asio/ip/address.hpp>
#include <string>

namespace tesktransport {

bool IsLoopbackHost(std::string_view host) {
  if (host == "localhost") return true;
  boost::system::error_code error;
  const auto address = boost::asio::ip::make_address(std::string(host), error);
  return !error && address.is_loopback();
}

}  // namespace tesktransport
