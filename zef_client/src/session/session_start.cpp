/*
 * Starts a play session: an optional save slot and the front end's data go in, and the resources
 * of a running level come out. Player 0's record is either reset or read from the save, load_world
 * makes a session around it, and start_level builds the game from that session. Failures up to
 * that point return before a resource has been inserted. Player select and scene setup can fail
 * later, so both call remove_session_resources before they return their error. InLevel is set
 * last, after the last step that can fail.
 */
#include "zef/client/session/session_start.hpp"

#include <iostream>

#include <fmt/format.h>

#include "zef/base/fault.hpp"
#include "zef/client/app/resources.hpp"
#include "zef/client/audio/output.hpp"
#include "zef/client/config/config.hpp"
#include "zef/client/present/level_packages.hpp"
#include "zef/client/session/tear_down.hpp"
#include "zef/core/game/frontend/profile.hpp"
#include "zef/core/game/hud/panels.hpp"
#include "zef/core/save/save.hpp"

namespace zef::play {
namespace {

using Fail = std::unexpected<std::string>;

// In the option order that set_option in start_requests.cpp uses: control style 0, rumble 2, auto
// attack 1, auto aim 1. The last two are stored inverted, so 1 answers to a menu value of 0.
constexpr core::profile::ControlOptions kNewGameOptions = {0, 2, 1, 1};
constexpr std::uint32_t kLastCardSlot = 8;
constexpr std::size_t kSaveSlotWord = 10'996;   // i32: the card slot of the save
constexpr std::size_t kAttentionOffset = 2064;  // f32 x3
constexpr std::size_t kPlayerSlots = 4;

// What either kind of start yields for player 0. recovery is filled only on the save path and is
// kept until PlayState exists to show it.
struct PlayerZero {
  core::PlayerRecord record;
  core::profile::ControlOptions options{};
  std::optional<core::SaveRecovery> recovery;
};

std::expected<PlayerZero, std::string> player_zero(const FrontEnd& front,
                                                   std::optional<std::uint32_t> slot) {
  const std::vector<core::ByteRecord> pdat = pdat_records(front.player_data);
  PlayerZero zero;
  if (!slot) {
    auto reset = core::profile::reset_player_record(zero.record, true, false, pdat);
    if (!reset) return Fail(reset.error().display());
    zero.options = kNewGameOptions;
    return zero;
  }
  // Only a start from a save needs the store, so the check comes after the reset path has
  // returned.
  ZEF_ASSERT(front.saves != nullptr, "front end without a save store");
  auto loaded = core::save::load_slot(*front.saves, *slot);
  if (!loaded) return Fail(std::move(loaded.error()));
  auto region = core::save::check_region(loaded->envelope);
  if (!region) return Fail(std::move(region.error()));
  auto player = core::profile::load_player_record(0, *region, pdat, front.class_tables);
  if (!player) return Fail(player.error().display());
  zero.record = std::move(player->record);
  zero.options = player->options;
  zero.recovery = std::move(loaded->recovery);
  return zero;
}

}  // namespace

// Picks the start level by exact debug name, then the first tower entry, then index 0. An unknown
// debug name falls through to the tower. An empty list also gives 0, so the result alone does not
// prove that an entry exists.
std::size_t session_level(const std::vector<LevelEntry>& levels,
                          const std::optional<std::string>& debug_level) {
  const auto index_of = [&](auto&& match) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < levels.size(); ++i) {
      if (match(levels[i])) return i;
    }
    return std::nullopt;
  };
  if (debug_level) {
    if (auto i = index_of([&](const LevelEntry& l) { return l.name == *debug_level; })) return *i;
  }
  return index_of([](const LevelEntry& l) { return l.world == kTowerWorld; }).value_or(0);
}

