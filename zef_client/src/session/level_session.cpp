/*
 * Builds a session for a chosen level from the front end's data, along with the start data of its
 * players. load_world gathers the character, packages, world file and level package in a local
 * SessionState and returns it once they have all loaded, so an error yields no half-filled state.
 * ensure_level_packages and build_player_characters also serve reload_level, which calls them on a
 * store and slots already in use.
 */
#include "zef/client/session/level_session.hpp"

#include <fmt/format.h>

#include "zef/base/fault.hpp"
#include "zef/client/config/paths.hpp"
#include "zef/client/session/package_names.hpp"
#include "zef/client/session/scene_setup.hpp"
#include "zef/client/session/session_helpers.hpp"
#include "zef/core/class_data.hpp"
#include "zef/core/game/frontend/profile.hpp"
#include "zef/formats/pdata.hpp"

namespace zef::play {
namespace {

using Fail = std::unexpected<std::string>;

// The number of the profile's class: the record's character word.
constexpr std::size_t kClassWord = core::player_field::kCharacter;

void add_object_names(std::set<std::string>& names, const client::LoadedPackage& package) {
  for (const auto& d : package.objects.definitions) names.insert(d.name);
}

}  // namespace

// The order colour, class, tier, variant is fixed: reload_characters compares the result with the
// stored looks, and the default loader reads the four values by index.
CharacterLook character_look(const core::PlayerRecord& record) {
  const PlayerAppearance a = player_appearance(record);
  return {a.colour, a.klass, a.tier, a.variant};
}

// The result has one record per entry in the same order, so an index into player_data fits it too.
std::vector<core::ByteRecord> pdat_records(const std::vector<formats::PlayerData>& player_data) {
  std::vector<core::ByteRecord> records;
  records.reserve(player_data.size());
  for (const formats::PlayerData& data : player_data) records.emplace_back(data.pdat);
  return records;
}

// Returns the object names of all the level's packages, including those already stored, and loads
// just the missing ones. On an error, packages loaded before it stay in the map.
std::expected<std::set<std::string>, std::string> ensure_level_packages(
    std::map<std::string, client::LoadedPackage>& packages,
    const std::map<std::string, nlohmann::json>& configured, const LevelEntry& entry) {
  std::set<std::string> names;
  for (const std::string& name : level_package_names(entry.items, entry.monsters, entry.critters)) {
    if (!packages.contains(name)) {
      const auto found = configured.find(name);
      if (found == configured.end()) return Fail(fmt::format("package {} not configured", name));
      auto loaded = client::load_config_package(found->second);
      if (!loaded) return Fail(client::display(loaded.error()));
      packages.emplace(name, std::move(*loaded));
    }
    const auto stored = packages.find(name);
    ZEF_ASSERT(stored != packages.end(), "package " + name + " reported loaded but not stored");
    add_object_names(names, stored->second);
  }
  return names;
}

std::expected<PlayerStarts, std::string> build_player_characters(
    const LevelData& level, const PlayerCharacters& characters, const PackageStore& store,
    std::array<core::PlayerRecord, 4> records,
    const std::array<core::profile::ControlOptions, 4>& options) {
  // The appearances of all slots are collected first, since attach_character_trees is given the
  // whole set for each player it handles.
  Appearances appearances;
  for (std::size_t q = 0; q < appearances.size(); ++q) {
    if (const auto& slot = characters.slots[q]) {
      appearances[q] = CharacterAppearance{slot->model_package, slot->effects_package};
    }
  }
  PlayerStarts starts;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    core::PlayerRecord& record = records[i];
    // Player 0 is built whatever its state; another player whose play state is 0 keeps a default
    // PlayerStart.
    if (i != 0 && record.i32_at(core::player_field::kPlayState) == 0) continue;
    const std::uint32_t klass = std::min(record.u32_at(kClassWord), kLastClass);
    auto data = load_class_data(level, klass);
    if (!data) return Fail(std::move(data.error()));
    const PlayerData attached = attach_character_trees(std::move(*data), appearances, store, i);
    PlayerStart& start = starts[i];
    // With a model, the class data comes from player_class_record, which adds the effect trees.
    // Without one, character stays empty, the class data goes without that addition, and the
    // action map below holds -1 throughout.
    if (const auto& model = characters.slots[i]) {
      start.character = player_class_record(level, attached, *model);
      start.class_data = start.character->data;
    } else {
      start.class_data = class_data_of(attached);
    }
    // The record is moved out here, so whatever is needed from it has to be read above this line.
    start.record = std::move(record);
    start.action_map =
        action_map(level.player_clip_names, characters.slots[i] ? &*characters.slots[i] : nullptr);
    start.control_options = options[i];
  }
  return starts;
}

