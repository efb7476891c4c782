/*
 * Builds the game of one level from a level session. start_level reads the level's files, writes
 * the players' records and the carried progress into a copy of the start document, lets the
 * build_game step turn the result into a game, then places the players and sets up the camera. The
 * session is const throughout, so changes are made on copies of its data. The order matters:
 * records are finished before they enter the document, the tower's start section can be tested
 * only on a built game, and players stand in place before the camera is initialised. The first
 * failure ends the start with its text.
 */
#include "zef/client/session/start_level.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <span>

#include <fmt/format.h>

#include "zef/base/fault.hpp"
#include "zef/client/config/paths.hpp"
#include "zef/client/config/start_records.hpp"
#include "zef/core/game/camera/camera.hpp"
#include "zef/core/game/camera/transmitters.hpp"
#include "zef/core/game/effects/player_fx.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/players/pad.hpp"
#include "zef/core/game/players/placement.hpp"
#include "zef/core/game/players/pose.hpp"
#include "zef/core/game/setup/setup_models.hpp"
#include "zef/formats/critter.hpp"
#include "zef/formats/elf.hpp"
#include "zef/formats/wdata.hpp"

namespace zef::play {
namespace {

using Fail = std::unexpected<std::string>;
namespace pf = core::player_field;

// In this world start_level stores no level-start state.
constexpr std::int32_t kStageWorld = 12;
// A record that reaches the tower in this state gets its level start restored and is then put back
// in play.
constexpr std::int32_t kEnteringTower = core::play_state::kQuit;
constexpr std::size_t kSharedNumber = 1716;  // i32: 1 + the shared record's number, else 0
constexpr std::size_t kStartWord480 = 480;   // i32 x2, cleared at the start
constexpr std::size_t kStartWord484 = 484;
constexpr std::uint8_t kPlayerStartKind = 7;
// The pad record's control option bytes, in option order.
constexpr std::array<std::size_t, 4> kPadOptionBytes = {44, 48, 56, 52};
// Options block words the start state takes.
constexpr std::size_t kMusicVolumeWord = 1;
constexpr std::size_t kTargetConeWord = 5;
constexpr std::size_t kPvpWord = 7;

// The progress flag words of a class: in the working profile and its copy.
constexpr std::size_t kClassProgressStride = 180;
// The four words below are for class 0; class c adds c * 180, so class 2 has its old shard word at
// 3312 + 360 = 3672. Each copy lies 4236 bytes after its working word, and both must change
// together.
constexpr std::size_t kOldShardWord = 3312;
constexpr std::size_t kOldShardCopyWord = 7548;
constexpr std::size_t kOldRuneWord = 3314;
constexpr std::size_t kOldRuneCopyWord = 7550;
// These two words are not kept per class, so no stride is added.
constexpr std::size_t kShardWord = 6692;
constexpr std::size_t kRuneWord = 6694;

// Reads one little-endian word of the session's options block; word 5 starts at byte 20. A block
// too short to hold the word gives 0 instead of an error.
std::int32_t option_word(const LevelSession& session, std::size_t word) {
  const std::size_t at = 4 * word;
  if (at + 4 > session.options.size()) return 0;
  const auto* b = session.options.data() + at;
  // The top byte is widened to unsigned before the shift, because a byte of 0x80 or more shifted
  // by 24 would reach the sign bit of an int.
  return static_cast<std::int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) |
                                   (static_cast<std::uint32_t>(b[3]) << 24));
}

// Turns a parser's own error type into the text that start_level returns, and moves the value out
// on success.
template <class T>
std::expected<T, std::string> parsed(formats::ParseResult<T> result) {
  if (!result) return Fail(result.error().display());
  return std::move(*result);
}

std::expected<std::vector<std::uint8_t>, std::string> read_file(const std::filesystem::path& path) {
  auto bytes = client::read_file_bounded(path);
  if (!bytes) return Fail(std::move(bytes.error().message));
  return std::move(*bytes);
}

std::expected<formats::AnimFile, std::string> read_anim(const std::filesystem::path& path) {
  auto bytes = read_file(path);
  if (!bytes) return Fail(std::move(bytes.error()));
  return parsed(formats::animation::parse(*bytes));
}

// Sets bits without clearing others, so progress already in the record survives.
void or_word(core::PlayerRecord& record, std::size_t offset, std::uint16_t mask) {
  record.set_u16(offset, static_cast<std::uint16_t>(record.u16_at(offset) | mask));
}

