/*
 * Builds the lookup tables of the effect and missile code from named symbols of the game's
 * executable and from animation sets. load_effect_tables comes first: it copies the words and
 * names, ties effect records to animation trees by name, and stops with an error at the first
 * required symbol it can't read. It then lists the trees of both base sets, and
 * add_level_effect_set appends those of a level. Name searches return the first match in that
 * list, so the order of appending decides between equal names. An entry's tree index counts within
 * its own set and means nothing without the source number beside it.
 */
#include "zef/core/game/effects/effect_tables.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "zef/base/text.hpp"

namespace zef::core::effects {

namespace {

// 96 words make 8 rows of 12.
constexpr std::size_t kPlayerMissileWords = 96;
constexpr std::size_t kRowWords = 12;
constexpr std::size_t kNameField = 8;
constexpr std::size_t kEffectInfoNameSize = 32;
constexpr std::size_t kDrawLevelWord = 32;
constexpr std::size_t kAlphaWord = 36;
constexpr std::size_t kEnemyMissileDescSize = 24;
// Colours run from 0 to 6, matching the seven rows of three floats read from light_color.
constexpr std::int32_t kLastColour = 6;
constexpr std::uint8_t kWeaponsSource = 0;
constexpr std::uint8_t kPowerupsSource = 1;
constexpr std::size_t kRhandNameSize = 16;

// Assembles a little-endian word, so bytes 32 00 27 00 in hex give 0x00270032. Each byte is
// widened before its shift to keep the top one out of the sign bit of an int. Nothing checks the
// range: the caller must ensure four bytes from the offset.
std::uint32_t word_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) |
         static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

std::vector<std::uint32_t> words_of(std::span<const std::uint8_t> bytes) {
  // The division drops one to three trailing bytes, so 10 bytes give 2 words.
  std::vector<std::uint32_t> words(bytes.size() / 4);
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = word_at(bytes, 4 * i);
  return words;
}

std::expected<formats::Bytes, std::string> symbol(const formats::ElfFile& exe,
                                                  std::string_view name) {
  formats::ParseResult<formats::Bytes> bytes = formats::elf::read_symbol(exe, name);
  if (!bytes) return std::unexpected(bytes.error().display());
  return *bytes;
}

template <std::size_t N>
std::array<std::uint32_t, N> first_words(const std::vector<std::uint32_t>& words) {
  std::array<std::uint32_t, N> out{};
  // A short list leaves the rest of the array at zero, and a long one is cut, so neither counts as
  // an error here.
  std::copy_n(words.begin(), std::min(N, words.size()), out.begin());
  return out;
}

std::int32_t colour_index(std::uint32_t word) {
  // The word is read as signed before clamping: 0xFFFFFFFF is -1 and becomes 0, while 9 becomes 6.
  // The result can index a seven-colour table directly.
  return std::clamp(static_cast<std::int32_t>(word), 0, kLastColour);
}

// Frames, timing and repeat come from the first sequence alone. A tree without sequences keeps the
// default values of those fields.
EffectTree tree_entry(const formats::AnimTree& tree, std::size_t index, std::uint8_t source) {
  EffectTree e{.name = tree.name, .tree = index, .source = source};
  if (!tree.sequences.empty()) {
    const formats::AnimSequence& first = tree.sequences.front();
    e.frames = static_cast<std::uint16_t>(first.frame_count);
    e.timing = static_cast<std::uint16_t>(first.ticks_per_frame);
    e.repeat = static_cast<std::uint16_t>(first.looping);
  }
  return e;
}

EffectHeader header_of(const EffectTree& t) {
  return {.tree = t.tree,
          .frames = t.frames,
          .timing = t.timing,
          .repeat = t.repeat,
          .source = t.source};
}

// Names of equal length, the letters A-Z folded to lower case.
bool folded_equal(std::string_view a, std::string_view b) {
  // The folding covers A to Z and no other characters, so the match doesn't depend on the locale.
  const auto fold = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  // The lengths must be compared first, since this form of std::equal reads as many characters
  // from the second name as the first one has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return fold(x) == fold(y); });
}

std::optional<EffectHeader> find_folded(const formats::AnimFile& set, std::string_view name,
                                        std::uint8_t source) {
  // Case is ignored here, unlike in find_in_list, and the first matching tree wins.
  for (std::size_t i = 0; i < set.trees.size(); ++i) {
    if (folded_equal(set.trees[i].name, name))
      return header_of(tree_entry(set.trees[i], i, source));
  }
  return std::nullopt;
}

// Matches the exact spelling. Without a source the trees of all sets are searched in list order.
std::optional<EffectHeader> find_in_list(const EffectTables& tables, std::string_view name,
                                         std::optional<std::uint8_t> source) {
  for (const EffectTree& t : tables.trees) {
    if (t.name == name && (!source || t.source == *source)) return header_of(t);
  }
  return std::nullopt;
}

// Fills one header and one pair of words per record. A header stays empty when its record has no
// name or when neither set has a tree of that name, and starters then treat it as not loaded.
void read_effect_info(EffectTables& t, std::span<const std::uint8_t> bytes,
                      const formats::AnimFile& weapons, const formats::AnimFile& powerups) {
  t.headers.assign(kEffectHeaders, std::nullopt);
  t.header_words.assign(kEffectHeaders, {0, 0});
  for (std::size_t j = 0; j < kEffectInfoRecords; ++j) {
    const std::size_t at = kEffectInfoSize * j;
    const std::array<std::size_t, 2> offsets = {kDrawLevelWord, kAlphaWord};
    // The words are stored before the name is looked at, so a nameless record still supplies its
    // draw level and alpha.
    for (std::size_t k = 0; k < 2; ++k) {
      if (at + offsets[k] + 4 <= bytes.size()) {
        t.header_words[j][k] = static_cast<std::int32_t>(word_at(bytes, at + offsets[k]));
      }
    }
    if (at >= bytes.size() || bytes[at] == 0) continue;
    const std::span<const std::uint8_t> field =
        bytes.subspan(at, std::min(kEffectInfoNameSize, bytes.size() - at));
    // Without a zero byte the search ends at the field's end, and all 32 characters form the name.
    const auto zero = std::find(field.begin(), field.end(), std::uint8_t{0});
    const std::string name(field.begin(), zero);
    // The weapons set is asked first, so it wins when both sets hold the name.
    std::optional<EffectHeader> h = find_folded(weapons, name, kWeaponsSource);
    if (!h) h = find_folded(powerups, name, kPowerupsSource);
    t.headers[j] = h;
  }
}

}  // namespace

