/*
 * Wraps raw descriptors in an owning type and builds complete writes and size-limited reads on
 * them. Failures come back as values carrying the system's error text, and calls interrupted by a
 * signal are repeated. A read by path checks the size first, then hands its open descriptor to the
 * descriptor version, which checks again.
 */
#include "zef/base/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace zef {

std::string system_text(int error) { return std::generic_category().message(error); }

namespace {

// Windows' read and write take an unsigned int count.
#ifdef _WIN32
unsigned int io_count(std::size_t size) {
  // The cap of 1 GiB makes the cast lossless. A larger buffer is transferred in part, which the
  // loop in write_all makes up for.
  return static_cast<unsigned int>(std::min<std::size_t>(size, 1u << 30));
}
#else
std::size_t io_count(std::size_t size) { return size; }
#endif

}  // namespace

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed before the new one is taken; release() leaves the other
    // object at -1, so one owner remains.
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

// Hands back the result of the close, which the destructor would drop. The field is cleared even
// on failure, so the destructor does not close the same number twice.
int UniqueFd::close() {
  const int rc = ::close(fd_);
  fd_ = -1;
  return rc;
}

std::expected<void, std::string> write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const auto n = ::write(fd, bytes.data(), io_count(bytes.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_text(errno));
    }
    // No progress on a non-empty buffer would otherwise loop forever.
    if (n == 0) return std::unexpected(std::string("failed to write whole buffer"));
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<std::size_t, std::string> read_some(int fd, std::span<std::uint8_t> out) {
  while (true) {
    const auto n = ::read(fd, out.data(), io_count(out.size()));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(system_text(errno));
  }
}

std::expected<std::vector<std::uint8_t>, ReadError> read_file_bounded(
    const std::filesystem::path& path, std::uint64_t limit) {
  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(path, ec);
  if (ec) return std::unexpected(ReadError{false, ec.message(), false, ec.value()});
  if (size > limit) return std::unexpected(ReadError{true, {}});

  UniqueFd fd(open_path(path, O_RDONLY));
  if (!fd.valid()) return std::unexpected(ReadError{false, system_text(errno), false, errno});
  return read_fd_bounded(fd.get(), limit);
}

std::expected<std::vector<std::uint8_t>, ReadError> read_fd_bounded(int fd, std::uint64_t limit) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    return std::unexpected(ReadError{false, system_text(errno), false, errno});
  }
  // st_size bounds the content of regular files only; for pipes and devices the loop below
  // enforces the limit.
  if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > limit) {
    return std::unexpected(ReadError{true, {}});
  }
  constexpr std::uint64_t kStep = 1 << 16;
  std::vector<std::uint8_t> out;
  std::uint64_t filled = 0;
  for (;;) {
    // Asks for up to one byte more than the limit, to tell a full file from one too long. With
    // limit 100, the first request is 101 bytes; if all arrive, the next is 0 and the loop ends
    // with filled > limit.
    const std::uint64_t want = std::min(kStep, limit + 1 - filled);
    if (want == 0) break;
    out.resize(filled + want);
    const auto n = read_some(fd, std::span(out).subspan(filled, want));
    if (!n) return std::unexpected(ReadError{false, n.error(), false, errno});
    if (*n == 0) break;
    filled += *n;
  }
  // The last flag is set only here, where the excess was found by reading and not from a reported
  // size.
  if (filled > limit) return std::unexpected(ReadError{true, {}, true});
  out.resize(filled);
  return out;
}

}  // namespace zef
