// What the socket layer's POSIX and Winsock sides share.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "zef/client/net/message.hpp"

namespace zef::client::net::detail {

// "host:port" ("[v6]:port" for a literal IPv6 address) taken apart: the host
// without its brackets and the decimal port.
struct HostPort {
  std::string_view host;
  std::uint16_t port = 0;
};
std::expected<HostPort, NetError> split_address(std::string_view address_text);

}  // namespace zef::client::net::detail