std::expected<std::vector<std::uint32_t>, std::string> read_words(const formats::ElfFile& exe,
                                                                  std::string_view name) {
  std::expected<formats::Bytes, std::string> bytes = symbol(exe, name);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return words_of(*bytes);
}

// A symbol shorter than five words is padded with zeros rather than refused; read_record12 is the
// stricter form.
std::expected<std::array<std::uint32_t, 5>, std::string> read_words5(const formats::ElfFile& exe,
                                                                     std::string_view name) {
  std::expected<std::vector<std::uint32_t>, std::string> words = read_words(exe, name);
  if (!words) return std::unexpected(std::move(words.error()));
  return first_words<5>(*words);
}

std::expected<MissileRow, std::string> read_record12(const formats::ElfFile& exe,
                                                     std::string_view name) {
  std::expected<std::vector<std::uint32_t>, std::string> words = read_words(exe, name);
  if (!words) return std::unexpected(std::move(words.error()));
  // A short row is an error, because its missing words would otherwise pass as zeros. Words past
  // the twelfth are ignored.
  if (words->size() < kRowWords) return std::unexpected(std::string(name) + " size");
  return first_words<kRowWords>(*words);
}

// Entry i takes bytes 8i to 8i + 7, so entry 2 starts at byte 16. A name may fill all eight bytes
// without a closing zero, and an entry that doesn't fit whole gives an empty name.
std::string read_name8(std::span<const std::uint8_t> bytes, std::size_t i) {
  const std::size_t at = kNameField * i;
  if (at + kNameField > bytes.size()) return {};
  const std::span<const std::uint8_t> field = bytes.subspan(at, kNameField);
  const auto zero = std::find(field.begin(), field.end(), std::uint8_t{0});
  return utf8_lossy(field.first(static_cast<std::size_t>(zero - field.begin())));
}