std::expected<SessionState, std::string> load_world(const FrontEnd& front,
                                                    const core::PlayerRecord& player,
                                                    const core::profile::ControlOptions& options,
                                                    std::size_t level, std::uint32_t slot) {
  ZEF_ASSERT(level < front.config.levels.size(), "level index outside the level list");
  const LevelEntry& entry = front.config.levels[level];

  SessionState state;
  PackageStore& store = state.store;
  // Player 0's character first: its failure ends the start.
  LevelData character_inputs;
  // The session is not filled yet, so a LevelData with just these three fields set serves the
  // character load; the full one comes from session_level_data further down.
  character_inputs.catalog = front.catalog;
  character_inputs.executable = front.executable;
  character_inputs.missile_descs = front.missile_descs;
  if (auto loaded = load_slot_character(character_inputs, store, state.characters, 0,
                                        appearance_of(player));
      !loaded) {
    return Fail(std::move(loaded.error()));
  }

  auto level_names = ensure_level_packages(store.packages, front.config.packages, entry);
  if (!level_names) return Fail(std::move(level_names.error()));

  auto world_bytes = client::read_file_bounded(entry.worlds);
  if (!world_bytes) return Fail(std::move(world_bytes.error().message));
  auto world = formats::world::parse(*world_bytes);
  if (!world) return Fail(world.error().display());
  auto level_package = client::load_config_package(entry.level);
  if (!level_package) return Fail(client::display(level_package.error()));

  // The fields are copied out of the front end, which is const here and stays usable for another
  // start.
  LevelSession& s = state.session;
  s.executable = front.executable;
  s.audio_table = front.config.audio_table;
  s.levels = front.config.levels;
  s.title = entry.title;
  // Shared and const, so copying the session, as reload_level does, does not copy the world.
  s.world_data = std::make_shared<const formats::World>(std::move(*world));
  s.level_package = std::move(*level_package);
  s.monsters = front.config.monsters;
  s.player_data = front.player_data;
  s.capture = front.capture;
  s.start_document = front.config.start_document;
  s.packages = front.config.packages;
  s.package_anims = front.config.package_anims;
  // The level's names, the configured ones and, further down, the character's are merged into one
  // set.
  s.object_names = std::move(*level_names);
  s.object_names.insert(front.config.object_names.begin(), front.config.object_names.end());
  s.options = front.options_block;
  s.level = level;
  s.control_options = options;
  s.world = entry.world;
  s.slot = slot;
  s.heart_rate = front.heart_rate;

  // session_level_data is handed the session as filled above, so this call has to follow the
  // assignments.
  auto level_data = session_level_data(s, front);
  if (!level_data) return Fail(std::move(level_data.error()));
  for (const auto& name : character_object_names(store)) s.object_names.insert(name);
  for (const MonsterTypeEntry& type : entry.monster_types) {
    store.monster_types.emplace(static_cast<std::uint32_t>(type.type),
                                std::pair{type.package, type.prefix});
  }
  store.frame_set_names = front.config.monster_packages;

  // Slot 0 alone is given a record and options; the other three are value-initialised.
  std::array<core::PlayerRecord, 4> records{};
  records[0] = player;
  std::array<core::profile::ControlOptions, 4> blocks{};
  blocks[0] = options;
  // This relies on the character slot filled at the top: player 0's clips, rig and action map come
  // from the model stored there.
  auto starts =
      build_player_characters(*level_data, state.characters, store, std::move(records), blocks);
  if (!starts) return Fail(std::move(starts.error()));
  state.starts = std::move(*starts);
  return state;
}

}  // namespace zef::play
