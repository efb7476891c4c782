// File access shared by the importer's modules. Reads refuse FIFOs, devices
// and sockets before opening them for reading, so that a read of outside
// input never blocks on a FIFO or runs on without end from a device.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace zef::install::file_io {

// The system's text for an errno value.
std::string system_text(int error);

// An open file descriptor, closed when the object ends.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd();
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

inline constexpr std::string_view kNotRegularText = "not a regular file";

// Opens the file (following links) for reading. A FIFO, device or socket is
// refused with "not a regular file" without being opened for reading; a
// folder opens, and reading it fails. Other failures give the system's text.
std::expected<Fd, std::string> open_for_reading(const std::filesystem::path& path);

// The SHA-256 digest of the file's bytes (lower-case hex), read piece by piece.
std::expected<std::string, std::string> sha256_file(const std::filesystem::path& path);

enum class Create {
  New,      // fails when the file exists
  Replace,  // creates or truncates
};

// Writes the bytes to the file; with `sync` the file is written through to
// the disk before it is closed. The error is the system's text.
std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::span<const std::uint8_t> bytes, Create create,
                                            bool sync);
std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::string_view bytes, Create create, bool sync);

}  // namespace zef::install::file_io
