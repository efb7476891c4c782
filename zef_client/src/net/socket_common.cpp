/*
 * Holds the parts of the socket layer that do not depend on the platform: passing on and ending a
 * Socket's ownership of its descriptor, and taking address text apart.
 */
#include "socket_common.hpp"

#include <charconv>
#include <string>
#include <utility>

#include "zef/client/net/socket.hpp"

namespace zef::client::net {

Socket& Socket::operator=(Socket&& other) noexcept {
  // Without this test a self-move would close the descriptor.
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, kNoSocket);
  }
  return *this;
}

Socket::~Socket() {
  close();
}

std::expected<detail::HostPort, NetError> detail::split_address(std::string_view address_text) {
  // The last colon splits off the port, so "::1:80" gives "::1" and 80.
  const auto colon = address_text.rfind(':');
  if (colon == std::string_view::npos) {
    return std::unexpected(NetError{"invalid socket address"});
  }
  std::string_view host = address_text.substr(0, colon);
  const std::string_view port_text = address_text.substr(colon + 1);
  std::uint16_t port = 0;
  const auto [end, ec] =
      std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // The whole text must be a number that fits 16 bits: "80x" stops early and "70000" overflows.
  if (port_text.empty() || ec != std::errc() || end != port_text.data() + port_text.size()) {
    return std::unexpected(NetError{"invalid port value"});
  }
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return HostPort{host, port};
}

}  // namespace zef::client::net
