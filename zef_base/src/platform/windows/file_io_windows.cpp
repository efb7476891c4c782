// The Windows side of the file helpers: wide-character paths, descriptors of
// the C runtime over file handles, FlushFileBuffers for durability and
// MoveFileExW for replacing a file.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "zef/base/file_io.hpp"
#include "zef/base/platform.hpp"

namespace zef {

std::string failure_text(std::uint32_t error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return system_text(ENOENT);
    case ERROR_ACCESS_DENIED:
      return system_text(EACCES);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return system_text(EEXIST);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return system_text(ENOSPC);
    default:
      return windows_error_text(error);
  }
}

int open_path(const std::filesystem::path& path, int flags) {
  return ::_wopen(path.c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

int stat_path(const std::filesystem::path& path, struct stat* out) {
  return ::_wstat64(path.c_str(), out);
}

int make_folder(const std::filesystem::path& path) {
  return ::_wmkdir(path.c_str());
}

// The change time of the entry itself, which a rename updates.
std::optional<std::int64_t> change_time(const std::filesystem::path& path) {
  const HANDLE handle = ::CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  FILE_BASIC_INFO info{};
  const bool read = ::GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info);
  ::CloseHandle(handle);
  if (!read) return std::nullopt;
  return info.ChangeTime.QuadPart * 100;
}

std::FILE* fopen_path(const std::filesystem::path& path, const char* mode) {
  // POSIX's "e" (close on exec) is "N" (not inherited) here.
  std::wstring wide = widen(mode);
  std::replace(wide.begin(), wide.end(), L'e', L'N');
  return ::_wfopen(path.c_str(), wide.c_str());
}

int sync_fd(int fd) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  if (!::FlushFileBuffers(handle)) {
    errno = EIO;
    return -1;
  }
  return 0;
}

std::expected<void, std::string> write_file_synced(const std::filesystem::path& path,
                                                   std::span<const std::uint8_t> bytes) {
  UniqueFd fd(open_path(path, O_WRONLY | O_CREAT | O_TRUNC));
  if (!fd.valid()) return std::unexpected(system_text(errno));
  if (auto written = write_all(fd.get(), bytes); !written) return written;
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd.get()));
  if (!::FlushFileBuffers(handle)) return std::unexpected(failure_text(::GetLastError()));
  if (fd.close() != 0) return std::unexpected(system_text(errno));
  return {};
}

// ReadFile at an offset; on a handle opened for synchronous reads it moves the
// file position, which the descriptor's callers do not rely on.
std::int64_t read_at(int fd, std::uint8_t* out, std::size_t size, std::uint64_t offset) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD read = 0;
  const auto want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!::ReadFile(handle, out, want, &read, &at)) {
    if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
    errno = EIO;
    return -1;
  }
  return read;
}

void start_writeback(int, std::uint64_t, std::uint64_t) {}

// FlushFileBuffers needs a handle with write access.
std::expected<void, std::string> flush_path(const std::filesystem::path& path) {
  const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(failure_text(::GetLastError()));
  const bool flushed = ::FlushFileBuffers(handle);
  const DWORD error = ::GetLastError();
  ::CloseHandle(handle);
  if (!flushed) return std::unexpected(failure_text(error));
  return {};
}

// MoveFileExW with write-through returns only once the new name is on disk.
void sync_folder(const std::filesystem::path&) {}

std::expected<void, std::string> rename_path(const std::filesystem::path& from,
                                             const std::filesystem::path& to) {
  if (!::MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return std::unexpected(failure_text(::GetLastError()));
  }
  return {};
}

}  // namespace zef
