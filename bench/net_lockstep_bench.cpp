// The lockstep's Input-to-Step latency between two processes on loopback,
// both polling continuously, beside a plain TCP echo of the same frame
// sizes (an Input of two pads out, a two-machine Step back). The lockstep
// benchmark reports its ratio to the echo measured in the same run.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "zef/client/net/session.hpp"

namespace net = zef::client::net;
using namespace std::chrono_literals;

namespace {

// Mean seconds of one echo round trip, for the ratio.
double g_echo_seconds = 0.0;

net::SessionOptions loopback() {
  net::SessionOptions options;
  options.bind_address = "127.0.0.1";
  return options;
}

std::size_t frame_size(const net::Message& message) {
  return 4 + net::encode_message(message).size();
}

// A child process that runs `body` with the write end of a pipe; the parent
// gets the child's id and the read end.
template <typename Body>
std::pair<pid_t, int> fork_child(Body body) {
  int fds[2];
  if (::pipe(fds) != 0) std::abort();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    body(fds[1]);
    ::_exit(0);
  }
  ::close(fds[1]);
  return {pid, fds[0]};
}

std::uint16_t read_port(int fd) {
  std::uint16_t port = 0;
  if (::read(fd, &port, sizeof port) != sizeof port) std::abort();
  ::close(fd);
  return port;
}

void reap(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// The echo peer: answers every Input-sized frame with a Step-sized one.
void echo_server(int port_fd, std::size_t in_size, std::size_t out_size) {
  ::alarm(120);
  auto listener = net::socket::listen("127.0.0.1", 0);
  const std::uint16_t port = net::socket::local_port(*listener).value_or(0);
  if (::write(port_fd, &port, sizeof port) != sizeof port) return;
  std::optional<net::Socket> stream;
  while (!stream) {
    auto accepted = net::socket::accept(*listener);
    if (accepted && *accepted) stream = std::move(**accepted);
  }
  (void)net::socket::set_no_delay(*stream);
  net::Bytes in(in_size);
  const net::Bytes out(out_size, 1);
  while (net::socket::read_exact(*stream, in)) {
    if (!net::socket::write_all(*stream, out, 5000ms)) return;
  }
}

void BM_TcpEcho(benchmark::State& state) {
  net::Step step;
  step.actions.resize(2);
  const std::size_t in_size = frame_size(net::Input{0, std::vector<net::PadInput>(2), {}});
  const std::size_t out_size = frame_size(step);
  auto [pid, port_fd] = fork_child([&](int fd) { echo_server(fd, in_size, out_size); });
  const std::uint16_t port = read_port(port_fd);
  auto addresses = net::socket::resolve("127.0.0.1:" + std::to_string(port));
  auto stream = net::socket::connect(addresses->front(), 5000ms);
  (void)net::socket::set_no_delay(*stream);
  const net::Bytes out(in_size, 1);
  net::Bytes in(out_size);
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!net::socket::write_all(*stream, out, 5000ms) || !net::socket::read_exact(*stream, in)) {
      state.SkipWithError("echo failed");
      break;
    }
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
  if (state.iterations() > 0)
    g_echo_seconds = elapsed.count() / static_cast<double>(state.iterations());
  stream->close();
  reap(pid);
}

// The host: starts at the first joiner, keeps its own inputs far ahead and
// takes its released steps, polling without pause until the joiner leaves.
void lockstep_host(int port_fd) {
  ::alarm(120);  // never outlive the benchmark
  auto session = net::host(0, net::kVersion, {}, loopback());
  if (!session) return;
  const auto port = static_cast<std::uint16_t>(std::stoi(net::address_text(*session).substr(5)));
  if (::write(port_fd, &port, sizeof port) != sizeof port) return;
  bool started = false;
  std::uint32_t sent = 0;
  std::uint32_t taken = 0;
  for (;;) {
    for (const net::NetEvent& e : net::poll(*session)) {
      if (const auto* lobby = std::get_if<net::event::Lobby>(&e); lobby && lobby->count == 2) {
        started = net::start_game(*session, 1, {}, {}).has_value();
      }
      if (std::holds_alternative<net::event::MachineLeft>(e)) return;
    }
    if (!started) continue;
    while (sent < taken + 256) {
      net::send_input(*session, net::LocalInput{sent++, std::vector<net::PadInput>(2), {}});
    }
    while (net::take_step_inputs(*session, taken)) ++taken;
    std::this_thread::yield();
  }
}

void BM_LockstepInputToStep(benchmark::State& state) {
  auto [pid, port_fd] = fork_child(lockstep_host);
  const std::uint16_t port = read_port(port_fd);
  net::Session session =
      net::join("127.0.0.1:" + std::to_string(port), net::kVersion, {}, loopback());
  bool started = false;
  while (!started) {
    for (const net::NetEvent& e : net::poll(session)) {
      started = started || std::holds_alternative<net::event::Started>(e);
      if (std::holds_alternative<net::event::Ended>(e)) {
        state.SkipWithError("the session ended");
        reap(pid);
        return;
      }
    }
  }
  std::uint32_t step = 0;
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    net::send_input(session, net::LocalInput{step, std::vector<net::PadInput>(2), {}});
    while (!net::take_step_inputs(session, step)) {
      net::poll(session);
      std::this_thread::yield();
    }
    ++step;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
  if (state.iterations() > 0 && g_echo_seconds > 0.0) {
    const double mean = elapsed.count() / static_cast<double>(state.iterations());
    // The goal: at most 3.
    state.counters["ratio_to_echo"] = mean / g_echo_seconds;
  }
  net::leave(session, "");
  ::waitpid(pid, nullptr, 0);
}

}  // namespace

// The echo runs first; the lockstep reports its latency over the echo's.
BENCHMARK(BM_TcpEcho)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_LockstepInputToStep)->UseRealTime()->MinTime(1.0);
