// File helpers with errors as values: bounded whole-file reads and writes
// that reach the disk before a rename makes them visible. Descriptors are the
// C runtime's on every system; paths are wide-character on Windows.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zef {

// The system's text for an errno value ("No such file or directory").
std::string system_text(int error);

// An open file descriptor, closed when the object ends.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  // Closes now and returns close()'s result (0 on success).
  int close();

 private:
  int fd_ = -1;
};

// Opens `path` with open(2)'s flags (O_RDONLY, O_WRONLY, O_CREAT, O_TRUNC,
// O_EXCL), not inherited by child processes, binary on Windows, mode 0644
// where it creates. -1 with errno on failure.
int open_path(const std::filesystem::path& path, int flags);

// stat(2) for any path (_wstat64 on Windows, where `struct stat` is 64-bit
// with _FILE_OFFSET_BITS=64); -1 with errno on failure.
int stat_path(const std::filesystem::path& path, struct stat* out);

// mkdir(2) with mode 0755 for any path; -1 with errno (EEXIST when it is
// there) on failure.
int make_folder(const std::filesystem::path& path);

// When the entry itself (not what a link names) last changed, renames
// included, in nanoseconds of the system's clock; nullopt when it cannot be
// read.
std::optional<std::int64_t> change_time(const std::filesystem::path& path);

// fopen for any path (wide-character on Windows, where "b" matters).
std::FILE* fopen_path(const std::filesystem::path& path, const char* mode);

// Flushes an open file's data to the disk (fsync); -1 with errno on failure.
int sync_fd(int fd);

// Writes every byte, retrying on EINTR and short writes; a write that takes
// no byte fails with "failed to write whole buffer".
std::expected<void, std::string> write_all(int fd, std::span<const std::uint8_t> bytes);

// Reads what is there into `out`, retrying on EINTR; the count read, 0 at
// the end of the file.
std::expected<std::size_t, std::string> read_some(int fd, std::span<std::uint8_t> out);

// Creates or truncates `path`, writes the bytes and flushes them to disk.
std::expected<void, std::string> write_file_synced(const std::filesystem::path& path,
                                                   std::span<const std::uint8_t> bytes);

// pread(2): up to `size` bytes at `offset` without moving the file position;
// the count read (0 at the end), -1 with errno on failure.
std::int64_t read_at(int fd, std::uint8_t* out, std::size_t size, std::uint64_t offset);

// Asks the system to start writing a byte range (length 0: to the end) to
// the disk without waiting, as a head start for a later flush; where there is
// no such call it does nothing.
void start_writeback(int fd, std::uint64_t offset, std::uint64_t length);

// Flushes a closed file's data to the disk by its path.
std::expected<void, std::string> flush_path(const std::filesystem::path& path);

// Flushes a folder's entries (after a rename); failures are ignored.
void sync_folder(const std::filesystem::path& folder);

// Replaces `to` with `from` (rename(2); MoveFileExW with write-through on
// Windows), with the system's text on failure.
std::expected<void, std::string> rename_path(const std::filesystem::path& from,
                                             const std::filesystem::path& to);

// Why a bounded read failed.
struct ReadError {
  bool too_large = false;  // more than the limit arrived
  std::string text;        // the system's text otherwise
  bool grew = false;       // too large only after it was measured: it grew
  int code = 0;            // the errno value of a system failure
};

// Reads a whole file of at most `limit` bytes. The size is checked first and
// at most limit + 1 bytes are read, so a file that grows is refused as well.
std::expected<std::vector<std::uint8_t>, ReadError> read_file_bounded(
    const std::filesystem::path& path, std::uint64_t limit);

// Reads an open descriptor to its end, at most `limit` bytes: a regular file
// larger than the limit is refused unread; anything else (a pipe, a file that
// grows) is refused once limit + 1 bytes have arrived.
std::expected<std::vector<std::uint8_t>, ReadError> read_fd_bounded(int fd, std::uint64_t limit);

}  // namespace zef
