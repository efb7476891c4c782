// File access of the importer's modules, over the base library's file
// helpers. Reads refuse FIFOs, devices and sockets before opening them for
// reading, so that a read of outside input never blocks on a FIFO or runs on
// without end from a device.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "zef/base/file_io.hpp"

namespace zef::install::file_io {

inline constexpr std::string_view kNotRegularText = "not a regular file";

enum class Devices {
  None,   // regular files (and folders) only
  Block,  // also block devices: a disc read through its drive
};

// Opens the file (following links) for reading. A FIFO, character device or
// socket, and a block device unless `devices` allows it, is refused with "not
// a regular file" without being opened for reading; a folder opens, and
// reading it fails. Other failures give the system's text.
std::expected<UniqueFd, std::string> open_for_reading(const std::filesystem::path& path,
                                                      Devices devices = Devices::None);

// The SHA-256 digest of the file's bytes (lower-case hex), read piece by piece.
std::expected<std::string, std::string> sha256_file(const std::filesystem::path& path);

enum class Create {
  New,      // fails when the file exists
  Replace,  // creates or truncates
};

enum class Writeback {
  Later,  // left to the system
  Start,  // started before the file is closed, without waiting for it
};

// Writes the bytes to the file, without writing them through to the disk.
// The error is the system's text.
std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::span<const std::uint8_t> bytes, Create create,
                                            Writeback writeback = Writeback::Later);
std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::string_view bytes, Create create);

}  // namespace zef::install::file_io