std::expected<EffectTables, std::string> load_effect_tables(const formats::ElfFile& exe,
                                                            const formats::AnimFile& weapons,
                                                            const formats::AnimFile& powerups) {
  EffectTables t;
  using Words = std::expected<std::vector<std::uint32_t>, std::string>;
  using Words5 = std::expected<std::array<std::uint32_t, 5>, std::string>;

  Words missiles = read_words(exe, "PlayerMissileInfo");
  if (!missiles) return std::unexpected(std::move(missiles.error()));
  // The size must match exactly, as the loop below copies a fixed number of rows without further
  // checks.
  if (missiles->size() != kPlayerMissileWords) {
    return std::unexpected(std::string("PlayerMissileInfo size"));
  }
  for (std::size_t r = 0; r < kPlayerMissileWords / kRowWords; ++r) {
    MissileRow& row = t.player_missiles.emplace_back();
    std::copy_n(missiles->begin() + static_cast<std::ptrdiff_t>(kRowWords * r), kRowWords,
                row.begin());
  }

  Words wall = read_words(exe, "WallHitEffects");
  if (!wall) return std::unexpected(std::move(wall.error()));
  t.wall_hits = std::move(*wall);

  // This block is read by address and not by symbol name, so the constant has to fit the
  // executable in use.
  formats::ParseResult<formats::Bytes> tuning =
      formats::elf::read_at(exe, kMissileTuningAddress, 4 * kRowWords);
  if (!tuning) return std::unexpected(tuning.error().display());
  for (std::size_t i = 0; i < kRowWords; ++i) {
    // The words hold float bits, so they are reinterpreted; a numeric conversion would give wrong
    // values.
    t.missile_tuning[i] = std::bit_cast<float>(word_at(*tuning, 4 * i));
  }

  constexpr std::array<std::string_view, 4> kExperience = {
      "exp_damaged_by_weapon", "exp_killed_by_weapon", "exp_damaged_by_attack",
      "exp_killed_by_attack"};
  for (std::size_t i = 0; i < kExperience.size(); ++i) {
    Words exp = read_words(exe, kExperience[i]);
    if (!exp) return std::unexpected(std::move(exp.error()));
    t.experience[i] = std::move(*exp);
  }

  std::expected<formats::Bytes, std::string> info = symbol(exe, "EffectInfo");
  if (!info) return std::unexpected(std::move(info.error()));
  // Checking the full size here means that read_effect_info finds each record whole.
  if (info->size() < kEffectInfoRecords * kEffectInfoSize) {
    return std::unexpected(std::string("EffectInfo size"));
  }
  read_effect_info(t, *info, weapons, powerups);

  // The pairs point into the local tables, so the loop writes each array in place once its read
  // has succeeded.
  const std::array<std::pair<std::string_view, std::array<std::uint32_t, 5>*>, 3> fives = {
      std::pair{std::string_view("MagicEffects"), &t.magic},
      std::pair{std::string_view("ShieldEffects"), &t.shield},
      std::pair{std::string_view("ThrowMagicEffects"), &t.throw_magic}};
  for (const auto& [name, out] : fives) {
    Words5 w = read_words5(exe, name);
    if (!w) return std::unexpected(std::move(w.error()));
    *out = *w;
  }
  Words5 mclr = read_words5(exe, "mclr_idx");
  if (!mclr) return std::unexpected(std::move(mclr.error()));
  for (std::size_t i = 0; i < t.magic_colours.size(); ++i)
    t.magic_colours[i] = colour_index((*mclr)[i]);

  Words pclr = read_words(exe, "pclr_idx");
  if (!pclr) return std::unexpected(std::move(pclr.error()));
  const std::array<std::uint32_t, 4> pclr4 = first_words<4>(*pclr);
  for (std::size_t i = 0; i < t.player_colours.size(); ++i)
    t.player_colours[i] = colour_index(pclr4[i]);

  Words light = read_words(exe, "light_color");
  if (!light) return std::unexpected(std::move(light.error()));
  const std::array<std::uint32_t, 21> light21 = first_words<21>(*light);
  // Twenty-one floats become seven rows of three: word 10 goes to row 3, column 1.
  for (std::size_t i = 0; i < 21; ++i)
    t.light_colours[i / 3][i % 3] = std::bit_cast<float>(light21[i]);

  Words enemy = read_words(exe, "EnemyMissileInfo");
  if (!enemy) return std::unexpected(std::move(enemy.error()));
  // The bound admits whole rows only, so leftover words at the end are dropped.
  // launch_enemy_missile reads these rows in groups of three, one group per enemy type.
  for (std::size_t r = 0; r + kRowWords <= enemy->size(); r += kRowWords) {
    MissileRow& row = t.enemy_missiles.emplace_back();
    std::copy_n(enemy->begin() + static_cast<std::ptrdiff_t>(r), kRowWords, row.begin());
  }

  std::expected<formats::Bytes, std::string> desc = symbol(exe, "EnemyMissileDesc");
  if (!desc) return std::unexpected(std::move(desc.error()));
  // 24 bytes hold three names of eight bytes.
  if (desc->size() < kEnemyMissileDescSize) {
    return std::unexpected(std::string("EnemyMissileDesc size"));
  }
  for (std::size_t i = 0; i < t.enemy_missile_names.size(); ++i) {
    t.enemy_missile_names[i] = read_name8(*desc, i);
  }

  const std::array<std::pair<std::string_view, MissileRow*>, 3> rows = {
      std::pair{std::string_view("BallistaMissileInfo"), &t.ballista},
      std::pair{std::string_view("BossElecMissileInfo"), &t.boss_elec},
      std::pair{std::string_view("BossAcidMissileInfo"), &t.boss_acid}};
  for (const auto& [name, out] : rows) {
    std::expected<MissileRow, std::string> row = read_record12(exe, name);
    if (!row) return std::unexpected(std::move(row.error()));
    *out = *row;
  }

  Words pojo = read_words(exe, "pojo_offset");
  if (!pojo) return std::unexpected(std::move(pojo.error()));
  const std::array<std::uint32_t, 3> pojo3 = first_words<3>(*pojo);
  for (std::size_t i = 0; i < 3; ++i) t.pojo_offset[i] = std::bit_cast<float>(pojo3[i]);

  std::expected<formats::Bytes, std::string> dmg = symbol(exe, "DmgTypeDesc");
  if (!dmg) return std::unexpected(std::move(dmg.error()));
  // No size check is needed, as read_name8 returns an empty name for entries past the end.
  for (std::size_t i = 0; i < t.damage_type_names.size(); ++i) {
    t.damage_type_names[i] = read_name8(*dmg, i);
  }

  // Weapons go in before powerups, so find_tree prefers the weapons tree when a name occurs in
  // both.
  for (std::size_t i = 0; i < weapons.trees.size(); ++i) {
    t.trees.push_back(tree_entry(weapons.trees[i], i, kWeaponsSource));
  }
  for (std::size_t i = 0; i < powerups.trees.size(); ++i) {
    t.trees.push_back(tree_entry(powerups.trees[i], i, kPowerupsSource));
  }
  return t;
}

