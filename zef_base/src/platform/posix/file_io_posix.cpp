// The POSIX side of the file helpers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "zef/base/file_io.hpp"

namespace zef {

// O_CLOEXEC keeps the descriptor out of programs started later. The mode 0644 matters only when
// flags include O_CREAT, and the umask still reduces it.
int open_path(const std::filesystem::path& path, int flags) {
  return ::open(path.c_str(), flags | O_CLOEXEC, 0644);
}

int stat_path(const std::filesystem::path& path, struct stat* out) {
  return ::stat(path.c_str(), out);
}

int make_folder(const std::filesystem::path& path) {
  return ::mkdir(path.c_str(), 0755);
}

std::optional<std::int64_t> change_time(const std::filesystem::path& path) {
  struct stat info {};
  // lstat, so a symbolic link reports its own change time and not that of its target.
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  // Nanoseconds since the epoch: 2 s and 5 ns give 2000000005.
  return std::int64_t{info.st_ctim.tv_sec} * 1'000'000'000 + info.st_ctim.tv_nsec;
}

std::FILE* fopen_path(const std::filesystem::path& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

int sync_fd(int fd) {
  return ::fsync(fd);
}

// Success means the content has been synced and the descriptor closed. The folder entry of a new
// file is not covered; sync_folder does that. O_TRUNC discards the old content at once, so a
// failure can leave the file empty or partly written.
std::expected<void, std::string> write_file_synced(const std::filesystem::path& path,
                                                   std::span<const std::uint8_t> bytes) {
  UniqueFd fd(open_path(path, O_WRONLY | O_CREAT | O_TRUNC));
  if (!fd.valid()) return std::unexpected(system_text(errno));
  if (auto written = write_all(fd.get(), bytes); !written) return written;
  if (::fsync(fd.get()) != 0) return std::unexpected(system_text(errno));
  // Closed by hand because the destructor would ignore an error.
  if (fd.close() != 0) return std::unexpected(system_text(errno));
  return {};
}

// pread leaves the file position alone. It may return fewer bytes than asked, 0 at the end of the
// file, or -1 with errno set.
std::int64_t read_at(int fd, std::uint8_t* out, std::size_t size, std::uint64_t offset) {
  return ::pread(fd, out, size, static_cast<off_t>(offset));
}

// Starts writing dirty pages out without waiting for them. It gives no durability, so the result
// is ignored and a sync is still needed.
void start_writeback(int fd, std::uint64_t offset, std::uint64_t length) {
  (void)::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length),
                          SYNC_FILE_RANGE_WRITE);
}

std::expected<void, std::string> flush_path(const std::filesystem::path& path) {
  UniqueFd fd(open_path(path, O_RDONLY));
  if (!fd.valid() || ::fsync(fd.get()) != 0) return std::unexpected(system_text(errno));
  return {};
}

// Makes created or renamed entries in the folder durable. This is best effort: failures are not
// reported.
void sync_folder(const std::filesystem::path& folder) {
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) (void)::fsync(dir.get());
}

// An existing target is replaced in one step. Both names must be on the same file system, or
// rename fails.
std::expected<void, std::string> rename_path(const std::filesystem::path& from,
                                             const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(system_text(errno));
  return {};
}

}  // namespace zef
