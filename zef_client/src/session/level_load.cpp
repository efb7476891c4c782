/*
 * Decides in each update whether the game moves on to another level, a shop, a movie or a map
 * screen, and starts the reload when it is due. Requests wait in PlayState and LevelSession;
 * run_level_load works through them in a fixed order and clears a request as it takes it, so that
 * it acts once. Steps that settle on a level store it as pending, and the last step loads it,
 * which can be in the same update.
 */
#include "zef/client/session/level_load.hpp"

#include <utility>

#include <fmt/format.h>

#include "zef/base/fault.hpp"
#include "zef/client/app/resources.hpp"
#include "zef/core/game/tick/tick.hpp"

namespace zef::play {

namespace {

constexpr std::size_t kPlayStateWord = 252;
constexpr std::int32_t kOutOfGame = 11;
constexpr std::uint32_t kActiveStates = 0x112;  // play-state words 1, 4 and 8
constexpr std::int32_t kSelectType = 2;
constexpr std::int32_t kLastLevel = 255;
constexpr std::size_t kLevelWordC = 144;
constexpr std::size_t kLevelWordD = 146;
constexpr std::uint64_t kMapFlag = 0x100;

bool in_play(const core::Game& game) {
  return game.globals.game_mode == core::game_mode::kInPlay;
}

// A pending load of `level` with an empty notice of 0 seconds: the load
// happens in this update.
void set_pending(LevelSession& session, std::optional<std::size_t> level) {
  session.pending_load = level;
  session.notice = std::pair{0.0F, std::string()};
}

std::optional<std::size_t> find_level(const std::vector<LevelEntry>& levels, auto&& match) {
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (match(levels[i])) return i;
  }
  return std::nullopt;
}

// Step 7.5: where an exit code leads.
void destination(engine::World& world, std::int32_t code, bool map, const std::string& finished,
                 const FrontEnd& front, const LevelLoadSteps& steps) {
  LevelSession& session = world.resource_mut<LevelSession>();
  // An exit code holds the world above its low byte and the level's index in that byte: 0x305 is
  // world 3, index 5, and both must match.
  const auto found = find_level(session.levels, [&](const LevelEntry& l) {
    return l.index == static_cast<std::uint64_t>(code & 0xFF) && l.world == (code >> 8);
  });
  if (!found) {
    session.end_message = fmt::format(
        "{} COMPLETE. The exit leads to wave {:#x}, which is not in this build's level list. "
        "Thanks for testing! (Esc to quit)",
        finished, code);
    return;
  }
  // The tower entered from another world goes through the shop first. From within the tower world
  // this test fails and the level is handled like the rest.
  if (session.levels[*found].world == kTowerWorld && session.world != kTowerWorld) {
    open_shop(world.resource_mut<PlayState>(), front.shop_table, *found, steps);
    return;
  }
  // True means the map screen is up and holds the level; on false the level is queued without a
  // map.
  if (steps.load_level_map(world, *found, map)) return;
  set_pending(world.resource_mut<LevelSession>(), *found);
}

// Step 7: the level's end.
void level_end(engine::World& world, const FrontEnd& front, const LevelLoadSteps& steps) {
  PlayState& play = world.resource_mut<PlayState>();
  LevelSession& session = world.resource_mut<LevelSession>();
  core::Game& game = play.game;
  // players_done and the exit request are both taken here, so one finish is handled once and an
  // old request cannot steer the next level end.
  if (!std::exchange(game.player_state.players_done, false)) return;
  const core::LevelExitRequest request = std::exchange(game.player_state.flow.request, {});
  // This code serves the debug exit alone; the normal path gets its target from next_world.
  const std::int32_t code = request.flag != 0 ? request.code : kTowerCode;
  const std::optional<std::size_t> tower = tower_level(session.levels);
  const std::string finished =
      session.level < session.levels.size() ? session.levels[session.level].name : std::string();

  if (std::exchange(play.debug_exit, false)) {
    ZEF_ASSERT(session.level < session.levels.size(), "level_load: current level outside the list");
    const auto number = static_cast<std::int32_t>(session.levels[session.level].index);
    core::mod::mark_level_done(game, session.world, number,
                               static_cast<std::int16_t>(core::mod::level_u16(game, kLevelWordC)),
                               static_cast<std::int16_t>(core::mod::level_u16(game, kLevelWordD)));
    destination(world, code, false, finished, front, steps);
    return;
  }
  // The answer packs three fields: the low byte picks the case, bit 0x100 is the map flag and the
  // upper 32 bits go to start_movie. 0x0000000500000002 is case 2 with movie argument 5.
  const std::uint64_t answer = core::mod::exit_level(game);
  const bool map = (answer & kMapFlag) != 0;
  switch (answer & 0xFF) {
    case 1:
      if (tower) open_shop(play, front.shop_table, *tower, steps);
      break;
    case 2: {
      core::MovieRequest request =
          steps.start_movie(game, static_cast<std::int32_t>(answer >> 32), std::string_view());
      if (tower) set_movie(play, MovieKind::kThenShop, *tower, std::move(request));
      break;
    }
    case 3: {
      auto next = core::mod::next_world(game);
      if (!next) {
        play.error_line = fmt::format("next_world: {}", next.error());
        break;
      }
      destination(world, *next, map, finished, front, steps);
      break;
    }
    default:
      break;
  }
}

}  // namespace