// ORs the debug masks into player 1's record.
void debug_progress(core::PlayerRecord& record, const EnvLookup& env) {
  const auto cls = static_cast<std::size_t>(record.i32_at(pf::kCharacter));
  // An unset variable and a text that debug_mask rejects both come out empty, and the words
  // concerned stay untouched.
  const auto mask = [&](const char* name) -> std::optional<std::uint16_t> {
    const auto value = env(name);
    return value ? debug_mask(*value) : std::nullopt;
  };
  if (const auto m = mask("ZEF_DEBUG_SHARDS")) or_word(record, kShardWord, *m);
  if (const auto m = mask("ZEF_DEBUG_RUNES")) or_word(record, kRuneWord, *m);
  if (const auto m = mask("ZEF_DEBUG_OLD_SHARDS")) {
    or_word(record, cls * kClassProgressStride + kOldShardWord, *m);
    or_word(record, cls * kClassProgressStride + kOldShardCopyWord, *m);
  }
  if (const auto m = mask("ZEF_DEBUG_OLD_RUNES")) {
    or_word(record, cls * kClassProgressStride + kOldRuneWord, *m);
    or_word(record, cls * kClassProgressStride + kOldRuneCopyWord, *m);
  }
}

// The start position on the tower: the previous world's place in
// WorldOrder, or the shop's section; 0 when that section is not open.
std::int32_t tower_start(const LevelSession& session, const formats::ElfFile& exe,
                         const core::Game& game, const LevelStartSteps& steps) {
  auto order = core::setup::symbol_i32s(exe, "WorldOrder");
  if (!order) return 0;
  std::int32_t o = 0;
  // A previous world that is not in the list leaves the start at 0.
  const auto found = std::ranges::find(*order, session.previous_world);
  if (found != order->end()) o = static_cast<std::int32_t>(found - order->begin());
  // open_shop in start_requests.cpp sets these words to 1 and the nearest open section, which then
  // takes precedence over the previous world.
  if (session.tower_words[0] != 0) o = session.tower_words[1];
  // A negative place is raised to 0 before it becomes an index, as it would otherwise wrap to a
  // huge number. With 10 sections, a place of 12 goes back to 0 without asking section_open, since
  // the range is tested first.
  const auto k = static_cast<std::size_t>(std::max(o, 0));
  if (k >= order->size() || !steps.section_open(game, (*order)[k])) o = 0;
  return o;
}

// Hands the start's control options to the game's pad record of the player.
void store_control_options(core::Game& game, std::size_t row,
                           const core::profile::ControlOptions& options) {
  core::PadRecord& pad = game.player_state.pads.records[row];
  for (std::size_t i = 0; i < options.size(); ++i) pad.set_i32(kPadOptionBytes[i], options[i]);
}

// Steps 16 and 17 for one player after its placement.
core::StepError ready_player(core::Game& game, std::size_t row) {
  game.players[row].set_i32(kStartWord480, 0);
  game.players[row].set_i32(kStartWord484, 0);
  return core::doplayers::start_idle_sequence(game, row);
}

// Writes the players, classes and the session's progress into the
// document. Values of another kind than the edit needs stay as they are.
void edit_document(nlohmann::json& document, const LevelSession& session,
                   const PlayerStarts& starts,
                   const std::array<std::optional<core::PlayerRecord>, 4>& records,
                   std::int32_t world, std::int32_t number) {
  // Null when the key is missing, holds no list or has too few entries; the edit is then skipped.
  const auto slot = [&](const char* key, std::size_t i) -> nlohmann::json* {
    auto list = document.find(key);
    if (list == document.end() || !list->is_array() || i >= list->size()) return nullptr;
    return &(*list)[i];
  };
  for (std::size_t i = 0; i < records.size(); ++i) {
    // A player without a record keeps whatever the document holds for that slot.
    if (!records[i]) continue;
    if (auto* player = slot("players", i)) *player = client::hex_bytes_to_json(records[i]->bytes());
    if (auto* data = slot("classes", i)) *data = client::class_data_to_json(starts[i].class_data);
  }
  const auto object = [&](const char* key) -> nlohmann::json* {
    // Indexing creates a missing key as null, which then becomes an empty object to fill. A value
    // of another kind is left alone and yields null.
    nlohmann::json& value = document[key];
    if (value.is_null()) value = nlohmann::json::object();
    return value.is_object() ? &value : nullptr;
  };
  if (nlohmann::json* globals = object("globals")) {
    nlohmann::json& g = *globals;
    const CarriedGlobals& carried = session.carried;
    g["cur_world"] = world;
    g["tower_counter"] = carried.tower_counter;
    g["last_finished_world"] = carried.last_finished_world;
    g["last_finished_level"] = carried.last_finished_level;
    g["cur3d_transmitter"] = carried.cur3d_transmitter;
    g["cur_transmitter"] = carried.cur_transmitter;
    g["transmitter_table"] = client::transmitters_to_json(session.transmitters);
    g["check_num"] = session.check_num;
    // The tower does not count as a played world. Starting world 3, level 2 records 3 and 2, while
    // a start on the tower keeps the carried pair.
    g["last_world_played"] = world == kTowerWorld ? carried.last_world_played : world;
    g["last_level_played"] = world == kTowerWorld ? carried.last_level_played : number;
    g["cur_level"] = number;
    g["pvp_mode"] = option_word(session, kPvpWord);
  }
  if (nlohmann::json* extra = object("extra")) {
    (*extra)["target_cone_mode"] = option_word(session, kTargetConeWord);
  }
}

}  // namespace

