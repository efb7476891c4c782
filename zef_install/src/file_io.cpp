/*
 * Opens files for reading after checking their type, hashes them piece by piece, and writes whole
 * buffers out. Hashing goes through the same checked open, so it refuses what that refuses.
 * Failures come back as text inside std::expected.
 */
#include "file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "zef/base/sha256.hpp"

namespace zef::install::file_io {

namespace {

constexpr std::size_t kReadPiece = 1'048'576;

#ifdef _WIN32
// Windows: no sockets or block devices among paths.
bool refused(unsigned mode, Devices) { return S_ISFIFO(mode) || S_ISCHR(mode); }
constexpr int kOpenFlags = O_RDONLY;
#else
bool refused(mode_t mode, Devices devices) {
  // Block devices are decided here alone: Devices::Block lets them pass, while the types below
  // stay refused either way.
  if (S_ISBLK(mode)) return devices != Devices::Block;
  return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISSOCK(mode);
}
// Non-blocking, in case the file was swapped for a FIFO since the check.
constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK;
#endif

}  // namespace

std::expected<UniqueFd, std::string> open_for_reading(const std::filesystem::path& path,
                                                      Devices devices) {
  struct stat info {};
  if (stat_path(path, &info) != 0) return std::unexpected(system_text(errno));
  if (refused(info.st_mode, devices)) return std::unexpected(std::string(kNotRegularText));
  UniqueFd fd(open_path(path, kOpenFlags));
  if (!fd.valid()) return std::unexpected(system_text(errno));
  // The first check judged whatever the path named then; this one judges the file actually opened,
  // which can no longer be swapped.
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(system_text(errno));
  if (refused(info.st_mode, devices)) return std::unexpected(std::string(kNotRegularText));
  return fd;
}

std::expected<std::string, std::string> sha256_file(const std::filesystem::path& path) {
  auto fd = open_for_reading(path);
  if (!fd) return std::unexpected(fd.error());
  Sha256 digest;
  std::vector<std::uint8_t> buffer(kReadPiece);
  while (true) {
    const auto n = read_some(fd->get(), buffer);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    // A read may fill only part of the buffer. If the last one returns 4 bytes, the rest still
    // holds the previous piece and must stay out of the digest.
    digest.update(std::span(buffer).first(*n));
  }
  return digest.hex_digest();
}

std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::span<const std::uint8_t> bytes, Create create,
                                            Writeback writeback) {
  // O_TRUNC empties an existing file at open, so a write that fails later has already lost the old
  // content.
  const int flags = O_WRONLY | O_CREAT | (create == Create::New ? O_EXCL : O_TRUNC);
  UniqueFd fd(open_path(path, flags));
  if (!fd.valid()) return std::unexpected(system_text(errno));
  if (auto written = write_all(fd.get(), bytes); !written) return written;
  // Only a head start for a later flush: a failure shows there.
  if (writeback == Writeback::Start) start_writeback(fd.get(), 0, 0);
  // Closed explicitly because some file systems report a failed write only here.
  if (fd.close() != 0) return std::unexpected(system_text(errno));
  return {};
}

std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::string_view bytes, Create create) {
  return write_file(
      path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), create);
}

}  // namespace zef::install::file_io
