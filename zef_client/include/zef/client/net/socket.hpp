// The TCP socket layer under the network connections: the few operations
// they use, over POSIX sockets or Winsock. Failures carry the system's text.
// Writes never raise SIGPIPE and give up when the peer takes nothing for the
// time-out.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/socket.h>
#endif

#include "zef/client/net/message.hpp"

namespace zef::client::net {

#ifdef _WIN32
// Winsock's SOCKET and the size and alignment of its sockaddr_storage, kept
// apart from the system's headers.
using NativeSocket = std::uintptr_t;
inline constexpr NativeSocket kNoSocket = ~NativeSocket{0};
struct alignas(8) SocketAddressStorage {
  std::uint8_t bytes[128];
};
using SocketAddressLength = int;
#else
using NativeSocket = int;
inline constexpr NativeSocket kNoSocket = -1;
using SocketAddressStorage = sockaddr_storage;
using SocketAddressLength = socklen_t;
#endif

// An owned socket descriptor, closed when dropped.
class Socket {
 public:
  Socket() = default;
  explicit Socket(NativeSocket fd) : fd_(fd) {}
  Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, kNoSocket)) {}
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket();

  bool valid() const { return fd_ != kNoSocket; }
  NativeSocket fd() const { return fd_; }
  void close();

 private:
  NativeSocket fd_ = kNoSocket;
};

// The text a write gives up with when the peer takes nothing for the time-out.
inline constexpr std::string_view kSendTimedOut = "send timed out";
// The text of a read that met the end of the stream.
inline constexpr std::string_view kEndOfStream = "end of stream";

// One resolved socket address.
struct SocketAddress {
  SocketAddressStorage storage{};
  SocketAddressLength length = 0;
  // "127.0.0.1:5000" or "[::1]:5000".
  std::string text() const;
};

namespace socket {

// A listening socket on the address (numeric, e.g. "0.0.0.0" or "127.0.0.1")
// and port (0: the system chooses); its accepts never block.
std::expected<Socket, NetError> listen(std::string_view address, std::uint16_t port);

// The port a socket is bound to.
std::expected<std::uint16_t, NetError> local_port(const Socket& socket);

// The next waiting connection, or nothing when none waits.
std::expected<std::optional<Socket>, NetError> accept(const Socket& listener);

// The socket addresses of "host:port" ("[v6]:port" for a literal IPv6
// address), in the resolver's order; the host may be a name.
std::expected<std::vector<SocketAddress>, NetError> resolve(std::string_view address_text);

// Connects to one address, waiting at most the time-out.
std::expected<Socket, NetError> connect(const SocketAddress& address,
                                        std::chrono::milliseconds timeout);

std::expected<void, NetError> set_no_delay(const Socket& socket);

// A second descriptor of the same connection.
std::expected<Socket, NetError> duplicate(const Socket& socket);

// Ends both directions of the connection; a read pending on any descriptor
// of it returns.
void shutdown(const Socket& socket);

// Writes all bytes. Fails with "send timed out" when the peer takes nothing
// for the time-out; a closed peer gives an error, never SIGPIPE.
std::expected<void, NetError> write_all(const Socket& socket, std::span<const std::uint8_t> bytes,
                                        std::chrono::milliseconds timeout);

// Sends what the socket takes at once, without waiting; the count sent.
std::expected<std::size_t, NetError> send_some(const Socket& socket,
                                               std::span<const std::uint8_t> bytes);

// Reads exactly out.size() bytes; "end of stream" when the connection ends first.
std::expected<void, NetError> read_exact(const Socket& socket, std::span<std::uint8_t> out);

}  // namespace socket
}  // namespace zef::client::net
