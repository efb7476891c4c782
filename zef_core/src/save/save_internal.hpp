// Internals of the save store shared by its source files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "zef/core/save/save.hpp"

namespace zef::core::save::detail {

// The atomic write; without `rotate_backup` the existing file is replaced
// directly and the backup is left as it is.
Result<void> write_atomically(const std::filesystem::path& path,
                              std::span<const std::uint8_t> bytes, bool rotate_backup);

// True when the path's metadata can be read.
bool path_exists(const std::filesystem::path& path);

// The system's text for errno.
std::string system_text(int error);

// Rename that reports the system's text.
Result<void> rename_file(const std::filesystem::path& from, const std::filesystem::path& to);

// The slot numbers the folder's file names carry, ascending, no repeats.
std::vector<std::uint32_t> slot_numbers(const SaveStore& store);

inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace zef::core::save::detail
