// Reads of the console executable's front-end tables: a symbol of at least
// a given size, and texts, which are the bytes at an address up to the first
// zero byte (all of them when there is none), read with a stated length and
// decoded as Latin-1 (menus, controls page) or as lossy UTF-8 (attract,
// credits, player select, shop).
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zef/base/text.hpp"
#include "zef/formats/elf.hpp"

namespace zef::core::exe_read {

enum class Encoding { Latin1, Utf8 };

// The bytes before the first zero byte.
inline std::span<const std::uint8_t> cut_at_zero(std::span<const std::uint8_t> bytes) {
  return bytes.first(static_cast<std::size_t>(std::ranges::find(bytes, 0) - bytes.begin()));
}

inline std::string decode(std::span<const std::uint8_t> bytes, Encoding encoding) {
  const auto text = cut_at_zero(bytes);
  return encoding == Encoding::Latin1 ? latin1_to_utf8(text) : utf8_lossy(text);
}

// The symbol's bytes; a symbol shorter than `size` bytes is an error of it.
inline formats::ParseResult<formats::Bytes> symbol(const formats::ElfFile& exe,
                                                   std::string_view name, std::size_t size) {
  auto bytes = formats::elf::read_symbol(exe, name);
  if (bytes && bytes->size() < size) {
    return std::unexpected(formats::ByteReader(*bytes, "ELF")
                               .error_at(0, std::string(name) + " is shorter than " +
                                                std::to_string(size) + " bytes"));
  }
  return bytes;
}

// The text of `length` bytes at `address`, or the read's error.
inline formats::ParseResult<std::string> read(const formats::ElfFile& exe, std::uint32_t address,
                                              std::uint32_t length, Encoding encoding) {
  auto bytes = formats::elf::read_at(exe, address, length);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return decode(*bytes, encoding);
}

// The same; none for address 0 or an unreadable address.
inline std::optional<std::string> read_optional(const formats::ElfFile& exe, std::uint32_t address,
                                                std::uint32_t length, Encoding encoding) {
  if (address == 0) return std::nullopt;
  auto text = read(exe, address, length, encoding);
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace zef::core::exe_read