// Appends to the common list, so a level's trees lose to base trees of the same name in find_tree.
// The source number is what find_level_set_tree filters by, so it should differ from those of the
// other sets.
void add_level_effect_set(EffectTables& tables, std::size_t k, std::uint8_t source,
                          const formats::AnimFile& set) {
  for (std::size_t i = 0; i < set.trees.size(); ++i) {
    tables.trees.push_back(tree_entry(set.trees[i], i, source));
  }
  tables.level_sets.at(k) = {.present = 1, .source = source};
}

std::optional<EffectHeader> find_tree(const EffectTables& tables, std::string_view name) {
  return find_in_list(tables, name, std::nullopt);
}

std::optional<EffectHeader> find_weapons_tree(const EffectTables& tables, std::string_view name) {
  return find_in_list(tables, name, kWeaponsSource);
}

std::optional<EffectHeader> find_level_set_tree(const EffectTables& tables, std::size_t k,
                                                std::string_view name) {
  // A level set that was never added gives no result, instead of a match from whatever source
  // number its entry happens to hold.
  if (k >= tables.level_sets.size() || tables.level_sets[k].present == 0) return std::nullopt;
  return find_in_list(tables, name, tables.level_sets[k].source);
}

// The symbol is a table of addresses: word i says where the name lies, and up to 16 bytes are read
// there and cut at the first zero. Entry 2 needs a table of at least 12 bytes. A failed read gives
// no name and no error.
std::optional<std::string> read_player_rhand(const formats::ElfFile& exe, std::size_t i) {
  formats::ParseResult<formats::Bytes> table = formats::elf::read_symbol(exe, "player_rhand");
  if (!table || table->size() < 4 * (i + 1)) return std::nullopt;
  formats::ParseResult<formats::Bytes> name =
      formats::elf::read_at(exe, word_at(*table, 4 * i), kRhandNameSize);
  if (!name) return std::nullopt;
  const auto zero = std::find(name->begin(), name->end(), std::uint8_t{0});
  return latin1_to_utf8(name->first(static_cast<std::size_t>(zero - name->begin())));
}

// Searches the nodes of the set's first tree and no others, by exact spelling. An absent name is
// accepted, so the result of read_player_rhand can be passed on directly.
std::optional<std::size_t> find_entry_by_name(const formats::AnimFile& set,
                                              const std::optional<std::string>& name) {
  if (!name || set.trees.empty()) return std::nullopt;
  const std::vector<formats::AnimNode>& nodes = set.trees.front().nodes;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].name == *name) return i;
  }
  return std::nullopt;
}

}  // namespace zef::core::effects