bool any_player_active(const core::Game& game, std::size_t first, std::size_t last) {
  for (std::size_t p = first; p < last && p < game.players.size(); ++p) {
    // The range test keeps the shift count valid. State 4 gives 0x112 >> 4 = 0x11, whose low bit
    // is set, so the player is active; state 2 gives 0x44 and is not.
    const std::int32_t state = game.players[p].i32_at(kPlayStateWord);
    if (state >= 0 && state <= 8 && ((kActiveStates >> state) & 1U) != 0) return true;
  }
  return false;
}

std::optional<std::size_t> tower_level(const std::vector<LevelEntry>& levels) {
  return find_level(levels, [](const LevelEntry& l) { return l.world == kTowerWorld; });
}

std::int32_t debug_exit_code(const LevelSession& session, bool shift) {
  if (shift) return kTowerCode;
  const std::size_t next = session.level + 1;
  if (next < session.levels.size()) {
    const LevelEntry& entry = session.levels[next];
    // World 2 with index 4 becomes 516, or 0x204, which destination splits back into the same
    // pair.
    return entry.world * 256 + static_cast<std::int32_t>(entry.index);
  }
  // Past the end of the list the code names level 255 of the current world, for example 0x3FF in
  // world 3. If the list has no such entry, destination sets the end message.
  return session.world * 256 + kLastLevel;
}

LevelLoadSteps::LevelLoadSteps() : enter_select(enter_player_select) {}

void set_movie(PlayState& play, MovieKind then, std::size_t level, core::MovieRequest request) {
  play.movie = {then, level};
  // folder and name are copied first, because the last line moves the request away.
  play.movie_request = GameMovieRequest{
      .folder = request.folder, .name = request.name, .started = false, .movie = nullptr};
  play.saver_movie = std::move(request);
}

void open_shop(PlayState& play, std::span<const core::ShopItem> table, std::size_t level,
               const LevelLoadSteps& steps) {
  play.shop_state = steps.init_shop(play.game, table);
  // A set play.shop marks the shop as open, which holds back steps 1 and 7, and records the level
  // it was opened for.
  play.shop = level;
}

