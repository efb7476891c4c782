// The level-load system: every update of a running session it decides
// whether the game moves to another level and how: to the shop when nobody
// is left in play, through the player select, a title movie, the shop
// between levels or the level map, or directly; F9 (with left Shift: to the
// tower) finishes the level for the developer. A load that comes due runs
// the level reload in the same update once the session's notice has run
// out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zef/client/session/level_map.hpp"
#include "zef/client/session/level_reload.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/core/game/frontend/shopflow.hpp"
#include "zef/core/game/items/saver.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

inline constexpr std::int32_t kTowerCode = 0x0D00;

// A player's play-state word of 1, 4 or 8 for a player in [first, last).
bool any_player_active(const core::Game& game, std::size_t first, std::size_t last);

// The first level of the tower world.
std::optional<std::size_t> tower_level(const std::vector<LevelEntry>& levels);

// F9's exit code: the tower with Shift; else the next level of the list,
// or the current world's level 255 past its end.
std::int32_t debug_exit_code(const LevelSession& session, bool shift);

// What a movie start answers: a name to play, or only a number.
// The operations the system calls that tests replace.
struct LevelLoadSteps {
  ReloadSteps reload_steps;
  // Replaces the level reload when set.
  std::function<void(engine::World&, std::size_t level)> reload;
  // The player select of `select_type`.
  std::function<std::expected<SelectState, std::string>(core::Game&, std::int32_t select_type,
                                                        const std::vector<formats::PlayerData>&)>
      enter_select;
  // Enters the shop without restoring health.
  std::function<core::shopflow::ShopState(core::Game&, std::span<const core::ShopItem>)> init_shop =
      [](core::Game& game, std::span<const core::ShopItem> table) {
        return core::shopflow::init_shop(game, 0, table);
      };
  // The saver's request for the movie of `code` or `name`.
  std::function<core::MovieRequest(core::Game&, std::int32_t code, std::string_view name)>
      start_movie = core::saver::start_movie;
  // Opens the level-map screen toward `level` (`plain`: without the map);
  // false when there is none.
  std::function<bool(engine::World&, std::size_t level, bool plain)> load_level_map =
      play::load_level_map;

  LevelLoadSteps();
};

// Puts the play state into a movie: what follows it, the saver's request
// and a playback of the request's movie that has not begun.
void set_movie(PlayState& play, MovieKind then, std::size_t level, core::MovieRequest request);

// Starts the shop on the play state's game; after it, level `level` loads.
void open_shop(PlayState& play, std::span<const core::ShopItem> table, std::size_t level,
               const LevelLoadSteps& steps = {});

// This update's keys and frame time.
struct LevelLoadInput {
  float delta = 0.0F;
  bool f9 = false;     // pressed in this frame
  bool shift = false;  // left Shift held
  // The test harness's exit into this level code (world << 8 | level), as F9's.
  std::optional<std::int32_t> enter = std::nullopt;
};

// One update on a world with PlayState, LevelSession, FrontEnd and
// MenuFlags; nothing without them.
void run_level_load(engine::World& world, const LevelLoadInput& input,
                    const EnvLookup& env = process_env, const LevelLoadSteps& steps = {});

}  // namespace zef::play
