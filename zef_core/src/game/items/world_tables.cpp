/*
 * Decodes the item and world tables in the game executable's data into plain vectors and arrays.
 * Symbols are looked up by name and a few words by fixed address; the helpers turn a failed read
 * or a wrong size into a SetupError. read_world_tables stops at the first such error, so its
 * caller gets either complete tables or none. read_named_i32_tables is more lenient and stores an
 * empty list for a symbol it cannot read.
 */
#include "zef/core/game/items/world_tables.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "zef/core/game/items/items.hpp"

namespace zef::core::items {

namespace {

// The enemy table has to be exactly 44 * 36 = 1584 bytes. Within a record the id is the word at 0
// and the name fills bytes 4 to 19; the remaining bytes are not read.
constexpr std::size_t kEnemyRecords = 44;
constexpr std::size_t kEnemyRecordSize = 36;
constexpr std::size_t kEnemyName = 4;
constexpr std::size_t kEnemyNameSize = 16;
// 14 * 44 = 616 bytes in all, of which each record gives up its first word and the single byte at
// offset 15.
constexpr std::size_t kWorldRecords = 14;
constexpr std::size_t kWorldRecordSize = 44;
constexpr std::size_t kWorldLetter = 15;

template <class T>
T word_at(formats::Bytes bytes, std::size_t at) {
  // Copying the bytes avoids a misaligned or wrongly typed pointer read. There is no bounds check
  // here, so the caller must make sure that at + sizeof v stays within the slice.
  T v;
  std::memcpy(&v, bytes.data() + at, sizeof v);
  return v;
}

std::vector<std::int32_t> i32_list(formats::Bytes bytes) {
  // The division drops up to three trailing bytes, so 14 bytes give 3 words, and it also keeps the
  // reads below inside the slice.
  std::vector<std::int32_t> out(bytes.size() / 4);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = word_at<std::int32_t>(bytes, 4 * i);
  return out;
}

std::expected<std::vector<std::int32_t>, SetupError> symbol_list(const formats::ElfFile& exe,
                                                                 std::string_view name) {
  formats::ParseResult<formats::Bytes> bytes = formats::elf::read_symbol(exe, name);
  if (!bytes) return std::unexpected(SetupError{std::move(bytes.error())});
  return i32_list(*bytes);
}

std::expected<formats::Bytes, SetupError> sized_symbol(const formats::ElfFile& exe,
                                                       std::string_view name, std::size_t size) {
  formats::ParseResult<formats::Bytes> bytes = formats::elf::read_symbol(exe, name);
  if (!bytes) return std::unexpected(SetupError{std::move(bytes.error())});
  // An exact match is required because callers cut the result into fixed-size records without
  // checking again.
  if (bytes->size() != size) return std::unexpected(SetupError{std::string(name) + " size"});
  return *bytes;
}

}  // namespace

std::expected<std::uint32_t, SetupError> read_exe_u32(const formats::ElfFile& exe,
                                                      std::uint32_t address) {
  formats::ParseResult<formats::Bytes> bytes = formats::elf::read_at(exe, address, 4);
  if (!bytes) return std::unexpected(SetupError{std::move(bytes.error())});
  return word_at<std::uint32_t>(*bytes, 0);
}

std::expected<std::array<std::int32_t, 3>, SetupError> read_exe_i32x3(const formats::ElfFile& exe,
                                                                      std::string_view name) {
  std::expected<std::vector<std::int32_t>, SetupError> list = symbol_list(exe, name);
  if (!list) return std::unexpected(std::move(list.error()));
  // The test counts whole words and must come before the indexing below, which is unchecked.
  if (list->size() != 3) return std::unexpected(SetupError{std::string(name) + " size"});
  return std::array<std::int32_t, 3>{(*list)[0], (*list)[1], (*list)[2]};
}

void read_named_i32_tables(const formats::ElfFile& exe, std::span<const std::string_view> names,
                           std::map<std::string, std::vector<std::int32_t>, std::less<>>& tables) {
  for (const std::string_view name : names) {
    std::expected<std::vector<std::int32_t>, SetupError> list = symbol_list(exe, name);
    // A name that is already in the map has its list replaced. Since a failed read stores an empty
    // list, each requested name ends up as a key, and a caller cannot tell an unreadable symbol
    // from an empty one.
    tables.insert_or_assign(std::string(name),
                            list ? std::move(*list) : std::vector<std::int32_t>{});
  }
}

std::expected<WorldTables, SetupError> read_world_tables(const formats::ElfFile& exe) {
  // Both record tables are fetched and measured before any decoding, which keeps the subspan calls
  // in the two record loops in range.
  std::expected<formats::Bytes, SetupError> enemies =
      sized_symbol(exe, "enemy_table", kEnemyRecords * kEnemyRecordSize);
  if (!enemies) return std::unexpected(std::move(enemies.error()));
  std::expected<formats::Bytes, SetupError> worlds =
      sized_symbol(exe, "worlddatas", kWorldRecords * kWorldRecordSize);
  if (!worlds) return std::unexpected(std::move(worlds.error()));

  WorldTables t;
  for (std::size_t i = 0; i < kEnemyRecords; ++i) {
    const formats::Bytes rec = enemies->subspan(i * kEnemyRecordSize, kEnemyRecordSize);
    const formats::Bytes name = rec.subspan(kEnemyName, kEnemyNameSize);
    t.enemy_table.push_back(
        {.id = word_at<std::int32_t>(rec, 0),
         .name = std::string(name.begin(), std::find(name.begin(), name.end(), 0))});
  }
  std::expected<std::vector<std::int32_t>, SetupError> logic = symbol_list(exe, "enemy_logic_num");
  if (!logic) return std::unexpected(std::move(logic.error()));
  t.enemy_logic_num = std::move(*logic);
  std::expected<std::array<std::int32_t, 3>, SetupError> maxima =
      read_exe_i32x3(exe, "gen_maxenemies");
  if (!maxima) return std::unexpected(std::move(maxima.error()));
  t.gen_maxenemies = *maxima;
  std::expected<std::array<std::int32_t, 3>, SetupError> intervals =
      read_exe_i32x3(exe, "gen_mininterval");
  if (!intervals) return std::unexpected(std::move(intervals.error()));
  t.gen_mininterval = *intervals;
  std::expected<std::vector<std::int32_t>, SetupError> crystals = symbol_list(exe, "crystal_order");
  if (!crystals) return std::unexpected(std::move(crystals.error()));
  t.crystal_order = std::move(*crystals);
  for (std::size_t i = 0; i < kWorldRecords; ++i) {
    const formats::Bytes rec = worlds->subspan(i * kWorldRecordSize, kWorldRecordSize);
    t.worlddatas.push_back({.code = word_at<std::uint32_t>(rec, 0), .letter = rec[kWorldLetter]});
  }
  std::expected<std::uint32_t, SetupError> w5 = read_exe_u32(exe, kWorld5GeneratorAddress);
  if (!w5) return std::unexpected(std::move(w5.error()));
  std::expected<std::uint32_t, SetupError> w6 = read_exe_u32(exe, kWorld6GeneratorAddress);
  if (!w6) return std::unexpected(std::move(w6.error()));
  t.world5_generator_word = *w5;
  t.world6_generator_word = *w6;
  formats::ParseResult<formats::Bytes> block =
      formats::elf::read_at(exe, kExeBlockAddress, kExeBlockSize);
  if (!block) return std::unexpected(SetupError{std::move(block.error())});
  // The block holds one word at 0, floats from 4 onward and two words at 24 and 28. That leaves
  // room for five floats, the last at 20, and kExeBlockSize must cover at least 32 bytes.
  t.exe_block.head = word_at<std::uint32_t>(*block, 0);
  for (std::size_t i = 0; i < t.exe_block.values.size(); ++i) {
    t.exe_block.values[i] = word_at<float>(*block, 4 + 4 * i);
  }
  t.exe_block.tail = {word_at<std::uint32_t>(*block, 24), word_at<std::uint32_t>(*block, 28)};
  std::expected<std::vector<std::int32_t>, SetupError> max_crystals =
      symbol_list(exe, "MAX_CRYSTALS");
  if (!max_crystals) return std::unexpected(std::move(max_crystals.error()));
  t.max_crystals = std::move(*max_crystals);
  std::expected<std::vector<std::int32_t>, SetupError> max_garg =
      symbol_list(exe, "max_garg_items");
  if (!max_garg) return std::unexpected(std::move(max_garg.error()));
  t.max_garg_items = std::move(*max_garg);
  return t;
}

}  // namespace zef::core::items