void run_level_load(engine::World& world, const LevelLoadInput& input, const EnvLookup& env,
                    const LevelLoadSteps& steps) {
  if (!world.has_resource<PlayState>() || !world.has_resource<LevelSession>() ||
      !world.has_resource<FrontEnd>() || !world.has_resource<MenuFlags>()) {
    return;
  }
  PlayState& play = world.resource_mut<PlayState>();
  LevelSession& session = world.resource_mut<LevelSession>();
  const FrontEnd& front = world.resource<FrontEnd>();
  const bool paused = world.resource<MenuFlags>().paused;
  const auto* net = world.get_resource<NetPlay>();
  const bool net_game = net != nullptr && net->game.has_value();
  core::Game& game = play.game;

  // 1: nobody left in play.
  if (!paused && !session.notice && !session.pending_load && in_play(game) && !play.shop &&
      play.level_request.first == LevelRequestKind::kNone &&
      game.players[0].i32_at(kPlayStateWord) == kOutOfGame && !any_player_active(game, 0, 4)) {
    // Opening the shop here also keeps step 7 from running in this update. Without a tower level
    // in the list nothing opens.
    if (const auto tower = tower_level(session.levels))
      open_shop(play, front.shop_table, *tower, steps);
  }

  // 2: the level request.
  const auto [kind, requested] = std::exchange(play.level_request, {LevelRequestKind::kNone, 0});
  if (kind == LevelRequestKind::kLoad) {
    set_pending(session, requested);
  } else if (kind == LevelRequestKind::kSelectFirst) {
    auto select = steps.enter_select(game, kSelectType, session.player_data);
    // The target level is kept until the select ends in step 5; on failure it is dropped, since
    // the request was already taken.
    if (select) {
      play.select = std::move(*select);
      play.level_after_select = requested;
    } else {
      play.error_line = fmt::format("init_player_select: {}", select.error());
    }
  }

  // 3: a movie before the level.
  if (const auto level = std::exchange(play.movie_then_level, std::nullopt)) {
    // The movie that the level's record names.
    const std::string name = *level < session.levels.size() ? session.levels[*level].movie : "";
    core::MovieRequest request = steps.start_movie(game, 0, name);
    if (request.name) {
      set_movie(play, MovieKind::kThenLevel, *level, std::move(request));
    } else {
      set_pending(session, *level);
    }
  }

  // 4: after the movie.
  const auto [then, then_level] = std::exchange(play.shop_then, {ShopThen::kNone, 0});
  if (then == ShopThen::kShopThenLevel) {
    open_shop(play, front.shop_table, then_level, steps);
  } else if (then == ShopThen::kLevel) {
    set_pending(session, then_level);
  }

  // 5: the player select ended.
  if (std::exchange(play.select_finished, false)) {
    std::optional<std::size_t> choice = std::exchange(play.level_after_select, std::nullopt);
    if (!choice) {
      // ZEF_DEBUG_LEVEL is consulted when no level was waiting for the select; a name that is not
      // in the list falls through to the tower level.
      if (const auto debug_level = env("ZEF_DEBUG_LEVEL")) {
        choice =
            find_level(session.levels, [&](const LevelEntry& l) { return l.name == *debug_level; });
      }
    }
    if (!choice) choice = tower_level(session.levels);
    // Without a tower level the choice stays empty, and step 8 then clears the notice and loads
    // nothing.
    set_pending(session, choice);
  }

  // 6: F9.
  if (!paused && !net_game && (input.f9 || input.enter) && !session.notice &&
      game.player_state.flow.request.flag == 0) {
    // The request and players_done are set together so that step 7 can handle the jump in this
    // same update. The test above leaves an exit that is already flagged alone, and input.enter,
    // when given, replaces the computed code.
    game.player_state.flow.request = {
        .flag = 1, .code = input.enter.value_or(debug_exit_code(session, input.shift))};
    game.player_state.players_done = true;
    play.debug_exit = true;
  }

  // 7: the level's end.
  if (!session.notice && !session.end_message && in_play(game) && !play.shop && !play.level_map &&
      !play.exit_transition && play.movie.first == MovieKind::kNone) {
    level_end(world, front, steps);
  }

  // 8: the pending load.
  LevelSession& s = world.resource_mut<LevelSession>();
  // The notice is the timer of the load: pending_load waits until a notice exists and has run out.
  // With 2.0 seconds left, a delta of 0.5 stores 1.5 and returns; the 0-second notice from
  // set_pending gives -0.5 and loads now.
  if (!s.notice) return;
  const float left = s.notice->first - input.delta;
  if (left > 0.0F) {
    s.notice->first = left;
    return;
  }
  s.notice.reset();
  if (const auto level = std::exchange(s.pending_load, std::nullopt)) {
    if (steps.reload) {
      steps.reload(world, *level);
    } else {
      reload_level(world, *level, env, steps.reload_steps);
    }
  }
}

}  // namespace zef::play
