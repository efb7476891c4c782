// The level start: a copy of the session's start-state document gets the
// session's players and progress, is read as a StartState, and with the
// level's files (WDATA, enemy and item animation sets, critters) becomes a
// Game through level setup; the players are then placed at the level's
// player start, the camera at its transmitter. `PlayState` is the engine
// resource that owns the running game and the client's per-game fields.
//
// Debug switches (read through the given lookup): on the tower, or anywhere
// with ZEF_DEBUG_ANY_LEVEL, ZEF_DEBUG_SHARDS, ZEF_DEBUG_RUNES,
// ZEF_DEBUG_OLD_SHARDS and ZEF_DEBUG_OLD_RUNES OR a 16-bit hexadecimal mask
// into player 1's progress words.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zef/client/app/message_box.hpp"
#include "zef/client/session/level_session.hpp"
#include "zef/client/start/switches.hpp"
#include "zef/core/game/setup/build_game.hpp"
#include "zef/core/game/camera/flyby.hpp"
#include "zef/core/game/effects/effect_tables.hpp"
#include "zef/core/game/frontend/shopflow.hpp"
#include "zef/core/game/hud/hud.hpp"
#include "zef/core/game/hud/transition.hpp"
#include "zef/core/game/items/saver.hpp"
#include "zef/core/game/players/select_entry.hpp"
#include "zef/formats/animation.hpp"

namespace zef::client::movie {
class Movie;
}  // namespace zef::client::movie

namespace zef::play {

// A movie the game asked for during play: the movie's folder and name (none:
// nothing to open), whether its first frame was handled and the running movie.
struct GameMovieRequest {
  std::string folder;
  std::optional<std::string> name;
  bool started = false;
  std::shared_ptr<client::movie::Movie> movie;
};

// The player select's state: its type, phase and the screen's state.
using SelectState = core::SelectEntry;

// The level-map screen between levels.
struct LevelMap {
  core::TransitionScreen screen;
  std::size_t level = 0;  // loaded after the screen
};

// What the level-load system does after a title movie or the shop.
enum class MovieKind : std::uint8_t { kThenLevel = 0, kThenShop = 1, kNone = 2 };
enum class ShopThen : std::uint8_t { kLevel = 0, kShopThenLevel = 1, kNone = 2 };
enum class LevelRequestKind : std::uint8_t { kSelectFirst = 0, kLoad = 1, kNone = 2 };
enum class SelectExit : std::uint8_t { kEnded = 2, kEndedOther = 3, kNone = 4 };

// Fields the save indicator stays after a save: its sound at 60, then its
// dots until all nine show at 140.
inline constexpr std::int32_t kSaveIndicatorFields = 160;

struct PlayState {
  core::Game game;
  std::optional<std::size_t> level_after_select;
  std::optional<std::size_t> movie_then_level;
  std::pair<MovieKind, std::size_t> movie{MovieKind::kNone, 0};
  std::pair<ShopThen, std::size_t> shop_then{ShopThen::kNone, 0};
  std::optional<SelectState> select;
  std::string notice;
  std::optional<std::string> error_line;
  std::optional<ModalBox> message_box;
  std::optional<GameMovieRequest> movie_request;
  // The saver's request of the running title movie (`movie`).
  core::MovieRequest saver_movie{};
  // The save indicator while a save is written (kSaveIndicatorFields long),
  // and whether it ran out.
  std::optional<core::SaveIndicator> save_indicator;
  bool save_indicator_done = false;
  double input_tick_carry = 0.0;    // input-clock ticks not yet run by the box
  bool controller_missing = false;  // the lost-controller box is up
  // Bits 0-3: the ports test players were bound to; present without a controller.
  std::uint32_t test_ports = 0;
  std::optional<std::size_t> shop;  // the level after the running shop
  std::optional<LevelMap> level_map;
  // The shop screen the level-load system opened.
  std::optional<core::shopflow::ShopState> shop_state;
  std::pair<LevelRequestKind, std::size_t> level_request{LevelRequestKind::kNone, 0};
  std::uint64_t update_counter = 0;
  bool frozen = false;             // the harness's freeze step was reached
  bool freeze_configured = false;  // the harness has a freeze step
  // Timed notices: 16 bytes each, the seconds left an f32 at byte 12. The
  // frame driver ages them; nothing adds one yet.
  std::vector<core::FixedRecord<16>> timed_notices;
  std::uint64_t event_total = 0;                     // the ticks' experience amounts (unread)
  std::array<std::uint8_t, 4> player_event_flags{};  // per player, from the tick's events
  std::optional<std::pair<std::int32_t, std::int32_t>> exit_transition;
  std::optional<std::pair<std::int32_t, std::int32_t>> flyby;  // its position pair
  // A demo level's fly-by.
  std::optional<core::flyby::FlyBy> flyby_state;
  // The engine clock's elapsed seconds of the displayed frame whose typed
  // key the select took: a frame's key types once, however many fixed
  // steps the frame runs.
  std::optional<double> typed_frame;
  bool hint_request = false;
  bool debug_exit = false;
  bool select_finished = false;
  bool exit_done = false;
  bool flyby_done = false;
  SelectExit select_exit = SelectExit::kNone;
};

// Opens the player select of `select_type` on the game; the level session's
// per-class player data resets the players it drops.
std::expected<SelectState, std::string> enter_player_select(
    core::Game& game, std::int32_t select_type,
    const std::vector<formats::PlayerData>& player_data);

// The operations the level start calls that tests replace.
struct LevelStartSteps {
  std::function<std::expected<core::Game, core::SetupError>(core::SetupInput)> build_game =
      [](core::SetupInput input) { return core::setup::build_game(std::move(input)); };
  // Whether tower section `section` is open.
  std::function<bool(const core::Game&, std::int32_t)> section_open =
      [](const core::Game&, std::int32_t) { return true; };
  // The effect tables of the WEAPONS and POWERUPS sets.
  std::function<std::expected<core::EffectTables, std::string>(
      const formats::ElfFile&, const formats::AnimFile&, const formats::AnimFile&)>
      load_effect_tables = core::effects::load_effect_tables;
};

// The Game of level `level` (an index into the session's level list) for
// the four player starts. `restart` keeps the players' level-start copies;
// `is_tower` tells level setup that the level is the tower.
std::expected<core::Game, std::string> start_level(const LevelSession& session, std::size_t level,
                                                   const PlayerStarts& starts, bool restart,
                                                   bool is_tower,
                                                   const EnvLookup& env = process_env,
                                                   const LevelStartSteps& steps = {});

// The configured package's "anim" file, parsed; "<name> anim path" when the
// package has no such entry.
std::expected<formats::AnimFile, std::string> load_package_anim(const LevelSession& session,
                                                                std::string_view name);

// A debug progress mask: every leading "0x" removed, one "+" allowed, then
// hexadecimal digits of either case that fit 16 bits; anything else is none.
std::optional<std::uint16_t> debug_mask(std::string_view text);

}  // namespace zef::play
