/*
 * Wraps POSIX stream sockets and reports a failed call as a NetError with readable text. The host
 * side listens on a non-blocking descriptor and accepts blocking ones; the joining side resolves
 * an address into candidates and connects to one within a time limit. Connected sockets end up in
 * blocking mode, so read_exact can simply wait, while the senders ask for non-blocking behaviour
 * call by call. Descriptors live in Socket objects, so an early return closes them.
 */
#include "zef/client/net/socket.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "socket_common.hpp"

namespace zef::client::net {

namespace {

using Clock = std::chrono::steady_clock;

// The system's text for an error number (strerror_r: threads call this at once).
std::string error_text(int error) {
  char buffer[256];
  // This is the GNU strerror_r, which returns a pointer to the text and may leave the buffer
  // unused. The POSIX variant returns an int, which would not convert to the string.
  return ::strerror_r(error, buffer, sizeof buffer);
}

std::unexpected<NetError> os_error(int error) {
  return std::unexpected(NetError{error_text(error)});
}
// Reads errno, so it must come right after the failed call. In a return statement the text is
// built before a local Socket's destructor runs close, which could change errno.
std::unexpected<NetError> last_error() {
  return os_error(errno);
}

// Milliseconds left until the deadline, for poll (at least 0).
int poll_millis(Clock::time_point deadline) {
  // Rounding up turns 0.4 ms left into a wait of 1 ms; rounding down would give 0 and report a
  // time-out too early. A deadline already past gives 0, with which poll only checks and returns.
  // The upper bound keeps the value within an int.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<std::int64_t>(left, 0, 1'000'000'000));
}

}  // namespace

void Socket::close() {
  // The member is cleared before the descriptor is closed, so a second call finds nothing to close
  // and cannot hit a number the system has since given out again.
  if (valid()) ::close(std::exchange(fd_, kNoSocket));
}

std::string SocketAddress::text() const {
  char host[INET6_ADDRSTRLEN] = {};
  if (storage.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&storage);
    ::inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
    // The brackets keep the port's colon apart from those of the address, as in [::1]:7000, and
    // split_address takes them off again.
    return fmt::format("[{}]:{}", host, ntohs(a->sin6_port));
  }
  const auto* a = reinterpret_cast<const sockaddr_in*>(&storage);
  ::inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
  return fmt::format("{}:{}", host, ntohs(a->sin_port));
}

namespace socket {

std::expected<Socket, NetError> listen(std::string_view address, std::uint16_t port) {
  sockaddr_storage storage{};
  socklen_t length = 0;
  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string host(address);
  // Both pointers view the same storage, so the family set through either one is what
  // storage.ss_family yields for the socket call. Only literal addresses are taken; a host name
  // fails both conversions.
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    length = sizeof(sockaddr_in);
  } else if (::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    length = sizeof(sockaddr_in6);
  } else {
    return std::unexpected(NetError{"invalid IP address syntax"});
  }
  // Non-blocking, so that accept returns at once when no connection is waiting.
  Socket s(::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!s.valid()) return last_error();
  const int on = 1;
  ::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(s.fd(), reinterpret_cast<const sockaddr*>(&storage), length) != 0) {
    return last_error();
  }
  if (::listen(s.fd(), SOMAXCONN) != 0) return last_error();
  return s;
}

// Tells which port the system chose when the socket was bound to port 0.
std::expected<std::uint16_t, NetError> local_port(const Socket& socket) {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  if (::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
    return last_error();
  }
  if (storage.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
  }
  return ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
}

std::expected<std::optional<Socket>, NetError> accept(const Socket& listener) {
  for (;;) {
    // Accepted sockets block: the connection threads wait on them.
    Socket s(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    if (s.valid()) return std::optional<Socket>(std::move(s));
    if (errno == EINTR) continue;
    // No connection is waiting, or the peer gave up before it was accepted. Neither is a fault of
    // the listener, so the caller gets an empty optional and can try again later.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED) {
      return std::optional<Socket>();
    }
    return last_error();
  }
}

std::expected<std::vector<SocketAddress>, NetError> resolve(std::string_view address_text) {
  const auto split = detail::split_address(address_text);
  if (!split) return std::unexpected(split.error());
  const auto [host, port] = *split;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The port is already a number, so no service name has to be looked up.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string host_z(host);
  const std::string port_z = std::to_string(port);
  const int rc = ::getaddrinfo(host_z.c_str(), port_z.c_str(), &hints, &found);
  if (rc != 0) {
    // EAI_SYSTEM means that the cause is in errno; the other codes have their own texts.
    return std::unexpected(NetError{rc == EAI_SYSTEM ? error_text(errno) : ::gai_strerror(rc)});
  }
  std::vector<SocketAddress> out;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    SocketAddress address;
    std::memcpy(&address.storage, a->ai_addr, a->ai_addrlen);
    address.length = a->ai_addrlen;
    out.push_back(address);
  }
  ::freeaddrinfo(found);
  return out;
}

