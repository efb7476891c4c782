/*
 * Reads the enemy tuning tables out of an executable by symbol name and returns them as one
 * EnemyTables value. Small lists pair each symbol with the member it fills, and two lambdas do the
 * reading, so a new table of a known kind is one more pair. The first symbol that can't be read or
 * has a wrong size ends the load with an error, and the partly filled result is dropped.
 */
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "zef/base/text.hpp"
#include "zef/core/game/setup/build_game.hpp"
#include "zef/core/game/enemies/enemies.hpp"

namespace zef::core::enemies {

namespace {

constexpr std::size_t kNameOffset = 20;
constexpr std::size_t kNameBytes = 16;
constexpr std::size_t kRandWords = 4;

// Bytes up to the first zero, each a Latin-1 character.
std::string latin1_name(std::span<const std::uint8_t> bytes) {
  // If there is no zero byte, the search stops at the end and the whole field becomes the name, so
  // a name may fill all 16 bytes without a terminator.
  const auto end = std::ranges::find(bytes, std::uint8_t{0});
  return latin1_to_utf8(bytes.first(static_cast<std::size_t>(end - bytes.begin())));
}

std::vector<EnemyTableEntry> table_entries(std::span<const std::uint8_t> bytes) {
  std::vector<EnemyTableEntry> entries;
  // Integer division ignores an incomplete record at the end, and kEnemyTableMax caps the count
  // however long the symbol is.
  const std::size_t n = std::min(bytes.size() / kEnemyTableRecord, kEnemyTableMax);
  for (std::size_t k = 0; k < n; ++k) {
    const std::span<const std::uint8_t> rec =
        bytes.subspan(k * kEnemyTableRecord, kEnemyTableRecord);
    // The id is assembled with its lowest byte first, so the result doesn't depend on the host's
    // byte order or on alignment: bytes 44, 1, 0, 0 give 44 + 256 = 300.
    const auto id =
        static_cast<std::int32_t>(std::uint32_t{rec[0]} | std::uint32_t{rec[1]} << 8 |
                                  std::uint32_t{rec[2]} << 16 | std::uint32_t{rec[3]} << 24);
    entries.push_back({.id = id, .name = latin1_name(rec.subspan(kNameOffset, kNameBytes))});
  }
  return entries;
}

}  // namespace

std::expected<EnemyTables, std::string> load_enemy_tables(const formats::ElfFile& exe) {
  EnemyTables t;
  // Both lambdas return an error text on failure and nullopt on success, so in the loops below a
  // value that tests true means stop.
  const auto floats = [&](std::string_view name,
                          std::vector<float>& out) -> std::optional<std::string> {
    auto words = setup::symbol_f32s(exe, name);
    if (!words) return words.error().display();
    out = std::move(*words);
    return std::nullopt;
  };
  const auto ints = [&](std::string_view name, std::vector<std::int32_t>& out,
                        bool rand) -> std::optional<std::string> {
    auto words = setup::symbol_i32s(exe, name);
    if (!words) return words.error().display();
    // The size is checked before the words are moved out, so a table of the wrong length never
    // reaches its member.
    if (rand && words->size() != kRandWords) return std::string(name) + " size";
    out = std::move(*words);
    return std::nullopt;
  };
  const std::pair<std::string_view, std::vector<float>*> f32_arrays[] = {
      {"ene_height", &t.height}, {"ene_width", &t.width},    {"ene_attn", &t.attn},
      {"ene_coll", &t.coll},     {"enemy_speed", &t.speed},  {"enemy_fight", &t.fight},
      {"enemy_armor", &t.armor}, {"enemy_health", &t.health}};
  for (const auto& [name, out] : f32_arrays)
    if (auto e = floats(name, *out)) return std::unexpected(std::move(*e));
  const std::pair<std::string_view, std::vector<std::int32_t>*> i32_arrays[] = {
      {"enemy_logic_num", &t.logic_num},
      {"enemy_damagetype", &t.damage_type},
      {"enemy_armortype", &t.armor_type}};
  for (const auto& [name, out] : i32_arrays)
    if (auto e = ints(name, *out, false)) return std::unexpected(std::move(*e));
  if (auto e = floats("enemy_turnval", t.turnval)) return std::unexpected(std::move(*e));
  const std::pair<std::string_view, std::vector<std::int32_t>*> rand_tables[] = {
      {"cathedral_rand_enemy", &t.cathedral_rand_enemy},
      {"cathedral_rand_ai", &t.cathedral_rand_ai},
      {"hell_rand_enemy", &t.hell_rand_enemy},
      {"hell_rand_ai", &t.hell_rand_ai}};
  for (const auto& [name, out] : rand_tables)
    if (auto e = ints(name, *out, true)) return std::unexpected(std::move(*e));
  const formats::ParseResult<formats::Bytes> table = formats::elf::read_symbol(exe, "enemy_table");
  if (!table) return std::unexpected(table.error().display());
  t.entries = table_entries(*table);
  // Only these two arrays are held to the expected number of types. The others may have other
  // lengths, so read them by type through type_entry, which checks the bounds of the table it is
  // given.
  if (t.height.size() != kTunedEnemyTypes || t.logic_num.size() != kTunedEnemyTypes)
    return std::unexpected(std::string("enemy table size"));
  return t;
}

}  // namespace zef::core::enemies
