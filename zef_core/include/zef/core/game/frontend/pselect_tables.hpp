// The player select screens' tables, read once from the console executable
// at the fixed addresses of the supported release: two runs of named
// records, sixteen names, a console menu, three lists of menu items, and the
// options-menu style. Texts are lossy UTF-8; read errors are the executable
// reader's, returned unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zef/core/game/frontend/optmenu.hpp"
#include "zef/formats/elf.hpp"

namespace zef::core {

struct PselectRecord {
  std::string name;  // up to 8 bytes
  std::array<std::int32_t, 3> values{};
  bool operator==(const PselectRecord&) const = default;
};

struct PselectTables {
  MenuLayout menu;
  std::array<std::vector<MenuEntry>, 3> entry_lists;
  std::vector<PselectRecord> records_36;
  std::vector<PselectRecord> records_20;
  std::vector<std::string> names;
  MenuStyle style;
  bool operator==(const PselectTables&) const = default;
};

namespace pselect {

inline constexpr std::uint32_t kRecords36 = 0x0022'1028;
inline constexpr std::uint32_t kRecords20 = 0x0022'13F8;
inline constexpr std::uint32_t kNames = 0x0023'F3B8;
inline constexpr std::uint32_t kMenu = 0x0024'A350;
inline constexpr std::array<std::uint32_t, 3> kItemTables = {0x0024'9DF8, 0x0024'9E68, 0x0024'9F40};
inline constexpr std::size_t kRecordCount = 27;
inline constexpr std::size_t kNameCount = 16;
inline constexpr std::size_t kMaxItems = 16;

// Every table, in order; the first read error ends the call.
formats::ParseResult<PselectTables> read_tables(const formats::ElfFile& exe);

// The item records at `address` up to a zero label address (at most 16). A
// label that cannot be read is empty and a value that cannot be read is
// none; a record that cannot be read fails the call.
formats::ParseResult<std::vector<MenuEntry>> read_menu_items(const formats::ElfFile& exe,
                                                             std::uint32_t address);

// The 32 bytes at `address` up to the first zero byte; none when they cannot
// be read.
std::optional<std::string> read_text32(const formats::ElfFile& exe, std::uint32_t address);

}  // namespace pselect

}  // namespace zef::core