std::expected<void, std::string> load_level_data(engine::World& world,
                                                 std::optional<std::uint32_t> slot,
                                                 const EnvLookup& env, std::ostream* err,
                                                 const SessionStartSteps& steps) {
  // 1-2: player 0.
  PackageBindings bindings;
  const FrontEnd* front = world.get_resource<FrontEnd>();
  ZEF_ASSERT(front != nullptr, "session start without a front end");
  auto zero = player_zero(*front, slot);
  if (!zero) return Fail(std::move(zero.error()));

  // 3-4: the level.
  const std::optional<std::string> debug_level = env("ZEF_DEBUG_LEVEL");
  const std::size_t level = session_level(front->config.levels, debug_level);
  if (debug_level) {
    // Index 0 from an empty list has no entry to name, so the name stays empty instead of being
    // read past the end.
    const std::string name =
        level < front->config.levels.size() ? front->config.levels[level].name : std::string();
    (err != nullptr ? *err : std::cerr)
        << fmt::format("DEBUG level {}: starting in {} (index {})\n", *debug_level, name, level);
  }

  // 5-6: the session and the level's game.
  auto state = load_world(*front, zero->record, zero->options, level, slot.value_or(0));
  if (!state) return Fail(std::move(state.error()));
  const bool tower = state->session.levels[level].world == kTowerWorld;
  // The false is the restart argument: this is a fresh start, so start_level may store the
  // players' level-start state.
  auto game = start_level(state->session, level, state->starts, false, tower, env, steps.level);
  if (!game) return Fail(std::move(game.error()));

  // 7-10: the control options, the save slot, the packages, the attention offset.
  core::PadRecord& pad = game->player_state.pads.records[0];
  // The last word written below starts at byte 56 and takes four bytes, hence 60.
  ZEF_ASSERT(pad.size() >= 60, "pad record shorter than its control options");
  const core::profile::ControlOptions& options = state->session.control_options;
  // The pad does not follow the option order: options 2 and 3 go to bytes 56 and 52.
  pad.set_i32(44, options[0]);
  pad.set_i32(48, options[1]);
  pad.set_i32(56, options[2]);
  pad.set_i32(52, options[3]);
  // The record counts card slots from 0: slot 1 is stored as 0 and slot 8 as 7. Without a slot, or
  // with one outside 1 to 8, the word stays as it is.
  if (slot && *slot >= 1 && *slot <= kLastCardSlot) {
    game->players[0].set_u32(kSaveSlotWord, *slot - 1);
  }
  const LevelEntry& entry = state->session.levels[level];
  bindings.packages = level_package_names(entry.items, entry.monsters, entry.critters);
  auto& presentation = world.resource_mut<Presentation>();
  presentation.attention_offset_810 = core::record::read_vec3(game->players[0], kAttentionOffset);

  // 11: the session's resources.
  const std::int32_t tower_counter = state->session.carried.tower_counter;
  world.insert_resource(std::move(state->store));
  world.insert_resource(std::move(state->characters));
  world.insert_resource(std::move(state->session));
  world.insert_resource(std::move(bindings));

  // 12-13: the player select of a start without a save, then the play state.
  // Player 1 is joined either way: a start from a save has no select to
  // join it, and a level ends only for joined players.
  PlayState play;
  play.game = std::move(*game);
  play.game.globals.active_players |= 1;
  if (!slot) {
    core::Game& g = play.game;
    g.globals.tower_counter = tower_counter;
    g.players[0].set_i32(core::player_field::kPlayState, core::play_state::kAbsent);
    auto select = enter_player_select(g, 0, world.resource<LevelSession>().player_data);
    // The session's resources are already in the world here, so a failed select has to take them
    // out again.
    if (!select) {
      remove_session_resources(world);
      return Fail(std::move(select.error()));
    }
    play.select = std::move(*select);
    for (std::size_t p = 0; p < kPlayerSlots; ++p) core::hud::player_panel(g, p);
  }
  // The scene step is given nothing but the world, so the game must be in it first.
  world.insert_resource(std::move(play));

  // 14: the scene; its failure takes the session away again.
  if (auto scene = steps.setup_level_scene(world); !scene) {
    remove_session_resources(world);
    return Fail(std::move(scene.error()));
  }
  bind_level_packages(world, true);

  // 15-17: silence, the recovery notice, the flags.
  if (auto* audio = world.get_resource_mut<client::audio::AudioOutput>()) {
    client::audio::stop_all(*audio);
  }
  if (zero->recovery) {
    world.resource_mut<PlayState>().notice = fmt::format(
        "save recovered from {} ({})", zero->recovery->path.string(), zero->recovery->main_error);
  }
  auto& flags = world.resource_mut<MenuFlags>();
  flags.paused = false;
  flags.debug_toggle = false;
  // set_option reads this flag to decide whose controls a menu change applies to.
  world.resource_mut<InLevel>().value = true;
  return {};
}

}  // namespace zef::play
