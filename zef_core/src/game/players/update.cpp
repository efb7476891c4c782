// The per-player update.

#include "zef/core/game/players/update.hpp"

#include <algorithm>

#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core {

namespace pselect {

// Takes the exit word of the lowest other row in state 1, 4 or 5, and falls back on the row's own
// word. With row 2 joining and rows 1 and 3 in play, row 1's word is used.
std::int32_t joining_exit_code(const Game& game, std::size_t row) {
  for (std::size_t p = 0; p < game.players.size(); ++p) {
    if (p == row) continue;
    const std::int32_t s = game.players[p].i32_at(player_field::kPlayState);
    if (s == 1 || s == 4 || s == 5) return game.players[p].i32_at(player_field::kExitWord);
  }
  return game.players[row].i32_at(player_field::kExitWord);
}

}  // namespace pselect

namespace doplayers {

namespace {

namespace pf = player_field;

constexpr std::uint32_t kStartButton = 0x40000;
constexpr std::uint32_t kTriangle = 0x8000000;
constexpr std::uint32_t kCross = 0x2000000;
constexpr std::size_t kEnemyJoinWord = 832;
constexpr std::int32_t kStagePose = 124;
constexpr std::int32_t kDyingPose = 126;
constexpr std::int16_t kAnnounceWait = 600;
constexpr std::int16_t kAnnounceEvery = 540;

std::int32_t state_of(const Game& game, std::size_t row) {
  return game.players[row].i32_at(pf::kPlayState);
}

bool mode_in(std::uint32_t m, std::initializer_list<std::uint32_t> modes) {
  return std::ranges::find(modes, m) != modes.end();
}

bool any_row(const Game& game, auto pred) {
  for (std::size_t r = 0; r < game.players.size(); ++r) {
    if (pred(r, state_of(game, r))) return true;
  }
  return false;
}

// Everything one update carries from step to step.
struct Run {
  Game& game;
  const PlayerOps& ops;
  // Starts true when there are active players, and the steps only ever clear it. One row with
  // something left to do is enough to keep the whole update from being done.
  bool done = false;
  // Filled by pre_loop and read by waiting. The conditions that skip pre_loop also keep rows in
  // state 4 from being worked, so waiting does not see the initial 0.
  std::int32_t exit_code = 0;
  // The row in play with the lowest health, chosen by pre_loop; in_play plays the heartbeat for
  // that row alone.
  std::optional<std::size_t> heartbeat_row;
};

// Stands in for the state step while the stage start holds the players: powers, action, skin and
// trail run, but movement and timers do not.
StepError hold_for_stage_start(Run& run, std::size_t row) {
  Game& game = run.game;
  const PlayerOps& ops = run.ops;
  PlayerRecord& p = game.players[row];
  if (StepError e = ops.update_player_powers(game, row)) return e;
  const std::int32_t start = game.globals.start_of_stage;
  if (start >= 2) {
    if (p.i32_at(pf::kMotion) == kStagePose) {
      // The bit records that the pose motion has been reached. Until then 124 is requested on each
      // update; afterwards 0 is, even when the motion has moved on, so the pose is not started a
      // second time.
      p.set_u16(pf::kMotionBits, p.u16_at(pf::kMotionBits) | motion_bit::kStartPose);
    }
    const bool reached = (p.u16_at(pf::kMotionBits) & motion_bit::kStartPose) != 0;
    p.set_i32(pf::kRequestedMotion, reached ? 0 : kStagePose);
  } else if (start == 1) {
    p.set_i32(pf::kRequestedMotion, 0);
  }
  if (StepError e = ops.do_player_action(game, row)) return e;
  if (StepError e = ops.update_player_skin(game, row)) return e;
  if (StepError e = ops.update_weapon_trail(game, row)) return e;
  return ops.attach_to_floor_object(game, row, 0);
}

// The full step of a player in play. It also serves waiting, so a player in state 4 keeps moving
// for as long as play goes on.
StepError in_play(Run& run, std::size_t row) {
  Game& game = run.game;
  const PlayerOps& ops = run.ops;
  if (game.globals.game_mode == mode::kPlay) {
    game.players[row].set_i32(pf::kJoined, 1);
    if (StepError e = ops.add_level_time(game, row)) return e;
    if (StepError e = ops.add_player_light(game, row)) return e;
  }
  ops.update_quest_glow(game, row);
  ops.tick_start_display(game, row);
  if (StepError e = ops.track_milestones(game, row)) return e;
  if (StepError e = ops.update_player_powers(game, row)) return e;
  if (StepError e = ops.move_player(game, row)) return e;
  if (StepError e = ops.announce_hit_streak(game, row)) return e;
  if (StepError e = ops.update_player_skin(game, row)) return e;
  if (StepError e = ops.update_weapon_trail(game, row)) return e;
  ops.tick_cycle_counter(game, row);
  if (run.heartbeat_row == row) ops.play_heartbeat(game, row);
  // With the automatic exit flag set, a playing row no longer keeps the update from being done.
  if (game.globals.auto_exit_flag == 0) run.done = false;
  return std::nullopt;
}

// Rows in states 2 and 3 both look for the floor, but only state 3, outside modes 4013 and 4017,
// goes on into play.
StepError joining(Run& run, std::size_t row, std::int32_t state) {
  Game& game = run.game;
  const PlayerOps& ops = run.ops;
  const Globals& g = game.globals;
  if (std::expected<bool, std::string> f = ops.find_floor(game, row); !f) return f.error();
  if (state == 3 && !mode_in(g.game_mode, {mode::k4013, mode::k4017})) {
    PlayerRecord& p = game.players[row];
    p.set_i32(pf::kPlayState, play_state::kInPlay);
    p.set_i32(pf::kExitWord, ops.joining_exit_code(game, row));
    if (g.game_mode == mode::kPlay) {
      // With start_of_stage at 0 the stage is already running, so this player joins late and gets
      // a power-up.
      if (g.start_of_stage == 0) {
        const ClassData data = game.class_data[row];
        if (StepError e = ops.give_power_up(game, 0.0F, 5.0F, row, 9, 4, data)) return e;
      }
      std::vector<EnemyRecord>& enemies = game.enemies.records;
      // A count of zero or less means every record, and a larger one is capped by the list. With
      // 40 records, a count of 12 gives 12 and a count of 60 gives 40.
      const std::size_t n = g.num_enemies <= 0
                                ? enemies.size()
                                : std::min(enemies.size(), static_cast<std::size_t>(g.num_enemies));
      for (std::size_t i = 0; i < n; ++i) enemies[i].set_i32(kEnemyJoinWord, 0);
      const bool leaving =
          g.end_of_stage != 0 || game.items.exit_portal_state > 9 || g.game_mode == mode::k4016;
      if (leaving) {
        for (std::size_t q = 0; q < game.players.size(); ++q) {
          const std::int32_t s = state_of(game, q);
          // Once the stage has ended, the newcomer follows players in state 4 or 5; before that
          // only those in state 5.
          const bool takes = g.end_of_stage != 0 ? (s == 4 || s == 5) : s == 5;
          if (!takes) continue;
          // There is no early stop, so when rows 0 and 2 both qualify the word of row 2 is the one
          // kept.
          p.set_i32(pf::kExitWord, game.players[q].i32_at(pf::kExitWord));
          if (g.end_of_stage == 0) p.set_i32(pf::kPlayState, 5);
        }
        // At the end of the stage the newcomer goes to state 5 whether or not another row gave it
        // an exit word.
        if (g.end_of_stage != 0) p.set_i32(pf::kPlayState, 5);
      }
      PadRecord& pad = game.player_state.pads.records[row];
      // Takes the Start press out of the pad, so code that runs later in this update does not act
      // on it again.
      pad.set_u32(pad_word::kNewlyPressed, pad.u32_at(pad_word::kNewlyPressed) & ~kStartButton);
    }
  }
  // If another row is in state 1, or in state 4 or above, that row's own step decides about done.
  // A joining player clears it only when there is none.
  const bool others =
      any_row(game, [&](std::size_t r, std::int32_t s) { return r != row && (s == 1 || s >= 4); });
  if (!others) run.done = false;
  return std::nullopt;
}

// A player in state 4 plays on until the exit is settled; then its skin and trail are updated once
// more and do_exit takes the common exit code.
StepError waiting(Run& run, std::size_t row) {
  Game& game = run.game;
  const PlayerOps& ops = run.ops;
  const Globals& g = game.globals;
  if (g.auto_exit_flag == 0) run.done = false;
  // Both halves need end_of_stage to be 0. Play then goes on if there is no common exit code, or
  // if some row is still in state 1 or 8 despite one.
  const bool playing_on = (run.exit_code == 0 && g.end_of_stage == 0) ||
                          (g.end_of_stage == 0 && any_row(game, [](std::size_t, std::int32_t s) {
                             return s == 1 || s == 8;
                           }));
  if (!playing_on) {
    if (StepError e = ops.update_player_skin(game, row)) return e;
    if (StepError e = ops.update_weapon_trail(game, row)) return e;
    return ops.do_exit(game, row, run.exit_code);
  }
  PlayerRecord& p = game.players[row];
  const std::int16_t wait = p.i16_at(pf::kExitWait);
  if (wait >= kAnnounceWait) {
    // Subtracting 540 instead of resetting makes the repeats come sooner than the first call: at
    // 600 the wait drops to 60, so 540 more bring the next announcement. Anything above 600 is
    // carried over.
    p.set_i16(pf::kExitWait, static_cast<std::int16_t>(wait - kAnnounceEvery));
    const std::int32_t phrase = g.cur_world == kTowerWorld ? 0x30014 : 0x2000C;
    ops.queue_player_announcement(game, 5.0F, -1, row, phrase, -1);
  }
  return in_play(run, row);
}

// A row in state 5 gets an action step only in modes 4013 and 4017, and only when it has a class
// tree.
StepError leaving(Run& run, std::size_t row) {
  Game& game = run.game;
  const Globals& g = game.globals;
  if (mode_in(g.game_mode, {mode::k4013, mode::k4017})) {
    if (!game.player_state.class_trees[row].empty()) {
      if (StepError e = run.ops.do_player_action(game, row)) return e;
      PlayerRecord& p = game.players[row];
      p.set_i32(pf::kFollowUp, p.i32_at(pf::kLevel) >= 30 ? 1 : 0);
    }
    run.done = false;
  } else if (g.skip_wave == 0 && g.quit_level == 0 && g.end_of_stage < 2) {
    // In the other modes a leaving player holds the update back only until a wave skip, a level
    // quit or an end_of_stage of 2 or more.
    run.done = false;
  }
  return std::nullopt;
}

// Repeats the dying motion until its count is used up, then asks for motion 0 and finishes only
// after the dying motion has really ended.
StepError dying(Run& run, std::size_t row) {
  Game& game = run.game;
  const PlayerOps& ops = run.ops;
  PlayerRecord& p = game.players[row];
  if (StepError e = ops.update_player_powers(game, row)) return e;
  if (std::expected<bool, std::string> f = ops.find_floor(game, row); !f) return f.error();
  if (p.i32_at(pf::kDyingRepeats) > 0) {
    p.set_i32(pf::kRequestedMotion, kDyingPose);
    // The count drops only on updates that find the motion already running, so updates spent
    // getting into it are not counted. A count of 3 needs three updates in motion 126.
    if (p.i32_at(pf::kMotion) == kDyingPose) {
      p.set_i32(pf::kDyingRepeats, p.i32_at(pf::kDyingRepeats) - 1);
    }
  }
  if (StepError e = ops.do_player_action(game, row)) return e;
  const bool over = p.i32_at(pf::kDyingRepeats) <= 0;
  // Motion 126 is still showing, so the way out is only requested here; finish_dying waits for a
  // later update that finds another motion.
  if (over && p.i32_at(pf::kMotion) == kDyingPose) p.set_i32(pf::kRequestedMotion, 0);
  if (StepError e = ops.update_player_skin(game, row)) return e;
  if (StepError e = ops.update_weapon_trail(game, row)) return e;
  if (over && p.i32_at(pf::kMotion) != kDyingPose) {
    if (StepError e = ops.finish_dying(game, row)) return e;
  }
  run.done = false;
  return std::nullopt;
}

// Works only in play mode and while the left-level word is 1. Triangle removes the player, Cross
// clears the word so that later presses are ignored.
StepError left_level(Run& run, std::size_t row) {
  Game& game = run.game;
  if (game.globals.game_mode != mode::kPlay) return std::nullopt;
  if (game.players[row].i32_at(pf::kLeftLevel) != 1) return std::nullopt;
  const std::uint32_t pressed = game.player_state.pads.records[row].u32_at(pad_word::kNewlyPressed);
  if ((pressed & kTriangle) != 0) run.ops.remove_player(game, row);
  if ((pressed & kCross) != 0) game.players[row].set_i32(pf::kLeftLevel, 0);
  return std::nullopt;
}

StepError panel_countdown(Run& run, std::size_t row) {
  PlayerRecord& p = run.game.players[row];
  const std::int16_t delay = p.i16_at(pf::kPanelDelay);
  if (delay <= 0) return std::nullopt;
  const std::int32_t left = delay - run.game.globals.vb_elapsed;
  // The value is stored even when it passes zero, and that makes the panel open once. A delay of 3
  // at 2 ticks an update goes to 1, then to -1, which opens the panel; the next update returns at
  // the test above.
  p.set_i16(pf::kPanelDelay, static_cast<std::int16_t>(left));
  if (left <= 0) run.ops.player_panel(run.game, row);
  return std::nullopt;
}

// States without a case, such as 6, 7, 9 and 10, need no work and are not an error. State 0 has
// only its panel delay to count.
StepError state_work(Run& run, std::size_t row, std::int32_t state) {
  switch (state) {
    case 0:
      return panel_countdown(run, row);
    case 1:
      return in_play(run, row);
    case 2:
    case 3:
      return joining(run, row, state);
    case 4:
      return waiting(run, row);
    case 5:
      return leaving(run, row);
    case 8:
      return dying(run, row);
    case 11:
      return left_level(run, row);
    default:
      return std::nullopt;
  }
}

// Copies bit 2 of the motion state into bit 3 and clears it.
void age_push_bit(PlayerRecord& p) {
  std::uint16_t bits = p.u16_at(pf::kMotionBits);
  // The old bit 3 is cleared before bit 2 is copied, so a push mark lives for one further update
  // only: 4 becomes 8, and then 0 if bit 2 is not set again.
  bits = static_cast<std::uint16_t>(bits & ~motion_bit::kPushValidBefore);
  if ((bits & motion_bit::kPushValid) != 0) bits |= motion_bit::kPushValidBefore;
  p.set_u16(pf::kMotionBits, static_cast<std::uint16_t>(bits & ~motion_bit::kPushValid));
}

// Gathers what the row loop needs from all players before any row is worked: the exit wish, the
// common exit code and the weakest player. It also ages each row's push.
StepError pre_loop(Run& run) {
  Game& game = run.game;
  Globals& g = game.globals;
  g.someone_wants_to_exit = 0;
  float lowest = 9999.0F;
  std::optional<std::size_t> weakest;
  for (std::size_t row = 0; row < game.players.size(); ++row) {
    if (StepError e = run.ops.decay_push(game, row)) return e;
    PlayerRecord& p = game.players[row];
    age_push_bit(p);
    const std::int32_t s = p.i32_at(pf::kPlayState);
    const std::uint32_t held = game.player_state.pads.records[row].u32_at(pad_word::kCurrent);
    // A player in state 4 counts as wanting to exit only while none of the low eight pad bits is
    // held.
    if (s == 4 && (held & 0xFF) == 0) g.someone_wants_to_exit = 1;
    // The comparison is strict, so when two players have equal health the lower row gets the
    // heartbeat.
    if (s == 1 && p.f32_at(pf::kHealth) < lowest) {
      lowest = p.f32_at(pf::kHealth);
      weakest = row;
    }
    if (g.skip_wave > 2) g.someone_wants_to_exit = 1;
  }
  run.exit_code = run.ops.common_exit_code(game);
  run.heartbeat_row = weakest;
  return std::nullopt;
}

// Returns true when the update ends after the pre-phase.
std::expected<bool, std::string> pre_phase(Run& run) {
  Game& game = run.game;
  const PlayerOps& ops = run.ops;
  Globals& g = game.globals;
  ops.tick_message_box(game);
  for (std::size_t row = 0; row < game.players.size(); ++row) {
    const std::int32_t s = state_of(game, row);
    // States 1 and 4 upwards pass; rows in states 0, 2 and 3 are not placed.
    if (s != 1 && s < 4) continue;
    // The parent is applied first because it can move the player. The previous position then holds
    // the place this update starts from, including the parent's movement.
    if (StepError e = ops.team_parent(game, row)) return std::unexpected(std::move(*e));
    PlayerRecord& p = game.players[row];
    record::write_vec3(p, pf::kPreviousPosition, record::read_vec3(p, pf::kTranslation));
  }
  // While help is shown or the game is paused only the panels are updated, and the true result
  // ends the update before any row is worked.
  if (g.help != 0 || g.paused != 0) {
    if (StepError e = ops.update_panels(game, -1)) return std::unexpected(std::move(*e));
    run.done = false;
    return true;
  }
  // A triggered camera also ends the update early, but each player's camera time still moves on by
  // the frame's seconds.
  if (g.trig_cam_active == 1) {
    if (StepError e = ops.update_panels(game, -1)) return std::unexpected(std::move(*e));
    for (PlayerRecord& p : game.players) {
      ps2fpu::Result t = ps2fpu::add(p.f32_at(pf::kCameraTime), g.spf);
      if (!t) return std::unexpected(errors::numeric_domain());
      p.set_f32(pf::kCameraTime, *t);
    }
    run.done = false;
    return true;
  }
  // Waiting for the camera does not end the update: this block returns false and the row loop
  // follows.
  if (g.cam_wait != 0) {
    if (g.start_of_stage != 0) {
      for (std::size_t row = 0; row < game.players.size(); ++row) {
        PlayerRecord& p = game.players[row];
        // Rows held at the stage start skip tick_player_timers, which normally lowers this count,
        // so it is lowered here.
        if (p.i32_at(pf::kCountdown2292) != 0) {
          p.set_i32(pf::kCountdown2292, p.i32_at(pf::kCountdown2292) - 1);
        }
        if (state_of(game, row) == 1 && !game.player_state.class_trees[row].empty()) {
          if (g.game_mode == mode::kPlay) p.set_i32(pf::kJoined, 1);
          if (StepError e = ops.do_player_action(game, row)) return std::unexpected(std::move(*e));
        }
        p.set_i32(pf::kRequestedMotion, 0);
        if (StepError e = ops.attach_to_floor_object(game, row, 0)) {
          return std::unexpected(std::move(*e));
        }
      }
    }
    if (StepError e = ops.update_panels(game, -1)) return std::unexpected(std::move(*e));
    if (g.skip_wave == 0 && g.quit_level == 0) run.done = false;
  }
  return false;
}

}  // namespace

// Runs the pre-phase, the state step of each row, the floor reattachment, the pick-ups and the
// panels, in that order. The mode decides which of these are left out, and the result says whether
// the players are done.
std::expected<bool, std::string> update_each_player(Game& game, const PlayerOps& ops) {
  Globals& g = game.globals;
  Run run{.game = game,
          .ops = ops,
          .done = g.active_players != 0,
          .exit_code = 0,
          .heartbeat_row = std::nullopt};
  const std::uint32_t m = g.game_mode;
  // A wave skip or level quit overrides the stage start, so the rows then go through their normal
  // state steps.
  const bool holding = g.start_of_stage != 0 && g.skip_wave == 0 && g.quit_level == 0;

  if (!mode_in(m, {mode::k400D, mode::k400F, mode::k4012, mode::k4016})) {
    std::expected<bool, std::string> ended = pre_phase(run);
    if (!ended) return ended;
    if (*ended) return run.done;
    if (!holding) {
      if (StepError e = pre_loop(run)) return std::unexpected(std::move(*e));
    }
  }

  if (!mode_in(m, {mode::kSelect, mode::k400F})) {
    for (std::size_t row = 0; row < game.players.size(); ++row) {
      // The state is read once, before the step can change it, and the same value is stored as the
      // previous state below. A row that goes from 3 into play thus ends the update with 3 as its
      // previous state.
      const std::int32_t s = state_of(game, row);
      if (s != 2 && s != 3) {
        // In these three modes only joining rows, in states 2 and 3, are worked.
        if (mode_in(m, {mode::k400D, mode::k4012, mode::k4016})) continue;
        if (holding) {
          // During the hold, rows in play get the reduced step and the rest wait. Rows in states 2
          // and 3 never reach this test and can still join.
          if (s != 1) continue;
          if (StepError e = hold_for_stage_start(run, row)) return std::unexpected(std::move(*e));
          continue;
        }
      }
      // The timers run before the state step, so the step already sees this update's countdown
      // values.
      ops.tick_player_timers(game, row);
      if (StepError e = state_work(run, row, s)) return std::unexpected(std::move(*e));
      game.players[row].set_i32(pf::kPreviousState, s);
    }
  }

  // A separate loop, so floor objects are attached again only after all rows have finished their
  // steps.
  if (!mode_in(m, {mode::kSelect, mode::k400D, mode::k400F, mode::k4012, mode::k4016})) {
    for (std::size_t row = 0; row < game.players.size(); ++row) {
      const PlayerRecord& p = game.players[row];
      if (p.i32_at(pf::kPlayState) == 0) continue;
      if ((p.u16_at(pf::kMotionBits) & motion_bit::kReattach) == 0) continue;
      if (StepError e = ops.attach_to_floor_object(game, row, 0)) {
        return std::unexpected(std::move(*e));
      }
    }
  }

  // Pick-ups, the first row turning by one each update.
  const std::size_t first = static_cast<std::size_t>(static_cast<std::uint32_t>(g.firstgetidx) % 4);
  g.firstgetidx += 1;
  for (std::size_t k = 0; k < 4; ++k) {
    const std::size_t row = (first + k) % 4;
    const std::int32_t v = game.players[row].i32_at(pf::kPickUp);
    if (v == 0) continue;
    if (state_of(game, row) == 1 && m == mode::kPlay) {
      const ClassData data = game.class_data[row];
      // The pick-up word is the item's index plus one, as 0 means nothing was touched.
      if (StepError e = ops.pick_up_item(game, row, static_cast<std::uint32_t>(v) - 1, data)) {
        return std::unexpected(std::move(*e));
      }
      // An item goes to one player. If rows 1 and 2 both hold the word 7 and the turn starts at
      // row 2, row 2 takes the item and row 1's word is cleared before its turn comes.
      for (std::size_t other = 0; other < 4; ++other) {
        if (other != row && game.players[other].i32_at(pf::kPickUp) == v) {
          game.players[other].set_i32(pf::kPickUp, 0);
        }
      }
    }
    // The word is dropped even when the row could not pick up, so an old touch does not count in a
    // later update.
    game.players[row].set_i32(pf::kPickUp, 0);
  }

  if (mode_in(m, {mode::k400D, mode::k4012, mode::k4016}) || g.start_of_stage != 0) return run.done;
  if (StepError e = ops.update_panels(game, -1)) return std::unexpected(std::move(*e));
  ops.inventory_icons(game);
  return run.done;
}

StepError update_players(Game& game, const PlayerOps& ops) {
  // Cleared first, so an update that ends in an error leaves the players marked as not done.
  game.player_state.players_done = false;
  std::expected<bool, std::string> done = update_each_player(game, ops);
  if (!done) return std::move(done.error());
  game.player_state.players_done = *done;
  return std::nullopt;
}

StepError players_step(Game& game, std::span<const PadStatus, kPorts> input, const PlayerOps& ops) {
  // The pads are processed first because the update reads held and newly pressed buttons from
  // them.
  if (StepError e = mod::process_pads(game, input)) return e;
  return update_players(game, ops);
}

}  // namespace doplayers

}  // namespace zef::core
