/*
 * Replaces the running level with another one from the session's list. reload_level prepares a
 * copy of the session and a new game, and swaps both in once the new game has started, so a failed
 * load keeps the old game and sets an error line. The package store, the character slots and the
 * carried progress are worked on directly and may have changed by then. After the swap the
 * packages are bound and the level's part of the scene is changed.
 */
#include "zef/client/session/level_reload.hpp"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "zef/base/fault.hpp"
#include "zef/client/app/resources.hpp"
#include "zef/client/audio/output.hpp"
#include "zef/client/present/level_packages.hpp"
#include "zef/client/session/package_names.hpp"
#include "zef/client/session/tear_down.hpp"
#include "zef/client/session/session_helpers.hpp"

namespace zef::play {

namespace {

using Fail = std::unexpected<std::string>;

constexpr std::size_t kPlayStateWord = 252;
constexpr std::int32_t kSkipWaveFirst = 13;
constexpr std::int32_t kSkipWaveLast = 65535;

// Steps 1-5 on a copy of the session: the entry's world, level package and
// packages, the object names and the worlds.
std::expected<void, std::string> load_entry(LevelSession& next, PackageStore& store,
                                            const LevelEntry& entry) {
  auto bytes = client::read_file_bounded(entry.worlds);
  if (!bytes) return Fail(std::move(bytes.error().message));
  auto parsed = formats::world::parse(*bytes);
  if (!parsed) return Fail(parsed.error().display());
  next.world_data = std::make_shared<const formats::World>(std::move(*parsed));
  auto package = client::load_config_package(entry.level);
  if (!package) return Fail(client::display(package.error()));
  next.level_package = std::move(*package);
  // Packages loaded here stay in the store even if a later step fails, and a second try finds them
  // there.
  auto names = ensure_level_packages(store.packages, next.packages, entry);
  if (!names) return Fail(std::move(names.error()));
  // The level's set replaces the old one whole, so the names from the loaded characters have to be
  // added again.
  const auto characters = character_object_names(store);
  names->insert(characters.begin(), characters.end());
  next.object_names = std::move(*names);
  // previous_world skips the tower, world_before does not. Going from world 3 to the tower sets
  // both to 3; going on to world 4 leaves previous_world at 3 and sets world_before to the tower.
  // Both tests need next.world before it is overwritten.
  if (next.world != kTowerWorld) next.previous_world = next.world;
  if (next.world != entry.world) next.world_before = next.world;
  next.world = entry.world;
  next.title = entry.title;
  return {};
}

// Step 6: the finished game's progress into the session.
void carry_globals(core::Game& finished, LevelSession& session, std::int32_t entry_world) {
  core::Globals& g = finished.globals;
  // Leaving the tower for another world clears the last finished level in the finished game
  // itself, before the values are copied out.
  if (g.cur_world == kTowerWorld && entry_world != kTowerWorld) {
    g.last_finished_world = -1;
    g.last_finished_level = -1;
  }
  session.carried = CarriedGlobals{
      .tower_counter = g.tower_counter,
      .last_finished_world = g.last_finished_world,
      .last_finished_level = g.last_finished_level,
      .cur3d_transmitter = g.cur3d_transmitter,
      .cur_transmitter = g.cur_transmitter,
      .last_world_played = g.last_world_played,
      .last_level_played = g.last_level_played,
  };
  session.transmitters = g.transmitter_table;
  session.check_num = g.check_num;
}

}  // namespace

// Players are moved before the stage is restored. The first error ends the sequence, and changes
// made up to then stay in the game.
std::expected<void, std::string> resume_stage(core::Game& game, const core::StageSave& save) {
  if (core::StepError error = core::stage::move_players_to_start(game, save)) {
    return Fail(std::move(*error));
  }
  if (core::StepError error = core::stage::restore_stage(game, save)) {
    return Fail(std::move(*error));
  }
  return {};
}

std::expected<bool, std::string> reload_characters(const LevelData& level, PackageStore& store,
                                                   PlayerCharacters& characters,
                                                   const std::array<core::PlayerRecord, 4>& records,
                                                   const ReloadSteps& steps) {
  bool reloaded = false;
  for (std::size_t p = 0; p < records.size(); ++p) {
    // Player 0 is checked whatever its state; the others are skipped while their play-state word
    // is 0.
    if (p != 0 && records[p].i32_at(kPlayStateWord) == 0) continue;
    const CharacterLook look = character_look(records[p]);
    if (store.looks[p] == look) continue;
    if (auto done = steps.reload_character(level, store, characters, p, look); !done) {
      return Fail(std::move(done.error()));
    }
    // load_slot_character records the look itself, but steps may hold another loader, so it is
    // written here too. With an outdated look the same character would be loaded again at the next
    // level.
    store.looks[p] = look;
    reloaded = true;
  }
  return reloaded;
}

ReloadSteps::ReloadSteps()
    : reload_character([](const LevelData& level, PackageStore& store, PlayerCharacters& characters,
                          std::size_t player,
                          const CharacterLook& look) -> std::expected<void, std::string> {
        return load_slot_character(
            level, store, characters, player,
            Appearance{
                .colour = look[0], .class_number = look[1], .tier = look[2], .variant = look[3]});
      }) {}

void reload_level(engine::World& world, std::size_t level, const EnvLookup& env,
                  const ReloadSteps& steps) {
  LevelSession& session = world.resource_mut<LevelSession>();
  PlayState& play = world.resource_mut<PlayState>();
  PackageStore& store = world.resource_mut<PackageStore>();
  const FrontEnd& front = world.resource<FrontEnd>();
  ZEF_ASSERT(level < session.levels.size(), "reload of a level outside the level list");
  // A copy, because session is overwritten further down while entry is still in use.
  const LevelEntry entry = session.levels[level];

  LevelSession next = session;
  std::expected<void, std::string> done = load_entry(next, store, entry);
  // This runs even when load_entry failed. next was copied from session earlier, so the three
  // results have to be handed over to it separately.
  carry_globals(play.game, session, entry.world);
  next.carried = session.carried;
  next.transmitters = session.transmitters;
  next.check_num = session.check_num;
  const std::array<core::PlayerRecord, 4> records = play.game.players;

  PlayerCharacters& player_characters = world.init_resource<PlayerCharacters>();
  std::optional<LevelData> level_data;
  bool characters_changed = false;
  if (done) {
    next.level = level;
    auto data = session_level_data(next, front);
    if (data) {
      level_data = std::move(*data);
    } else {
      done = Fail(std::move(data.error()));
    }
  }
  if (done) {
    auto characters = reload_characters(*level_data, store, player_characters, records, steps);
    if (characters) {
      characters_changed = *characters;
      // A reloaded character can bring new object names, so the set is extended after the reload.
      const auto names = character_object_names(store);
      next.object_names.insert(names.begin(), names.end());
    } else {
      done = Fail(std::move(characters.error()));
    }
  }

  const std::optional<core::StageSave> stage_save = play.game.stage_save;
  const std::int32_t skip = play.game.globals.skip_wave;
  // Resuming needs a save and a skip_wave from 13 to 65535. With 12 the level starts afresh and
  // the save is passed on to the new game below.
  const bool restart = stage_save && skip >= kSkipWaveFirst && skip <= kSkipWaveLast;

  // Holds an error until start_level fills it; the return on a failed load keeps the later code
  // from using it without a value.
  std::expected<core::Game, std::string> game = Fail(std::string());
  if (done) {
    std::array<core::profile::ControlOptions, 4> options{};
    for (std::size_t p = 0; p < options.size(); ++p) options[p] = play.game.controller_options[p];
    auto starts = build_player_characters(*level_data, player_characters, store, records, options);
    if (starts) {
      game = start_level(next, level, *starts, restart, false, env, steps.level);
      if (!game) done = Fail(game.error());
    } else {
      done = Fail(std::move(starts.error()));
    }
  }
  if (entry.world == kTowerWorld) {
    // Cleared in both sessions, so the reset holds whether or not the load succeeds.
    session.tower_words[0] = 0;
    next.tower_words[0] = 0;
  }
  if (!done) {
    play.error_line = fmt::format("loading level {}: {}", entry.name, done.error());
    return;
  }

  game->player_state.pads = play.game.player_state.pads;
  // The players joined in the finished game stay joined in the next: the
  // game counts only joined players in and out of a level.
  game->globals.active_players |= play.game.globals.active_players;
  if (stage_save && restart) {
    // A save that cannot be restored is reported, and the change of level still goes on with the
    // new game.
    if (auto placed = steps.resume_stage(*game, *stage_save); !placed) {
      play.error_line = fmt::format("LoadStage: {}", placed.error());
    }
  } else if (!restart) {
    game->stage_save = stage_save;
  }
  if (auto* audio = world.get_resource_mut<client::audio::AudioOutput>()) {
    client::audio::stop_all(*audio);
  }
  next.level = level;
  store.monster_types.clear();
  for (const MonsterTypeEntry& type : entry.monster_types) {
    store.monster_types.emplace(static_cast<std::uint32_t>(type.type),
                                std::pair{type.package, type.prefix});
  }
  // The scene is built from the bindings; the old level's go to free what
  // only it used.
  std::vector<std::string> previous_packages;
  if (auto* bindings = world.get_resource_mut<PackageBindings>()) {
    previous_packages = std::exchange(
        bindings->packages, level_package_names(entry.items, entry.monsters, entry.critters));
  }
  // Session and game are swapped in before the packages are bound and the scene is changed,
  // because both calls are handed world and must find the new level there.
  session = std::move(next);
  play.game = std::move(*game);
  bind_level_packages(world, true);

  // Only the level changes under the root; the rigs when a character did.
  if (auto scene = steps.change_level_scene(world, previous_packages, characters_changed);
      !scene) {
    world.resource_mut<PlayState>().error_line =
        fmt::format("loading level {}: {}", entry.name, scene.error());
  }
}

}  // namespace zef::play
