// The socket layer over Winsock. Every socket is non-blocking, the
// descriptors of one connection included (the mode belongs to the socket,
// which they share), and the layer waits itself with select: a read or write
// never blocks inside the system for longer than a short slice, so a
// shutdown from another descriptor of the connection ends it at once.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "net/socket_common.hpp"
#include "zef/base/platform.hpp"
#include "zef/client/net/socket.hpp"

namespace zef::client::net {

// Socket keeps its handle as a NativeSocket and native() casts it back, so a narrower type would
// lose bits.
static_assert(sizeof(SOCKET) == sizeof(NativeSocket));
// A failed WSASocketW or accept returns INVALID_SOCKET, which goes straight into a Socket. valid()
// can report that failure only if both names have the same value.
static_assert(INVALID_SOCKET == kNoSocket);
// text() and connect() copy sizeof(sockaddr_storage) bytes out of the shared type, so a smaller
// one would be read past its end.
static_assert(sizeof(sockaddr_storage) == sizeof(SocketAddressStorage));
static_assert(alignof(sockaddr_storage) <= alignof(SocketAddressStorage));

namespace {

using Clock = std::chrono::steady_clock;

// The longest a wait inside the system lasts before the layer looks again.
constexpr auto kWaitSlice = std::chrono::milliseconds(100);

// Winsock's failures worded as the POSIX side words their counterparts, so
// that messages match across systems; the system's text for the others.
std::string error_text(int error) {
  // Codes reach this from WSAGetLastError, from SO_ERROR, and from WSAStartup and GetAddrInfoW,
  // which return theirs directly.
  switch (error) {
    case WSAEINTR:
      return "Interrupted system call";
    case WSAEBADF:
    case WSAENOTSOCK:  // an invalid or closed SOCKET
      return "Bad file descriptor";
    case WSAEACCES:
      return "Permission denied";
    case WSAEINVAL:
      return "Invalid argument";
    case WSAEMFILE:
      return "Too many open files";
    case WSAEWOULDBLOCK:
      return "Resource temporarily unavailable";
    case WSAEAFNOSUPPORT:
      return "Address family not supported by protocol";
    case WSAEADDRINUSE:
      return "Address already in use";
    case WSAEADDRNOTAVAIL:
      return "Cannot assign requested address";
    case WSAENETDOWN:
      return "Network is down";
    case WSAENETUNREACH:
      return "Network is unreachable";
    case WSAECONNABORTED:
      return "Software caused connection abort";
    case WSAECONNRESET:
      return "Connection reset by peer";
    case WSAENOBUFS:
      return "No buffer space available";
    case WSAENOTCONN:
      return "Transport endpoint is not connected";
    case WSAESHUTDOWN:
      return "Cannot send after transport endpoint shutdown";
    case WSAETIMEDOUT:
      return "Connection timed out";
    case WSAECONNREFUSED:
      return "Connection refused";
    case WSAEHOSTUNREACH:
      return "No route to host";
    // This and the next three are name lookup results, which resolve() passes on from
    // GetAddrInfoW.
    case WSAHOST_NOT_FOUND:
      return "Name or service not known";
    case WSATRY_AGAIN:
      return "Temporary failure in name resolution";
    case WSANO_RECOVERY:
      return "Non-recoverable failure in name resolution";
    case WSANO_DATA:
      return "No address associated with hostname";
    default:
      return windows_error_text(static_cast<std::uint32_t>(error));
  }
}

std::unexpected<NetError> os_error(int error) {
  return std::unexpected(NetError{error_text(error)});
}
std::unexpected<NetError> last_error() {
  return os_error(::WSAGetLastError());
}

// Winsock starts once per process, before the first socket.
std::expected<void, NetError> start_winsock() {
  static std::once_flag once;
  // Kept for the whole process: if the start fails, later calls report the same error without
  // trying again.
  static int result = 0;
  std::call_once(once, [] {
    WSADATA data;
    result = ::WSAStartup(MAKEWORD(2, 2), &data);
  });
  // WSAStartup returns its error code itself, and WSAGetLastError cannot be relied on before a
  // successful start, so result is used here.
  if (result != 0) return os_error(result);
  return {};
}

SOCKET native(const Socket& socket) {
  return static_cast<SOCKET>(socket.fd());
}

std::expected<void, NetError> set_non_blocking(SOCKET s) {
  // Every loop in this layer counts on WSAEWOULDBLOCK coming back at once. On a blocking socket,
  // send and recv would wait inside the system, past the slices and deadlines kept here.
  u_long on = 1;
  if (::ioctlsocket(s, FIONBIO, &on) != 0) return last_error();
  return {};
}

// A TCP socket of the family, not inherited by child processes, non-blocking.
std::expected<Socket, NetError> open_stream(int family) {
  // Has to come before WSASocketW, which fails until Winsock has been started.
  if (auto r = start_winsock(); !r) return std::unexpected(r.error());
  Socket s(::WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                        WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
  if (!s.valid()) return last_error();
  if (auto r = set_non_blocking(native(s)); !r) return std::unexpected(r.error());
  return s;
}

enum class Ready { Yes, No };

// Waits until the socket can be read (or written), at most until the
// deadline and at most one slice.
std::expected<Ready, NetError> wait(SOCKET s, bool write, Clock::time_point deadline) {
  // A deadline already past gives zero, which makes select a plain poll. One far off, such as
  // kForever, is cut to a slice, so Ready::No does not mean that the deadline was reached; callers
  // check the clock themselves.
  const auto left =
      std::clamp<Clock::duration>(deadline - Clock::now(), Clock::duration::zero(), kWaitSlice);
  // Rounded up so that a remainder below a microsecond still waits instead of turning the caller's
  // loop into a run of polls. A slice is 100000 microseconds at most, so the seconds field can
  // stay 0.
  const auto micros = std::chrono::ceil<std::chrono::microseconds>(left).count();
  timeval timeout{0, static_cast<long>(micros)};
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(s, &ready);
  // A failed connect shows in the exception set.
  fd_set failed;
  FD_ZERO(&failed);
  FD_SET(s, &failed);
  // Winsock ignores the first argument. A socket in the failed set counts as ready too, so
  // Ready::Yes promises no success: the caller learns the outcome from its next call.
  const int n = ::select(0, write ? nullptr : &ready, write ? &ready : nullptr, &failed, &timeout);
  if (n == SOCKET_ERROR) return last_error();
  return n > 0 ? Ready::Yes : Ready::No;
}

// Stands for no deadline; wait() cuts it down to one slice each time.
constexpr auto kForever = Clock::time_point::max();

}  // namespace

void Socket::close() {
  // fd_ is emptied as the handle is taken out, so a second close does nothing and cannot hit a new
  // socket that was given the same number.
  if (valid()) ::closesocket(static_cast<SOCKET>(std::exchange(fd_, kNoSocket)));
}

std::string SocketAddress::text() const {
  sockaddr_storage address;
  // Copied with memcpy into the real address types, as reading the shared storage through a cast
  // pointer would break the aliasing rules.
  std::memcpy(&address, &storage, sizeof address);
  char host[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET6) {
    sockaddr_in6 a;
    std::memcpy(&a, &address, sizeof a);
    ::inet_ntop(AF_INET6, &a.sin6_addr, host, sizeof host);
    // The brackets keep the colons of the address apart from the one before the port, as in
    // [::1]:80.
    return fmt::format("[{}]:{}", host, ntohs(a.sin6_port));
  }
  sockaddr_in a;
  std::memcpy(&a, &address, sizeof a);
  ::inet_ntop(AF_INET, &a.sin_addr, host, sizeof host);
  return fmt::format("{}:{}", host, ntohs(a.sin_port));
}

namespace socket {

std::expected<Socket, NetError> listen(std::string_view address, std::uint16_t port) {
  const std::string host(address);
  sockaddr_in v4{};
  sockaddr_in6 v6{};
  const sockaddr* bound = nullptr;
  int length = 0;
  // Takes numeric addresses, trying IPv4 and then IPv6. A host name such as localhost matches
  // neither and gives the syntax error; names are looked up in resolve() alone.
  if (::inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    // bound points into v4 or v6, which are declared outside the branches so that they are still
    // there for the bind below.
    bound = reinterpret_cast<const sockaddr*>(&v4);
    length = sizeof v4;
  } else if (::inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    bound = reinterpret_cast<const sockaddr*>(&v6);
    length = sizeof v6;
  } else {
    return std::unexpected(NetError{"invalid IP address syntax"});
  }
  auto s = open_stream(bound->sa_family);
  if (!s) return std::unexpected(s.error());
  // No SO_REUSEADDR: on Windows it would let another socket take the port.
  if (::bind(native(*s), bound, length) != 0) return last_error();
  if (::listen(native(*s), SOMAXCONN) != 0) return last_error();
  return std::move(*s);
}

// Tells which port the system chose when listen() was given port 0. The family decides which
// structure to read, and ntohs turns the port from network to host order.
std::expected<std::uint16_t, NetError> local_port(const Socket& socket) {
  sockaddr_storage storage{};
  int length = sizeof storage;
  if (::getsockname(native(socket), reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
    return last_error();
  }
  if (storage.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
  }
  return ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
}

std::expected<std::optional<Socket>, NetError> accept(const Socket& listener) {
  for (;;) {
    // The accepted socket takes the listener's non-blocking mode.
    Socket s(::accept(native(listener), nullptr, nullptr));
    if (s.valid()) {
      (void)::SetHandleInformation(reinterpret_cast<HANDLE>(native(s)), HANDLE_FLAG_INHERIT, 0);
      // Set on the new socket directly, so that its reads and writes do not depend on what it took
      // over from the listener.
      if (auto r = set_non_blocking(native(s)); !r) return std::unexpected(r.error());
      return std::optional<Socket>(std::move(s));
    }
    const int error = ::WSAGetLastError();
    if (error == WSAEINTR) continue;
    // An empty optional means that there is no connection now, not that the listener failed: none
    // is pending, or the peer reset it before it was accepted. The caller can simply ask again.
    if (error == WSAEWOULDBLOCK || error == WSAECONNRESET) return std::optional<Socket>();
    return os_error(error);
  }
}

std::expected<std::vector<SocketAddress>, NetError> resolve(std::string_view address_text) {
  const auto split = detail::split_address(address_text);
  if (!split) return std::unexpected(split.error());
  const auto [host, port] = *split;
  if (auto r = start_winsock(); !r) return std::unexpected(r.error());
  // The wide form takes host names outside ASCII.
  ADDRINFOW hints{};
  // AF_UNSPEC asks for IPv4 and IPv6 addresses alike, and the stream type keeps an address from
  // being listed once for each socket type.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The port is already a number, so no service name has to be looked up.
  hints.ai_flags = AI_NUMERICSERV;
  ADDRINFOW* found = nullptr;
  const std::wstring host_w = widen(host);
  const std::wstring port_w = std::to_wstring(port);
  const int rc = ::GetAddrInfoW(host_w.c_str(), port_w.c_str(), &hints, &found);
  // GetAddrInfoW returns its error code, so rc is worded directly. found holds a list to be freed
  // only on success.
  if (rc != 0) return os_error(rc);
  std::vector<SocketAddress> out;
  // Copies each address out in the order the system gave, so the result no longer depends on the
  // list freed below. An address too long for the storage is passed over.
  for (const ADDRINFOW* a = found; a != nullptr; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(SocketAddressStorage)) continue;
    SocketAddress address;
    std::memcpy(&address.storage, a->ai_addr, a->ai_addrlen);
    address.length = static_cast<SocketAddressLength>(a->ai_addrlen);
    out.push_back(address);
  }
  ::FreeAddrInfoW(found);
  return out;
}

std::expected<Socket, NetError> connect(const SocketAddress& address,
                                        std::chrono::milliseconds timeout) {
  sockaddr_storage storage;
  std::memcpy(&storage, &address.storage, sizeof storage);
  auto s = open_stream(storage.ss_family);
  if (!s) return std::unexpected(s.error());
  // One deadline covers the whole attempt. A time-out of 250 ms is waited out as slices of about
  // 100, 100 and 50 ms.
  const auto deadline = Clock::now() + timeout;
  if (::connect(native(*s), reinterpret_cast<const sockaddr*>(&storage), address.length) != 0) {
    // WSAEWOULDBLOCK is the normal answer of a non-blocking connect and means that the attempt is
    // under way. Other codes are final.
    if (::WSAGetLastError() != WSAEWOULDBLOCK) return last_error();
    for (;;) {
      auto ready = wait(native(*s), true, deadline);
      if (!ready) return std::unexpected(ready.error());
      if (*ready == Ready::Yes) break;
      // Checked after the wait, so even a time-out of zero looks at the socket once before giving
      // up.
      if (Clock::now() >= deadline) return std::unexpected(NetError{"connection timed out"});
    }
    int error = 0;
    int length = sizeof error;
    // select reports a refused connection as ready too; SO_ERROR tells the two apart, with 0 for a
    // connection that stands.
    if (::getsockopt(native(*s), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) !=
        0) {
      return last_error();
    }
    if (error != 0) return os_error(error);
  }
  return std::move(*s);
}

std::expected<void, NetError> set_no_delay(const Socket& socket) {
  const BOOL on = TRUE;
  if (::setsockopt(native(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
                   sizeof on) != 0) {
    return last_error();
  }
  return {};
}

std::expected<Socket, NetError> duplicate(const Socket& socket) {
  WSAPROTOCOL_INFOW info;
  // Naming this same process makes info describe the socket for use here. WSASocketW below turns
  // it into a second descriptor of the same socket, and the system closes the connection only when
  // both are closed.
  if (::WSADuplicateSocketW(native(socket), ::GetCurrentProcessId(), &info) != 0) {
    return last_error();
  }
  Socket s(::WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0,
                        WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
  if (!s.valid()) return last_error();
  if (auto r = set_non_blocking(native(s)); !r) return std::unexpected(r.error());
  return s;
}

// Ends both directions for all descriptors of the connection but closes none of them, so each
// Socket must still be closed. A failure, as on a socket that is not connected, is ignored.
void shutdown(const Socket& socket) {
  ::shutdown(native(socket), SD_BOTH);
}

std::expected<void, NetError> write_all(const Socket& socket, std::span<const std::uint8_t> bytes,
                                        std::chrono::milliseconds timeout) {
  // Waits for room at most the time-out since the last progress.
  auto deadline = Clock::now() + timeout;
  // After an error or a time-out some of the bytes may already be sent, and the caller is not told
  // how many, so the stream cannot be picked up again from a known place.
  while (!bytes.empty()) {
    const auto sent = send_some(socket, bytes);
    if (!sent) return std::unexpected(sent.error());
    // Each send that gets something out starts the time-out afresh. A large write to a slow peer
    // can therefore last far longer than the time-out, as long as it keeps moving.
    if (*sent > 0) {
      bytes = bytes.subspan(*sent);
      deadline = Clock::now() + timeout;
      continue;
    }
    if (Clock::now() >= deadline) return std::unexpected(NetError{std::string(kSendTimedOut)});
    // Whether the socket became ready or the slice just ran out makes no difference here: the loop
    // tries to send again, and the clock check above decides when to stop.
    if (auto ready = wait(native(socket), true, deadline); !ready) {
      return std::unexpected(ready.error());
    }
  }
  return {};
}

std::expected<std::size_t, NetError> send_some(const Socket& socket,
                                               std::span<const std::uint8_t> bytes) {
  // send takes an int, so one call is held to 1 GiB. A longer span is sent in part, and write_all
  // goes on with the rest.
  const int size = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 30));
  const int n = ::send(native(socket), reinterpret_cast<const char*>(bytes.data()), size, 0);
  if (n >= 0) return static_cast<std::size_t>(n);
  // A full send buffer is reported as 0 bytes, not as an error, so callers have to take 0 as a
  // sign to wait and try again.
  if (::WSAGetLastError() == WSAEWOULDBLOCK) return 0;
  return last_error();
}

std::expected<void, NetError> read_exact(const Socket& socket, std::span<std::uint8_t> out) {
  // Returns success only with out full. An empty span succeeds without touching the socket, and
  // when the stream ends halfway the bytes already read stay in out while the call reports the end
  // of stream.
  while (!out.empty()) {
    const int size = static_cast<int>(std::min<std::size_t>(out.size(), 1 << 30));
    // size is never 0 inside this loop, so a result of 0 can only mean that the peer has ended its
    // side.
    const int n = ::recv(native(socket), reinterpret_cast<char*>(out.data()), size, 0);
    if (n > 0) {
      out = out.subspan(static_cast<std::size_t>(n));
    } else if (const int error = n == 0 ? WSAESHUTDOWN : ::WSAGetLastError();
               error == WSAESHUTDOWN) {
      // A shutdown on this side ends the stream, as the peer's does.
      return std::unexpected(NetError{std::string(kEndOfStream)});
    } else if (error != WSAEWOULDBLOCK) {
      // What is left after this is WSAEWOULDBLOCK, for which the loop waits a slice and reads
      // again. There is no time-out: a silent peer holds the call until data, an error or a
      // shutdown comes.
      return os_error(error);
    } else if (auto ready = wait(native(socket), false, kForever); !ready) {
      return std::unexpected(ready.error());
    }
  }
  return {};
}

}  // namespace socket
}  // namespace zef::client::net
