// Entering the screen between levels.

#include <algorithm>

#include "shopflow_common.hpp"
#include "zef/core/game/hud/panels.hpp"
#include "zef/core/game/hud/transition.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/players/quit.hpp"

namespace zef::core::shopflow {

namespace {

namespace pf = player_field;
using detail::in_play;

constexpr std::int32_t kNoWaveSkip = 12;

}  // namespace

ShopState init_shop(Game& game, std::int32_t mode, std::span<const ShopItem> entries) {
  Globals& g = game.globals;
  g.game_mode = game_mode::kShop;
  g.paused = 0;
  g.auto_exit_flag = 0;
  game.exit_countdown = 0;
  ShopState state;
  state.mode = mode;
  if (mode != kEndOfLevel) {
    for (PlayerRecord& p : game.players) players::reset_health(p);
  }
  // A skip_wave of 2 or more, other than 12, leaves before any panel is built or any player word
  // is cleared. skip_wave keeps its value on this path, because the reset to 0 comes later.
  if (g.skip_wave >= 2 && g.skip_wave != kNoWaveSkip) {
    state.leaving = true;
    return state;
  }
  if (std::ranges::none_of(game.players, in_play)) {
    state.leaving = true;
  } else {
    mod::play_shop_sound(game);
  }
  g.skip_wave = 0;

  hud::reset_screen_state(game.hud);
  hud::build_panels(game);
  hud::transition_backdrop(game.hud, false);
  for (std::size_t n = 0; n < game.players.size(); ++n) hud::player_panel(game, n);

  for (std::size_t n = 0; n < game.players.size(); ++n) {
    PlayerRecord& p = game.players[n];
    p.set_i32(shop_word::kPhase, 0);
    p.set_i32(shop_word::kCursor, 0);
    p.set_i32(shop_word::kPanelTimer, 0);
    // The three words above are cleared for players out of play too; only the limit needs a player
    // taking part.
    if (state.leaving || !in_play(p)) continue;
    const std::int32_t gold = p.i32_at(pf::kGold);
    // Counts the entries this player can pay for: 500 gold against prices 100, 300 and 900 gives
    // 2. A cursor moving down wraps at this count.
    state.tallies[n].limit =
        static_cast<std::int32_t>(std::ranges::count_if(entries, [gold](const ShopItem& e) {
          return static_cast<std::int32_t>(e.words[2]) <= gold;
        }));
  }
  return state;
}

}  // namespace zef::core::shopflow
