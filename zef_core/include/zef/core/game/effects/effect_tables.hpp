// The effect tables of a level: the effect and missile tables of the console
// executable, read by symbol name, and the tree list of the WEAPONS and
// POWERUPS animation sets that the effect headers point into. The client
// reads them at level start and hands them to level setup.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zef/core/game/effects/effects.hpp"
#include "zef/formats/animation.hpp"
#include "zef/formats/elf.hpp"

namespace zef::core::effects {

// Where the missile tuning block lies in the executable (12 words, no symbol).
inline constexpr std::uint32_t kMissileTuningAddress = 0x2A'D9D0;
inline constexpr std::size_t kEffectInfoRecords = 80;
inline constexpr std::size_t kEffectInfoSize = 40;

// The whole read; the first failing step's error text is the result.
std::expected<EffectTables, std::string> load_effect_tables(const formats::ElfFile& exe,
                                                            const formats::AnimFile& weapons,
                                                            const formats::AnimFile& powerups);

// The symbol's little-endian words (a trailing part word dropped).
std::expected<std::vector<std::uint32_t>, std::string> read_words(const formats::ElfFile& exe,
                                                                  std::string_view name);
// The first five words; missing ones are 0.
std::expected<std::array<std::uint32_t, 5>, std::string> read_words5(const formats::ElfFile& exe,
                                                                     std::string_view name);
// The first 12 words; "<name> size" when the symbol holds fewer.
std::expected<MissileRow, std::string> read_record12(const formats::ElfFile& exe,
                                                     std::string_view name);
// Name field `i` (bytes 8i to 8i + 7, up to the first zero byte); empty when
// the field does not lie wholly inside `bytes`.
std::string read_name8(std::span<const std::uint8_t> bytes, std::size_t i);

// Appends the trees of a further animation set of the level with source
// byte `source` (0x80 or 0x81) and marks it as level effect set `k`.
void add_level_effect_set(EffectTables& tables, std::size_t k, std::uint8_t source,
                          const formats::AnimFile& set);

// Tree-list lookups: exact names, the first match in list order.
std::optional<EffectHeader> find_tree(const EffectTables& tables, std::string_view name);
std::optional<EffectHeader> find_weapons_tree(const EffectTables& tables, std::string_view name);
// Among level effect set `k`'s trees; none while that set is absent.
std::optional<EffectHeader> find_level_set_tree(const EffectTables& tables, std::size_t k,
                                                std::string_view name);

// The right-hand node name of class `i` ("player_rhand" holds an address per
// class); none when the table or the name cannot be read.
std::optional<std::string> read_player_rhand(const formats::ElfFile& exe, std::size_t i);

// The index of the node named `name` in the set's first tree.
std::optional<std::size_t> find_entry_by_name(const formats::AnimFile& set,
                                              const std::optional<std::string>& name);

}  // namespace zef::core::effects
