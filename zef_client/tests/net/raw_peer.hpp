// A raw peer for network tests: one loopback socket on which the test
// writes and reads frames by hand, while something else (a session's poll)
// keeps running.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#endif

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>

#include "zef/client/net/connection.hpp"
#include "zef/client/net/message.hpp"
#include "zef/client/net/socket.hpp"

namespace zef::client::net::testing {

using namespace std::chrono_literals;

// What a read gave: a message, the end of the stream, or nothing in time.
struct StreamEnded {};
struct NothingYet {};
using Received = std::variant<Message, StreamEnded, NothingYet>;

class RawPeer {
 public:
  RawPeer() = default;
  explicit RawPeer(Socket socket) : socket_(std::move(socket)) {}

  // Connects to 127.0.0.1 on the port; an invalid peer on failure.
  static RawPeer connect(std::uint16_t port) {
    auto addresses = socket::resolve("127.0.0.1:" + std::to_string(port));
    if (!addresses || addresses->empty()) return {};
    auto s = socket::connect(addresses->front(), 5000ms);
    return s ? RawPeer(std::move(*s)) : RawPeer();
  }

  bool valid() const { return socket_.valid(); }
  const Socket& socket() const { return socket_; }

  bool send_bytes(const Bytes& bytes) {
    return socket::write_all(socket_, bytes, 5000ms).has_value();
  }
  bool send(const Message& message) { return send_bytes(frame_of(encode_message(message))); }

  // The next frame; `idle` runs while nothing has come, for at most `limit`.
  Received read(const std::function<void()>& idle, std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
#ifdef _WIN32
      WSAPOLLFD p{socket_.fd(), POLLIN, 0};
      if (::WSAPoll(&p, 1, 1) > 0) break;
#else
      pollfd p{socket_.fd(), POLLIN, 0};
      if (::poll(&p, 1, 1) > 0) break;
#endif
      if (std::chrono::steady_clock::now() >= deadline) return NothingYet{};
      if (idle) idle();
    }
    std::uint8_t prefix[4];
    if (!socket::read_exact(socket_, prefix)) return StreamEnded{};
    Bytes bytes(prefix[0] | (prefix[1] << 8) | (prefix[2] << 16) |
                (static_cast<std::uint32_t>(prefix[3]) << 24));
    if (!socket::read_exact(socket_, bytes)) return StreamEnded{};
    auto message = decode_message(bytes);
    if (!message) return StreamEnded{};
    return std::move(*message);
  }

  // Reads until a message of type T comes; nothing at the end or in time.
  template <typename T>
  std::optional<T> read_until(const std::function<void()>& idle,
                              std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      Received r = read(idle, std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now()));
      if (auto* m = std::get_if<Message>(&r)) {
        if (auto* t = std::get_if<T>(m)) return std::move(*t);
        continue;
      }
      return std::nullopt;
    }
    return std::nullopt;
  }

  // True when the stream ends (messages before the end are skipped) in time.
  bool ends(const std::function<void()>& idle, std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      Received r = read(idle, std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now()));
      if (std::holds_alternative<StreamEnded>(r)) return true;
      if (std::holds_alternative<NothingYet>(r)) return false;
    }
    return false;
  }

 private:
  Socket socket_;
};

// A listening raw host on 127.0.0.1 with a system-chosen port.
struct RawListener {
  Socket socket;
  std::uint16_t port = 0;

  static RawListener open() {
    RawListener l;
    auto s = socket::listen("127.0.0.1", 0);
    if (!s) return l;
    l.socket = std::move(*s);
    l.port = socket::local_port(l.socket).value_or(0);
    return l;
  }

  // The next connection; `idle` runs while none waits.
  RawPeer accept(const std::function<void()>& idle, std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      auto accepted = socket::accept(socket);
      if (accepted && *accepted) return RawPeer(std::move(**accepted));
      if (idle) idle();
      std::this_thread::sleep_for(1ms);
    }
    return {};
  }
};

}  // namespace zef::client::net::testing
