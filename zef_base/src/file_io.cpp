#include "zef/base/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace zef {

std::string system_text(int error) { return std::generic_category().message(error); }

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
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

int UniqueFd::close() {
  const int rc = ::close(fd_);
  fd_ = -1;
  return rc;
}

std::expected<void, std::string> write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_text(errno));
    }
    if (n == 0) return std::unexpected(std::string("failed to write whole buffer"));
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<std::size_t, std::string> read_some(int fd, std::span<std::uint8_t> out) {
  while (true) {
    const ssize_t n = ::read(fd, out.data(), out.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(system_text(errno));
  }
}

std::expected<void, std::string> write_file_synced(const std::filesystem::path& path,
                                                   std::span<const std::uint8_t> bytes) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd.valid()) return std::unexpected(system_text(errno));
  if (auto written = write_all(fd.get(), bytes); !written) return written;
  if (::fsync(fd.get()) != 0) return std::unexpected(system_text(errno));
  if (fd.close() != 0) return std::unexpected(system_text(errno));
  return {};
}

void sync_folder(const std::filesystem::path& folder) {
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) (void)::fsync(dir.get());
}

std::expected<void, std::string> rename_path(const std::filesystem::path& from,
                                             const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(system_text(errno));
  return {};
}

std::expected<std::vector<std::uint8_t>, ReadError> read_file_bounded(
    const std::filesystem::path& path, std::uint64_t limit) {
  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(path, ec);
  if (ec) return std::unexpected(ReadError{false, ec.message(), false, ec.value()});
  if (size > limit) return std::unexpected(ReadError{true, {}});

  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(ReadError{false, system_text(errno), false, errno});
  return read_fd_bounded(fd.get(), limit);
}

std::expected<std::vector<std::uint8_t>, ReadError> read_fd_bounded(int fd, std::uint64_t limit) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    return std::unexpected(ReadError{false, system_text(errno), false, errno});
  }
  if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > limit) {
    return std::unexpected(ReadError{true, {}});
  }
  constexpr std::uint64_t kStep = 1 << 16;
  std::vector<std::uint8_t> out;
  std::uint64_t filled = 0;
  for (;;) {
    const std::uint64_t want = std::min(kStep, limit + 1 - filled);
    if (want == 0) break;
    out.resize(filled + want);
    const auto n = read_some(fd, std::span(out).subspan(filled, want));
    if (!n) return std::unexpected(ReadError{false, n.error(), false, errno});
    if (*n == 0) break;
    filled += *n;
  }
  if (filled > limit) return std::unexpected(ReadError{true, {}, true});
  out.resize(filled);
  return out;
}

}  // namespace zef
