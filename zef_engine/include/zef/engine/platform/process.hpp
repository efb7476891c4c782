// Child processes of the game: a program started from an argument vector,
// never through a shell, with standard input and standard error on the null
// device and standard output on a pipe whose reading end the parent keeps.
//
// The child is polled without blocking, stopped with SIGKILL (on Windows
// TerminateProcess, with exit code 1) and then waited for. Dropping a Child
// closes the parent's pipe end and leaves a process that still runs alone: a
// program that exits does not end its children. On Windows the child gets no
// console window (CREATE_NO_WINDOW) and its command line is quoted so that
// the C runtime's parsing gives back each argument as given.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "zef/base/file_io.hpp"

namespace zef::engine::process {

#ifdef _WIN32
using ProcessId = std::uint32_t;
#else
using ProcessId = pid_t;
#endif

// How a child ended: its exit code, or the signal that ended it.
struct ExitStatus {
  enum class Kind : std::uint8_t { Code, Signal };
  Kind kind = Kind::Code;
  int value = 0;

  bool success() const { return kind == Kind::Code && value == 0; }
  bool operator==(const ExitStatus&) const = default;
};

// "exit code: N" or "signal: N".
std::string describe(const ExitStatus& status);

// The running program's own file.
std::expected<std::filesystem::path, std::string> current_executable();

class Child {
 public:
  // Starts `program` with `args` after its own path as argv[0]. The error is
  // the system's text.
  static std::expected<Child, std::string> spawn(const std::filesystem::path& program,
                                                 std::span<const std::string> args);

  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  ProcessId id() const { return pid_; }

  // The reading end of the child's standard output; invalid once taken.
  UniqueFd take_output() { return std::move(output_); }

  // The exit status once the child has ended (it is then reaped), none while
  // it runs.
  std::expected<std::optional<ExitStatus>, std::string> try_wait();

  // Sends SIGKILL unless the child has already been reaped.
  std::expected<void, std::string> kill();

  // Blocks until the child has ended.
  std::expected<ExitStatus, std::string> wait();

 private:
#ifdef _WIN32
  Child(ProcessId pid, void* handle, UniqueFd output)
      : pid_(pid), handle_(handle), output_(std::move(output)) {}

  ProcessId pid_ = 0;
  void* handle_ = nullptr;  // the process's HANDLE
#else
  Child(ProcessId pid, UniqueFd output) : pid_(pid), output_(std::move(output)) {}

  ProcessId pid_ = -1;
#endif
  UniqueFd output_;
  std::optional<ExitStatus> ended_;
};

}  // namespace zef::engine::process