std::expected<Socket, NetError> connect(const SocketAddress& address,
                                        std::chrono::milliseconds timeout) {
  // Non-blocking while it connects, so that the wait is ours to bound.
  Socket s(::socket(address.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!s.valid()) return last_error();
  const auto deadline = Clock::now() + timeout;
  if (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0) {
    // EINPROGRESS is the normal answer of a non-blocking connect that has begun.
    if (errno != EINPROGRESS) return last_error();
    for (;;) {
      pollfd p{s.fd(), POLLOUT, 0};
      const int n = ::poll(&p, 1, poll_millis(deadline));
      // The deadline is a fixed instant, so a retry after a signal waits only for what is left of
      // the time.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return last_error();
      if (n == 0) return std::unexpected(NetError{"connection timed out"});
      break;
    }
    // A writable socket only says that the attempt is over, and a refused one is reported the same
    // way. SO_ERROR holds the real outcome, with 0 for success.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) return last_error();
    if (error != 0) return os_error(error);
  }
  const int flags = ::fcntl(s.fd(), F_GETFL);
  // Back to blocking mode, because read_exact treats EAGAIN as an error.
  if (flags < 0 || ::fcntl(s.fd(), F_SETFL, flags & ~O_NONBLOCK) != 0) return last_error();
  return s;
}

std::expected<void, NetError> set_no_delay(const Socket& socket) {
  const int on = 1;
  if (::setsockopt(socket.fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
    return last_error();
  }
  return {};
}

std::expected<Socket, NetError> duplicate(const Socket& socket) {
  // The new descriptor refers to the same open socket, so the two share the O_NONBLOCK mode, and a
  // shutdown through one ends the connection for both. Each must still be closed on its own.
  Socket s(::fcntl(socket.fd(), F_DUPFD_CLOEXEC, 0));
  if (!s.valid()) return last_error();
  return s;
}

// Ends both directions but keeps the descriptor open. A thread blocked in recv on the connection
// wakes up and sees the end of the stream.
void shutdown(const Socket& socket) {
  ::shutdown(socket.fd(), SHUT_RDWR);
}

std::expected<void, NetError> write_all(const Socket& socket, std::span<const std::uint8_t> bytes,
                                        std::chrono::milliseconds timeout) {
  // Each call sends what fits without blocking (the descriptor is shared
  // with the reader, so its own mode stays blocking); between calls the
  // writer waits for room, at most the time-out since the last progress.
  auto deadline = Clock::now() + timeout;
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a vanished peer an EPIPE error; without it the SIGPIPE signal would by
    // default end the process.
    const ssize_t n = ::send(socket.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(n));
      deadline = Clock::now() + timeout;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return last_error();
    pollfd p{socket.fd(), POLLOUT, 0};
    const int ready = ::poll(&p, 1, poll_millis(deadline));
    if (ready < 0 && errno != EINTR) return last_error();
    // Part of the bytes may already be sent, so the stream can stand in the middle of a message
    // after this error.
    if (ready == 0) return std::unexpected(NetError{std::string(kSendTimedOut)});
  }
  return {};
}

std::expected<std::size_t, NetError> send_some(const Socket& socket,
                                               std::span<const std::uint8_t> bytes) {
  for (;;) {
    const ssize_t n = ::send(socket.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    // No room now counts as 0 bytes sent, not as an error. After a short count the caller still
    // holds the rest.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return last_error();
  }
}

std::expected<void, NetError> read_exact(const Socket& socket, std::span<std::uint8_t> out) {
  while (!out.empty()) {
    const ssize_t n = ::recv(socket.fd(), out.data(), out.size(), 0);
    if (n > 0) {
      out = out.subspan(static_cast<std::size_t>(n));
    } else if (n == 0) {
      // The same error comes whether the peer closed before the first byte or after some of them;
      // in the second case the front of the buffer has already been overwritten.
      return std::unexpected(NetError{std::string(kEndOfStream)});
    } else if (errno != EINTR) {
      return last_error();
    }
  }
  return {};
}

}  // namespace socket
}  // namespace zef::client::net
