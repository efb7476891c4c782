// The 36-byte menu entry records that the console menus and the player
// select's item tables share: a run ended by a zero label address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "zef/core/game/frontend/optmenu.hpp"
#include "zef/formats/elf.hpp"

namespace zef::core::menu_entries {

// A text at an address, none for 0 or an unreadable address.
using TextRead = std::optional<std::string> (*)(const formats::ElfFile&, std::uint32_t);

// The entries from `address` up to a zero label address, at most `limit`
// records; a record that cannot be read fails the whole run. A label that
// cannot be read is empty.
inline formats::ParseResult<std::vector<MenuEntry>> read(const formats::ElfFile& exe,
                                                         std::uint64_t address, std::size_t limit,
                                                         TextRead text) {
  constexpr std::size_t kLabel = 0;
  constexpr std::size_t kId = 4;
  constexpr std::size_t kExtra = 8;
  constexpr std::size_t kValue = 12;
  constexpr std::size_t kColour = 16;
  constexpr std::size_t kKind = 28;
  constexpr std::size_t kMode = 32;
  std::vector<MenuEntry> entries;
  for (std::size_t i = 0; i < limit; ++i) {
    const std::uint64_t at = address + optmenu::kMenuEntrySize * i;
    if (at > std::numeric_limits<std::uint32_t>::max()) {
      return std::unexpected(
          formats::ByteReader(exe.data, "ELF").error_at(0, "menu entries run past 4 GiB"));
    }
    auto bytes =
        formats::elf::read_at(exe, static_cast<std::uint32_t>(at), optmenu::kMenuEntrySize);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    const formats::ByteReader r(*bytes, "ELF");
    if (r.u32_at(kLabel) == 0) break;
    MenuEntry e;
    e.label = text(exe, r.u32_at(kLabel)).value_or(std::string());
    e.id = r.u32_at(kId);
    e.extra = r.i32_at(kExtra);
    e.value = text(exe, r.u32_at(kValue));
    e.colour = r.i32_at(kColour);
    e.kind = r.i32_at(kKind);
    e.mode = r.i32_at(kMode);
    entries.push_back(std::move(e));
  }
  return entries;
}

}  // namespace zef::core::menu_entries