// Reads a hexadecimal mask of at most 16 bits, with or without a 0x prefix and in either letter
// case: "0x1F" and "1f" both give 31. Text without digits, another character or a value such as
// "10000" gives no mask.
std::optional<std::uint16_t> debug_mask(std::string_view text) {
  while (text.starts_with("0x")) text.remove_prefix(2);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(digit);
    // Testing after each digit keeps the value at 0xFFFF or less before the next multiplication,
    // so even a very long text cannot overflow 32 bits.
    if (value > 0xFFFF) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// Looks the package up by name and reads the file that its "anim" string points to. A missing
// package, an entry that is no object and an "anim" that is no string all give the same error, for
// example "WEAPONS anim path".
std::expected<formats::AnimFile, std::string> load_package_anim(const LevelSession& session,
                                                                std::string_view name) {
  const auto entry = session.packages.find(std::string(name));
  const nlohmann::json* anim = nullptr;
  if (entry != session.packages.end() && entry->second.is_object()) {
    const auto found = entry->second.find("anim");
    if (found != entry->second.end() && found->is_string()) anim = &*found;
  }
  if (anim == nullptr) return Fail(fmt::format("{} anim path", name));
  return read_anim(anim->get<std::string>());
}

// Builds the game for session.levels[level]. A start without a record is a player who is not in
// play, but the first player must have one. With restart set, no new level-start state is stored
// and the one in the record stays.
std::expected<core::Game, std::string> start_level(const LevelSession& session, std::size_t level,
                                                   const PlayerStarts& starts, bool restart,
                                                   bool is_tower, const EnvLookup& env,
                                                   const LevelStartSteps& steps) {
  static_cast<void>(is_tower);  // level setup tells the tower by its world
  ZEF_ASSERT(level < session.levels.size(), "level index outside the session's level list");
  const LevelEntry& entry = session.levels[level];
  const std::int32_t world = entry.world;
  const auto number = static_cast<std::int32_t>(entry.index);

  // 1-2: the executable, the level data, the document and the class tables.
  auto exe = parsed(formats::elf::parse(session.executable));
  if (!exe) return Fail(std::move(exe.error()));
  // Shared because the setup input takes a hold on it too, while tower_start still reads it after
  // that input has been handed over.
  const auto exec = std::make_shared<const formats::ElfFile>(std::move(*exe));
  auto wdata_bytes = read_file(entry.wdata);
  if (!wdata_bytes) return Fail(std::move(wdata_bytes.error()));
  auto wdata = parsed(formats::wdata::parse(*wdata_bytes));
  if (!wdata) return Fail(std::move(wdata.error()));
  nlohmann::json document = session.start_document;
  auto tables = core::player_class::load_class_tables(*exec);
  if (!tables) return Fail(std::move(tables.error()));
  const std::vector<core::ByteRecord> pdat = pdat_records(session.player_data);

  // 3-4: the players' records.
  std::array<std::optional<core::PlayerRecord>, 4> records;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const PlayerStart& start = starts[i];
    if (!start.record) continue;
    core::PlayerRecord record = *start.record;
    // Only a player who arrives in the quit state is rolled back; others come to the tower with
    // their record as it is.
    if (world == kTowerWorld && record.i32_at(pf::kPlayState) == kEnteringTower) {
      auto restored = core::profile::restore_level_start(record, pdat, *tables);
      if (!restored) return Fail(restored.error().display());
      record.set_i32(pf::kPlayState, core::play_state::kInPlay);
    }
    // World and level travel as one number: world 13, level 2 gives 13 * 256 + 2 = 3330.
    auto ready = core::profile::init_player(record, pdat, start.action_map, world * 256 + number,
                                            session.heart_rate);
    if (!ready) return Fail(ready.error().display());
    // 0 has to mean "no shared record", so shared record 0 is stored as 1.
    record.set_i32(kSharedNumber, start.shared_number ? 1 + *start.shared_number : 0);
    // Runs after init_player, so that the stored state is taken from a prepared record, and before
    // the record goes into the document, so that the game receives it.
    if (!restart && world != kStageWorld) {
      core::profile::store_level_start(record, world != kTowerWorld, world, number,
                                       start.control_options);
    }
    records[i] = std::move(record);
  }
  // The debug step below dereferences the first record, so its absence has to end the start here.
  if (!records[0]) return Fail(std::string("player 1 not in play"));

  // 5: debug progress.
  if (world == kTowerWorld || env("ZEF_DEBUG_ANY_LEVEL")) debug_progress(*records[0], env);

  // 6-7: the document's edits, then the read. Edits go only where the
  // document has the right kinds of values; the reader reports the others.
  if (document.is_object()) edit_document(document, session, starts, records, world, number);
  auto start_state = client::start_state_from_json(document);
  if (!start_state) return Fail(std::move(start_state.error()));

  core::SetupInput input;
  input.start = std::move(*start_state);

  // 8: the enemy models of the level's monster types.
  for (const MonsterKind& monster : session.monsters) {
    // Type and package must both match: a kind with the right type from another package is not
    // loaded.
    const bool used = std::ranges::any_of(entry.monster_types, [&](const MonsterTypeEntry& t) {
      return t.type == monster.type && t.package == monster.package;
    });
    if (!used) continue;
    auto anim = read_anim(monster.anim);
    if (!anim) return Fail(std::move(anim.error()));
    core::setup::build_enemy_models(input.enemy_models, monster.type, monster.prefix, anim->trees);
  }

  // 9: the animation sets and their tree words.
  auto weapons = load_package_anim(session, "WEAPONS");
  if (!weapons) return Fail(std::move(weapons.error()));
  auto powerups = load_package_anim(session, "POWERUPS");
  if (!powerups) return Fail(std::move(powerups.error()));
  std::vector<formats::AnimFile> sets;
  for (const std::string& item : entry.items) {
    auto set = load_package_anim(session, item);
    if (!set) return Fail(std::move(set.error()));
    // The first two item packages are the level's item lists and effect sets.
    if (sets.size() < input.item_sets.size()) {
      // A copy, because the set itself is moved into the list that feeds the tree words.
      input.item_sets[sets.size()] = std::make_shared<const formats::AnimFile>(*set);
    }
    sets.push_back(std::move(*set));
  }
  // The level's name without its first character: "xyz" gives "ITEMS_yz", and an empty name gives
  // just "ITEMS_".
  const std::string own_items = "ITEMS_" + (entry.name.empty() ? "" : entry.name.substr(1));
  const bool own_first = !entry.items.empty() && entry.items.front() == own_items;
  // The powerups go to the front, or to second place when the level's own items package heads the
  // list. The position matters because the loop below adds the sets to the same two tables in this
  // order.
  sets.insert(sets.begin() + (own_first ? 1 : 0), *powerups);
  for (const formats::AnimFile& set : sets) {
    core::setup::collect_tree_words(input.tree_words, input.tree_entries, set.trees);
  }

  // 10: the effect tables.
  auto effects = steps.load_effect_tables(*exec, *weapons, *powerups);
  if (!effects) return Fail(std::move(effects.error()));
  input.effect_data = std::move(*effects);

  // 11: the critters, then level setup.
  for (const CritterEntry& critter : entry.critters) {
    auto wad = read_file(critter.wad);
    if (!wad) return Fail(std::move(wad.error()));
    auto data = parsed(formats::critter::parse(*wad));
    if (!data) return Fail(std::move(data.error()));
    core::CritterSource source;
    source.name = critter.wad.stem().string();
    source.data = std::move(*data);
    if (critter.anim) {
      // The set keeps the file's bytes too: its key tracks are read from them.
      auto bytes = read_file(*critter.anim);
      if (!bytes) return Fail(std::move(bytes.error()));
      auto anim = parsed(formats::animation::parse(*bytes));
      if (!anim) return Fail(std::move(anim.error()));
      source.anim = std::move(*anim);
      // Texture modifiers are optional: if they cannot be parsed, the critter is still used
      // without them.
      if (auto texmods = formats::animation::parse_texmods(*bytes)) {
        source.texmods = std::move(*texmods);
      }
      // Moved last, since both parsers above read from these bytes.
      source.anim_bytes = std::move(*bytes);
    }
    input.critter_sources.push_back(std::move(source));
  }
  ZEF_ASSERT(session.world_data != nullptr, "level session without world data");
  // The session keeps its own share of the world data, so this reference stays valid after the
  // input is moved away.
  const formats::World& world_data = *session.world_data;
  input.world = session.world_data;
  input.level_data = std::make_shared<const formats::WorldData>(std::move(*wdata));
  input.exec = exec;
  input.audio_table = session.audio_table;
  input.level = entry.index;
  core::ConfigMap names;
  // Each object name maps to itself, and emplace drops duplicates.
  for (const std::string& name : session.object_names) names.emplace(name, name);
  input.config_map = std::move(names);
  // The input is given up here, so whatever setup needs must have been filled in above.
  auto built = steps.build_game(std::move(input));
  if (!built) return Fail(built.error().display());
  core::Game game = std::move(*built);
  for (std::size_t i = 0; i < starts.size(); ++i) {
    if (starts[i].record && starts[i].character) {
      install_player_animation(game, i, *starts[i].character);
    }
  }

  // 12: the music volume.
  core::mod::set_music_volume(game, option_word(session, kMusicVolumeWord));

  // 13-15: the player start locator and the transmitter.
  const std::int32_t o = world == kTowerWorld ? tower_start(session, *exec, game, steps) : 0;
  const auto locator_of = [&](std::int32_t n) {
    return std::ranges::find_if(world_data.transmitters, [&](const formats::WorldTransmitter& t) {
      return t.kind == kPlayerStartKind && static_cast<std::int32_t>(t.number) == n;
    });
  };
  auto locator = locator_of(o);
  // A section without a locator of its own falls back to locator 0; the start fails only when that
  // is missing as well.
  if (locator == world_data.transmitters.end()) locator = locator_of(0);
  if (locator == world_data.transmitters.end()) {
    return Fail(std::string("level has no player start locator"));
  }
  if (game.camera.state) {
    // After a fallback the locator's number differs from o, so transmitter 0 is selected to match
    // the place actually used.
    const bool at_o = static_cast<std::int32_t>(locator->number) == o && o > 0;
    core::camera::select_transmitter(*game.camera.state, at_o ? static_cast<std::uint64_t>(o) : 0);
  }

  // 16-17: the players at the locator.
  const core::Vec3 point = locator->first_vector;
  const float yaw = locator->second_vector[1];
  for (std::size_t i = 0; i < starts.size(); ++i) {
    if (!starts[i].record) continue;
    if (auto e = core::doplayers::place_player_at(game, i, point, yaw)) return Fail(std::move(*e));
    // Every player is first put on the locator itself; those after the first then go through the
    // joining placement too.
    if (i != 0) {
      if (auto e = core::doplayers::place_joining_player(game, i)) return Fail(std::move(*e));
    }
    if (auto e = ready_player(game, i)) return Fail(std::move(*e));
    if (i == 0) core::pad::assign_pad(game.player_state.pads, 0, 0);
    store_control_options(game, i, starts[i].control_options);
    core::effects::find_weapon_trails(game, i);
    // The bit is the player's index: index 2 adds 4. For the first player load_level_data in
    // session_start.cpp sets the bit.
    if (i != 0) game.globals.active_players |= 1 << i;
  }
  // Covers every class slot, not just the players who have a record.
  for (std::size_t i = 0; i < game.class_data.size(); ++i) core::psfx::init_player_fx(game, i);

  // 18: the camera.
  if (auto e = core::camera::init_level_camera(game)) return Fail(std::move(*e));
  return game;
}

// Opens the select with freshly converted player data. A start without a save passes select_type
// 0, and return_to_select in start_requests.cpp passes 1.
std::expected<SelectState, std::string> enter_player_select(
    core::Game& game, std::int32_t select_type,
    const std::vector<formats::PlayerData>& player_data) {
  return core::pad::enter_select(game, select_type, pdat_records(player_data));
}

}  // namespace zef::play
