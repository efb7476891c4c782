// Files, hexadecimal text and digests of the save store.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "save_internal.hpp"
#include "zef/base/fault.hpp"
#include "zef/base/sha256.hpp"
#include "zef/base/text.hpp"

namespace zef::core::save {
namespace detail {

std::string system_text(int error) {
  return std::generic_category().message(error);
}

// Any failure of stat counts as absent, so a file in a folder that may not be searched looks the
// same as a missing one. Symbolic links are followed, and a dangling link is absent too.
bool path_exists(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

Result<void> rename_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(system_text(errno));
  return {};
}

namespace {

// Closes a descriptor once.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  // Copying is deleted because two owners of one number would close it twice, and the second close
  // could hit a descriptor opened in between.
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and reports the result.
  int close() {
    const int rc = ::close(fd_);
    // Cleared whatever close returned, so the destructor does not close the number again.
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

// A single write may take only part of the bytes, so the span shrinks by what was accepted until
// nothing is left. An interrupted call is repeated with the same span, and an empty span succeeds
// without a write.
Result<void> write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_text(errno));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

// A rename lives in the folder, not in the file, so the folder needs its own fsync to survive a
// power loss. This is best effort: the new file is already in place, and a failure here is not
// reported.
void flush_folder(const std::filesystem::path& folder) {
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) (void)::fsync(dir.get());
}

}  // namespace

// Builds the new content under a sibling name and renames it over the target, so a reader of the
// path does not see a half-written file. For save0001.json the siblings are save0001.tmp and
// save0001.bak; being in the same folder keeps the renames within one directory.
Result<void> write_atomically(const std::filesystem::path& path,
                              std::span<const std::uint8_t> bytes, bool rotate_backup) {
  std::filesystem::path tmp = path;
  tmp.replace_extension("tmp");
  std::filesystem::path bak = path;
  bak.replace_extension("bak");

  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd.valid()) return std::unexpected(system_text(errno));
  if (auto written = write_all(fd.get(), bytes); !written) return written;
  // The data must reach the disk before the rename. Otherwise a crash could leave the final name
  // pointing at missing or partial content.
  if (::fsync(fd.get()) != 0) return std::unexpected(system_text(errno));
  if (fd.close() != 0) return std::unexpected(system_text(errno));

  // The first save has nothing to rotate. Later ones replace the previous backup, and a failed
  // rotation returns before the current file is touched.
  if (rotate_backup && path_exists(path)) {
    if (auto moved = rename_file(path, bak); !moved) return moved;
  }
  if (auto moved = rename_file(tmp, path); !moved) return moved;
  if (path.has_parent_path()) flush_folder(path.parent_path());
  return {};
}

// A folder that can't be opened yields an empty list, and an error in mid-listing keeps the
// numbers found so far.
std::vector<std::uint32_t> slot_numbers(const SaveStore& store) {
  std::vector<std::uint32_t> out;
  std::error_code ec;
  std::filesystem::directory_iterator it(store.folder(), ec);
  if (ec) return out;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (auto n = slot_number_of(it->path().filename().native())) out.push_back(*n);
  }
  std::sort(out.begin(), out.end());
  // save0001.json and save0001.bak both give slot 1, so duplicates are normal. unique only drops
  // neighbours, hence the sort before it.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace detail

Result<void> atomic_write(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  return detail::write_atomically(path, bytes, true);
}

Result<std::vector<std::uint8_t>> read_bounded(const std::filesystem::path& path,
                                               std::uint64_t limit, std::string_view too_large) {
  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(path, ec);
  if (ec) return std::unexpected(ec.message());
  // Refuses an oversized file before any of it is read into memory.
  if (size > limit) return std::unexpected(std::string(too_large));

  detail::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(detail::system_text(errno));
  // The file may have grown since its size was read: read at most one byte
  // past the limit, in steps, and refuse when that byte arrives.
  constexpr std::uint64_t kStep = 1 << 16;
  std::vector<std::uint8_t> out;
  std::uint64_t filled = 0;
  for (;;) {
    // With a limit of 100 the first request is for 101 bytes. If all 101 arrive, the next request
    // is 0 and the loop ends with filled above the limit.
    const std::uint64_t want = std::min(kStep, limit + 1 - filled);
    if (want == 0) break;
    out.resize(filled + want);
    const ssize_t n = ::read(fd.get(), out.data() + filled, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(detail::system_text(errno));
    }
    if (n == 0) break;
    filled += static_cast<std::uint64_t>(n);
  }
  if (filled > limit) return std::unexpected(std::string(too_large));
  // The last resize made room for bytes that did not arrive, so the tail is cut off.
  out.resize(filled);
  return out;
}

std::string hex_encode(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    // High half first: 0x3F gives 3 and then 15, written as "3f".
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0xF]);
  }
  return out;
}

// Accepts both letter cases, so "3f" and "3F" both give 0x3F, and empty text gives an empty
// vector. Non-ASCII text shares the error of an odd length, and the digit error is left for ASCII
// characters outside the hex set.
Result<std::vector<std::uint8_t>> hex_decode(std::string_view text) {
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (text.size() % 2 != 0 || !ascii) return std::unexpected("bad hex length");
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = digit(text[i]);
    const int lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::unexpected("invalid digit found in string");
    out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  return out;
}

std::string sha256(std::span<const std::uint8_t> bytes) { return sha256_hex(bytes); }

// Four digits is a minimum width, not a limit: slot 7 gives save0007.json and slot 12345 gives
// save12345.json.
std::string slot_file_name(std::uint32_t slot) {
  return fmt::format("save{:04}.json", slot);
}

std::filesystem::path slot_path(const SaveStore& store, std::uint32_t slot) {
  return store.folder() / slot_file_name(slot);
}

// Reads the digits between "save" and the first dot, so the extension is ignored and padding is
// optional: save0007.bak and save7 both give 7. A name without digits, such as save.json, gives
// nothing.
std::optional<std::uint32_t> slot_number_of(std::string_view file_name) {
  if (utf8_lossy(file_name) != file_name) return std::nullopt;
  if (!file_name.starts_with("save")) return std::nullopt;
  std::string_view digits = file_name.substr(4);
  digits = digits.substr(0, digits.find('.'));
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the value stays below 2^32 before the next multiplication by 10
    // and the 64-bit sum can't wrap, however long the name is.
    if (value > 0xFFFF'FFFFU) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace zef::core::save
