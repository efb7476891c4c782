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
#include "zef/base/file_io.hpp"
#include "zef/base/platform.hpp"
#include "zef/base/sha256.hpp"
#include "zef/base/text.hpp"

namespace zef::core::save {
namespace detail {

std::string system_text(int error) { return zef::system_text(error); }

bool path_exists(const std::filesystem::path& path) {
  // A failed lookup for whatever reason, a refused permission included, counts as absent.
  struct stat st {};
  return stat_path(path, &st) == 0;
}

Result<void> rename_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  return rename_path(from, to);
}

// At each step a complete copy remains on disk. For save0002.json the new bytes go to
// save0002.tmp, the old file becomes save0002.bak, then the tmp takes the main name. A stop
// between the renames leaves no main file, which is the case load_slot covers by reading tmp.
Result<void> write_atomically(const std::filesystem::path& path,
                              std::span<const std::uint8_t> bytes, bool rotate_backup) {
  std::filesystem::path tmp = path;
  tmp.replace_extension("tmp");
  std::filesystem::path bak = path;
  bak.replace_extension("bak");

  // The contents must be on disk before any rename, or the main name could end up on an incomplete
  // file after a power loss.
  if (auto written = write_file_synced(tmp, bytes); !written) return written;
  // On a slot's first write there is no main file to rotate.
  if (rotate_backup && path_exists(path)) {
    if (auto moved = rename_file(path, bak); !moved) return moved;
  }
  if (auto moved = rename_file(tmp, path); !moved) return moved;
  // The renames change the folder's entries, not the file's contents, so the folder needs a sync
  // of its own.
  if (path.has_parent_path()) sync_folder(path.parent_path());
  return {};
}

std::vector<std::uint32_t> slot_numbers(const SaveStore& store) {
  std::vector<std::uint32_t> out;
  std::error_code ec;
  std::filesystem::directory_iterator it(store.folder(), ec);
  // A folder that cannot be opened gives an empty list, the same as a folder without saves.
  if (ec) return out;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (auto n = slot_number_of(path_to_utf8(it->path().filename()))) out.push_back(*n);
  }
  // save0003.json, .bak and .tmp give 3 three times. unique merges neighbours only, so the sort
  // has to come first.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace detail

Result<void> atomic_write(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  return detail::write_atomically(path, bytes, true);
}

Result<std::vector<std::uint8_t>> read_bounded(const std::filesystem::path& path,
                                               std::uint64_t limit, std::string_view too_large) {
  auto read = read_file_bounded(path, limit);
  if (!read) {
    // The caller's wording is used for the size limit; other failures keep their own text.
    return std::unexpected(read.error().too_large ? std::string(too_large) : read.error().text);
  }
  return std::move(*read);
}

std::string hex_encode(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    // High half first: 0xAF becomes "af".
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0xF]);
  }
  return out;
}

Result<std::vector<std::uint8_t>> hex_decode(std::string_view text) {
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // The even length is what makes text[i + 1] valid below. Non-ASCII text gets the same message,
  // and empty text decodes to no bytes.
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
    // "1F" gives 1 and 15, so 1 << 4 | 15 = 31. Upper case is accepted although hex_encode writes
    // lower case.
    out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  return out;
}

std::string sha256(std::span<const std::uint8_t> bytes) { return sha256_hex(bytes); }

// Four digits is a minimum width: 7 gives save0007.json and 12345 gives save12345.json.
std::string slot_file_name(std::uint32_t slot) {
  return fmt::format("save{:04}.json", slot);
}

std::filesystem::path slot_path(const SaveStore& store, std::uint32_t slot) {
  return store.folder() / slot_file_name(slot);
}

std::optional<std::uint32_t> slot_number_of(std::string_view file_name) {
  if (utf8_lossy(file_name) != file_name) return std::nullopt;
  if (!file_name.starts_with("save")) return std::nullopt;
  std::string_view digits = file_name.substr(4);
  // The number ends at the first dot and the extension is not looked at, so a slot is found even
  // when just its .bak or .tmp is left.
  digits = digits.substr(0, digits.find('.'));
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Testing after each digit keeps the value within 32 bits, so the next multiplication by ten
    // cannot overflow the 64-bit variable.
    if (value > 0xFFFF'FFFFU) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace zef::core::save
