// The items' tuning tables of the console executable: enemy names and types,
// the enemy logic table, the crystal order, the world codes and letters, the
// crystal and gargoyle-item maxima and the generator limits
// (`items::read_world_tables`, declared in items.hpp), and two readers that
// other modules use: named i32 tables into a map, and 32-byte texts at a list
// of addresses.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zef/core/game/state/types.hpp"
#include "zef/formats/elf.hpp"

namespace zef::core::items {

// Console addresses of the world tables read by address.
inline constexpr std::uint32_t kWorld5GeneratorAddress = 0x002A'81D0;
inline constexpr std::uint32_t kWorld6GeneratorAddress = 0x002A'81D8;
inline constexpr std::uint32_t kExeBlockAddress = 0x0023'4380;
inline constexpr std::uint32_t kExeBlockSize = 32;

// The u32 at a console address.
std::expected<std::uint32_t, SetupError> read_exe_u32(const formats::ElfFile& exe,
                                                      std::uint32_t address);

// The three i32 of a symbol; another count fails with the name and " size".
std::expected<std::array<std::int32_t, 3>, SetupError> read_exe_i32x3(const formats::ElfFile& exe,
                                                                      std::string_view name);

// Each symbol's i32 list into `tables`, an empty list for one that cannot be read.
void read_named_i32_tables(const formats::ElfFile& exe, std::span<const std::string_view> names,
                           std::map<std::string, std::vector<std::int32_t>, std::less<>>& tables);

}  // namespace zef::core::items
