// Opening the player-select screen.

#include "zef/core/game/players/select_entry.hpp"

#include <array>
#include <string>

#include "zef/base/numeric.hpp"
#include "zef/core/game/frontend/profile.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/exits.hpp"
#include "zef/core/game/players/quit.hpp"

namespace zef::core::pad {

namespace {

namespace pf = player_field;

constexpr std::int32_t kReturning = 2;
constexpr std::int32_t kWaiting = 4;
constexpr std::int32_t kExited = 5;
constexpr std::int32_t kRefillType = 1;
constexpr std::int32_t kReturnType = 2;
constexpr std::int32_t kLoadingFrames = 4;

// Items 0, 1, 9 and 10 of a player's eleven: the two name plates and borders.
void name_items(SelectState& screen, std::size_t player) {
  // Names count from 1, so player 0 gets S1_plyr1 and S2_plyr1, while the border names are the
  // same for every player. All four items start hidden.
  const std::string n = std::to_string(player + 1);
  const std::array<std::pair<std::size_t, std::string>, 4> texts{
      {{0, "S1_plyr" + n}, {1, "S2_plyr" + n}, {9, "S1_border"}, {10, "S2_border"}}};
  for (const auto& [item, text] : texts) {
    SelectSprite& s = screen.sprites[player * kSpritesPerPlayer + item];
    s.name = text;
    s.hidden = 1;
  }
}

// The HUD tables' select layout: `sel_bg_pos` gives each item's {x, y,
// depth}, `sel_xpos` the player's panel x; an absent table or entry reads 0.
void place_items(const Game& game, SelectState& screen, std::size_t player) {
  const std::optional<HudTables>& tables = game.hud.tables;
  const std::int32_t panel_x = tables && player < tables->sel_xpos.size()
                                   ? static_cast<std::int32_t>(tables->sel_xpos[player])
                                   : 0;
  for (std::size_t i = 0; i < kSpritesPerPlayer; ++i) {
    SelectSprite& s = screen.sprites[player * kSpritesPerPlayer + i];
    std::array<std::int32_t, 3> e{};
    if (tables && i < tables->sel_bg_pos.size()) {
      for (std::size_t c = 0; c < 3; ++c) e[c] = static_cast<std::int32_t>(tables->sel_bg_pos[i][c]);
    }
    // Only x depends on the player: the panel's x is added to the item's own. Rows and depths are
    // shared between panels.
    s.x = wrapping_add(e[0], panel_x);
    s.y = e[1];
    s.depth = static_cast<float>(e[2]);
  }
}

}  // namespace

// Resets the level flow and globals for the select screen, settles each player's record and then
// builds the sprites. Changes are made in place, so an error from a later player leaves the
// earlier ones already converted.
std::expected<SelectEntry, std::string> enter_select(Game& game, std::int32_t type,
                                                     profile::PlayerDataTable pdat) {
  Globals& g = game.globals;
  LevelFlow& flow = game.player_state.flow;
  flow.select_flag = 0;
  flow.select_index = -1;
  game.events.emplace_back(event::MusicStop{});
  g.game_mode = game_mode::kPlayerSelect;
  g.paused = 0;
  g.skip_wave = 0;
  game.exit_countdown = 0;
  if (flow.front_end_destination) flow.front_end_destination = -1;
  SelectEntry entry{.type = type, .screen = pselect::new_select_state()};
  // Must run before the loop below: reset_health turns state 8 into in play, and the loop then
  // confirms such a player like any other.
  if (type == kRefillType) {
    for (PlayerRecord& p : game.players) players::reset_health(p);
  }
  for (std::size_t i = 0; i < game.players.size(); ++i) {
    // A dropped row still goes through the rest of the loop, so its slot number is written after
    // the reset.
    if (((static_cast<std::uint32_t>(g.active_players) >> i) & 1U) == 0) {
      if (StepError e = drop_player(game, i, pdat)) return std::unexpected(std::move(*e));
    }
    PlayerRecord& p = game.players[i];
    p.set_i32(pf::kNumber, static_cast<std::int32_t>(i));
    // Read once, so a waiting player who is put in play here is not also confirmed and committed
    // in the same pass.
    const std::int32_t state = p.i32_at(pf::kPlayState);
    if (state == kWaiting) {
      p.set_i32(pf::kPlayState, play_state::kInPlay);
    } else if (type == kReturnType && state == kExited) {
      p.set_i32(pf::kPlayState, kReturning);
      p.set_i32(pf::kLeftLevel, 1);
    } else if (state == play_state::kInPlay) {
      p.set_i32(pf::kPlayState, pselect::kConfirmed);
      const auto committed = profile::commit_profile(p, game.controller_options[i], pdat,
                                                     game.player_state.class_tables);
      if (!committed) return std::unexpected(committed.error().display());
      // The controller options are replaced only when the commit took them from a profile;
      // otherwise the current ones stay.
      if (committed->from_profile) game.controller_options[i] = committed->options;
    }
  }
  if (type != 0) {
    // Each queue row is emptied together with its end time, so a cleared row does not keep a stale
    // end.
    for (std::size_t row = 0; row < game.sound.queue.rows.size(); ++row) {
      game.sound.queue.rows[row].clear();
      game.sound.queue.row_end[row] = 0.0F;
    }
    entry.screen.loading_frames = kLoadingFrames;
  }
  for (std::size_t d = 0; d < game.players.size(); ++d) {
    place_items(game, entry.screen, d);
    game.players[d].set_i32(pf::kExitWord, players::current_destination(game));
    // With bit 0 of aux_levels set, positions are still laid out but names and portraits are left
    // as new_select_state made them.
    if ((g.aux_levels & 1U) == 0) {
      name_items(entry.screen, d);
      pselect::class_portraits(game, entry.screen, d);
    }
  }
  return entry;
}

}  // namespace zef::core::pad
