// The between-level screen's frame, its per-player phases, the tally bars and
// the continue page.

#include <algorithm>
#include <array>
#include <string>

#include "shopflow_common.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/game/frontend/select_screens.hpp"
#include "zef/core/game/hud/contents.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/sound/play.hpp"
#include "zef/core/game/sound/queue.hpp"

namespace zef::core::shopflow {

namespace {

namespace pf = player_field;
using detail::in_play;
using detail::record;

constexpr std::int32_t kBarStart = 20;
constexpr std::int32_t kBarLowest = 64;
constexpr std::int32_t kBarHighest = 208;
// Byte offsets indexed by bar kind, in the same order as the sprite, word and label tables below.
constexpr std::array<std::size_t, 3> kReferenceAt = {224, 228,
                                                     232};  // level record: gold, kills, exp
constexpr std::array<std::string_view, 3> kBarSprites = {"SHP_GOLD", "SHP_BONES", "SHP_EXP"};
constexpr std::array<std::string_view, 3> kBarWords = {"Gold", "Kills", "Exp."};
constexpr std::array<std::int32_t, 3> kLabelY = {32, 52, 72};
constexpr float kLabelScale = 0.5F;
constexpr std::int32_t kTallyPromptY = 92;
constexpr std::int32_t kTallyButtonY = 89;
constexpr std::int32_t kTallyButtonSize = 20;

// Player record words of the tally.
constexpr std::size_t kStartExperience = 6712;  // + 24 k
constexpr std::size_t kStartGold = 7592;        // + 180 k
constexpr std::size_t kKills = 2860;            // + 28 k
constexpr std::size_t kGenerators = 2876;       // + 28 k
constexpr std::size_t kStartKills = 7096;       // + 28 k
constexpr std::size_t kStartGenerators = 7112;  // + 28 k

constexpr std::int32_t kContinueCap = 120;
constexpr std::int32_t kContinueClosed = 14;
constexpr std::int32_t kContinueSound = 22;

// Falls back to 0 when the level record is too short. tally_height then divides by 1, so a gain of
// 1 already gives the full height of 208.
std::int32_t reference(const Game& game, std::size_t kind) {
  const std::size_t at = kReferenceAt[kind];
  return game.level_record.size() >= at + 4 ? game.level_record.i32_at(at) : 0;
}

// Returns the order's size when the kind is absent, so callers must compare the result with that
// size before indexing.
std::size_t slot_of(const TallyRecord& tally, std::int64_t kind) {
  return static_cast<std::size_t>(std::ranges::find(tally.order, kind) - tally.order.begin());
}

// The gold bar shrinks in the shop from the height it reached in the tally.
void prepare_gold_bar(TallyRecord& tally, const PlayerRecord& p) {
  const std::size_t slot = slot_of(tally, kGoldBar);
  if (slot < tally.order.size()) {
    // The height must be copied before the target is overwritten. From here on the target slot
    // holds the gold owned on entry instead of a bar height, and gold_bar_height scales against
    // it.
    tally.height[slot] = tally.target[slot];
    tally.target[slot] = p.i32_at(pf::kGold);
  }
  tally.gold_bar = true;
}

std::int32_t class_index(const PlayerRecord& p) {
  return p.i32_at(pf::kCharacter);
}

// Each class has its own block of words, one stride apart: class 2 finds its starting gold at 7592
// + 180 * 2 = 7952.
std::size_t per_class(std::size_t base, std::int32_t k, std::size_t stride) {
  return base + stride * static_cast<std::size_t>(k);
}

// Works out what the player gained since the stored starting values, turns the gains into bar
// heights and fills the slots from tallest to shortest. It then picks the next phase from the
// screen's mode.
void start_tally(ShopState& state, PlayerRecord& p, TallyRecord& tally, const Game& game) {
  tally.cleared = 0;
  tally.purchases = 0;
  const std::int32_t k = class_index(p);
  const std::int32_t gold =
      wrapping_sub(p.i32_at(pf::kGold), p.i32_at(per_class(kStartGold, k, 180)));
  // Kills and generators share one bar. With 30 and 4 now against 20 and 1 at the start, the gain
  // is 13.
  const std::int32_t kills = wrapping_sub(
      wrapping_sub(
          wrapping_add(p.i32_at(per_class(kKills, k, 28)), p.i32_at(per_class(kGenerators, k, 28))),
          p.i32_at(per_class(kStartKills, k, 28))),
      p.i32_at(per_class(kStartGenerators, k, 28)));
  const std::int32_t experience =
      wrapping_sub(p.i32_at(pf::kExperience), p.i32_at(per_class(kStartExperience, k, 24)));
  const std::array<std::int32_t, 3> gains = {gold, kills, experience};
  std::array<std::int32_t, 3> heights{};
  for (std::size_t kind = 0; kind < 3; ++kind) {
    heights[kind] = tally_height(gains[kind], reference(game, kind));
  }
  tally.order = tally_order(heights);
  // A slot is a place in the growing order, while a kind picks gold, kills or experience. The raw
  // gain is kept beside the height because the label prints the gain.
  for (std::size_t slot = 0; slot < 3; ++slot) {
    const auto kind = static_cast<std::size_t>(tally.order[slot]);
    // tally_height never returns less than 64, so a bar starting at 20 always has some way to
    // grow.
    tally.height[slot] = kBarStart;
    tally.target[slot] = heights[kind];
    tally.amount[slot] = gains[kind];
  }
  tally.tally_done = false;
  p.set_i32(shop_word::kPanelTimer, 0);
  for (std::size_t i = 0; i < 4; ++i) p.set_f32(shop_word::kBoughtRaises + 4 * i, 0.0F);
  if (state.mode == kEndOfLevel) {
    p.set_i32(shop_word::kPhase, kPhaseTally);
    return;
  }
  // Outside the end of a level the growing bars are skipped. The slots must be filled before this
  // call, since the gold bar starts from the height just worked out for it.
  tally.tally_done = true;
  prepare_gold_bar(tally, p);
  p.set_i32(shop_word::kPhase, kPhaseShopEntry);
}

// Phases 1-3: whether a bar grew.
bool run_tally(Game& game, ShopState& state, std::size_t n) {
  PlayerRecord& p = record(game, n);
  TallyRecord& tally = state.tallies[n];
  // Bars grow one at a time: the loop stops at the first slot still short of its target, so later
  // bars are not drawn until the earlier ones are full. Without HUD tables nothing is drawn and
  // this stays false, so cross moves on at once.
  bool grew = false;
  if (game.hud.tables) {
    HudState& hud = game.hud;
    const std::int32_t x = detail::panel_x(game, n);
    const std::int32_t vb = game.globals.vb_elapsed;
    // One and a half times the elapsed count, rounded down: 1 gives 1, 2 gives 3 and 3 gives 4.
    const std::int32_t step = wrapping_add(vb, vb >> 1);
    std::size_t growing = tally.order.size();
    for (std::size_t slot = 0; slot < 3 && !grew; ++slot) {
      if (tally.height[slot] < tally.target[slot]) {
        // The sum is taken in 64 bits so it cannot overflow before being cut to the target. At a
        // step of 3, a bar going from 20 to 64 takes 15 frames. The frame that reaches the target
        // still counts as growing, so the next bar starts one frame later.
        tally.height[slot] = static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t{tally.height[slot]} + step, tally.target[slot]));
        grew = true;
        growing = slot;
      } else {
        tally.height[slot] = tally.target[slot];
      }
      detail::push_bar(hud, tally.order[slot], x, tally.height[slot]);
    }
    for (std::size_t slot = 0; slot < 3; ++slot) {
      // The row comes from the kind, not the slot, so the labels stay in the order gold, kills,
      // experience however the bars are sorted. The clamp keeps the index inside the three-entry
      // tables.
      const auto kind = static_cast<std::size_t>(std::clamp<std::int64_t>(tally.order[slot], 0, 2));
      std::string label = std::string(kBarWords[kind]) + ": " + std::to_string(tally.amount[slot]);
      detail::text(hud, slot == growing, kLabelScale, x + 16, kLabelY[kind], std::move(label),
                   state.timer);
    }
    if (!grew) {
      detail::glow_text(hud, kLabelScale, x + 32, kTallyPromptY, " Continue", state.timer);
      if (hud.button_x.valid != 0) {
        hud.overlay.push_back(hud::make_quad(hud, hud.button_x, x + 16, kTallyButtonY,
                                             kTallyButtonSize, kTallyButtonSize));
      }
    }
    detail::column_title(hud, detail::title_x(game, n), "Stats");
  }
  // Cross is ignored while a bar grows; a press does not cut the tally short.
  if (detail::cross_pressed(game, n) && !grew) {
    sound_cues::play_cue_17(game);
    tally.tally_done = true;
    p.set_i32(shop_word::kPhase, kPhaseLevelStats);
    p.set_i32(shop_word::kPanelTimer, 0);
  }
  return grew;
}

// Phases 10 and 11.
void run_continue(Game& game, ShopState& state, std::size_t n) {
  PlayerRecord& p = record(game, n);
  TallyRecord& tally = state.tallies[n];
  // The items are drawn with the timer as it was before this frame's advance.
  const std::int32_t before = tally.continue_timer;
  const std::int32_t rate =
      game.hud.tables ? static_cast<std::int32_t>(game.hud.tables->swirl_rate) : 1;
  tally.continue_timer =
      wrapping_add(tally.continue_timer, wrapping_mul(game.globals.vb_elapsed, rate));
  // Until the player confirms, the timer rests at 120. Confirming restarts it from 0, and the cap
  // no longer applies.
  if (!tally.continue_confirmed)
    tally.continue_timer = std::min(tally.continue_timer, kContinueCap);

  // Works on a copy in which the other players are out of play, so the items are built for this
  // player alone and the real records keep their state.
  std::array<PlayerRecord, 4> alone = game.players;
  for (std::size_t i = 0; i < alone.size(); ++i) {
    if (i != n) alone[i].set_i32(pf::kPlayState, 0);
  }
  std::vector<HudItem> items = select::continue_items(game.hud, alone, game.world_crystal, before,
                                                      tally.continue_confirmed, before);
  game.hud.overlay.insert(game.hud.overlay.end(), items.begin(), items.end());

  // Read once, before either change below, so the press that starts closing cannot also finish it
  // in the same frame. With an advance of 1 per frame, closing takes 15 frames, as the timer must
  // pass 14.
  const std::int32_t phase = p.i32_at(shop_word::kPhase);
  if (tally.continue_confirmed && tally.continue_timer > kContinueClosed &&
      phase == kPhaseContinueClosing) {
    p.set_i32(shop_word::kPhase, kPhaseContinueDone);
  }
  if (phase == kPhaseContinue && detail::cross_pressed(game, n)) {
    sound_cues::play_cue_17(game);
    tally.continue_confirmed = true;
    tally.continue_timer = 0;
    p.set_i32(shop_word::kPhase, kPhaseContinueClosing);
  }
}

// Shared by the players handled in one frame: one player not yet through clears all_done, and one
// growing bar sets growing.
struct FrameFlags {
  bool all_done = true;
  bool growing = false;
};

// Runs one step of a player's phase. A phase set here is normally acted on in the next frame;
// entering the shop is the exception, as it also runs the first shop frame at once.
std::expected<void, std::string> run_phase(Game& game, ShopState& state,
                                           std::span<const ShopItem> entries, std::size_t n,
                                           FrameFlags& flags) {
  PlayerRecord& p = record(game, n);
  TallyRecord& tally = state.tallies[n];
  const std::int32_t phase = p.i32_at(shop_word::kPhase);
  // Judged on the phase at the start of the frame, so a player who gets through during this frame
  // still holds the screen open for one more.
  if (phase != kPhaseThrough) flags.all_done = false;
  const auto go = [&](std::int32_t next) { p.set_i32(shop_word::kPhase, next); };
  switch (phase) {
    case kPhaseTallyStart:
      start_tally(state, p, tally, game);
      return {};
    case kPhaseTally:
    case kPhaseTally + 1:
    case kPhaseTally + 2:
      if (run_tally(game, state, n)) flags.growing = true;
      return {};
    case kPhaseLevelStats: {
      const std::expected<bool, std::string> done = stats_panel(game, state.timer, n, false);
      if (!done) return std::unexpected(done.error());
      if (*done) {
        // After level 3 of world 8 the player goes to the final stats and bypasses the shop.
        const bool last_level =
            game.globals.last_world_played == 8 && game.globals.last_level_played == 3;
        go(last_level ? kPhaseFinalStats : kPhaseGoldBar);
      }
      return {};
    }
    case kPhaseGoldBar:
      prepare_gold_bar(tally, p);
      go(kPhaseShopEntry);
      return {};
    case kPhaseShopEntry:
      // In this mode the shop never opens, although the phase before it has already prepared the
      // gold bar.
      if (state.mode == kContinueOnly) {
        go(kPhaseContinueEntry);
        return {};
      }
      go(kPhaseShop);
      return detail::shop_phase(game, state, entries, n);
    case kPhaseShop:
      return detail::shop_phase(game, state, entries, n);
    case kPhaseShopStats: {
      const std::expected<bool, std::string> done = stats_panel(game, state.timer, n, true);
      if (!done) return std::unexpected(done.error());
      if (*done) go(kPhaseContinueEntry);
      return {};
    }
    case kPhaseContinueEntry:
      // A plain shop visit has no continue page, so the player is through straight away.
      if (state.mode == kShopVisit) {
        go(kPhaseThrough);
        return {};
      }
      tally.continue_timer = 0;
      tally.continue_confirmed = false;
      sound::play_centered(game, kContinueSound, 255, 10);
      go(kPhaseContinue);
      return {};
    case kPhaseContinue:
    case kPhaseContinueClosing:
      run_continue(game, state, n);
      return {};
    case kPhaseFinalStats:
      detail::final_stats_phase(game, state.timer, n);
      return {};
    case kPhaseThrough:
      // State 5 still counts as in play, so a finished player keeps coming here while the others
      // catch up.
      p.set_i32(pf::kPlayState, 5);
      return {};
    default:
      // kPhaseContinueDone has no case of its own and ends here, as does an unknown phase value.
      go(kPhaseThrough);
      return {};
  }
}

std::int32_t finish(Game& game, const ShopState& state) {
  mod::release_screen_sound(game);
  return state.mode == kEndOfLevel ? kScreenEndedLevel : kScreenEndedVisit;
}

}  // namespace

namespace detail {

void push_bar(HudState& hud, std::int64_t kind, std::int32_t x, std::int32_t height) {
  if (kind < 0 || kind > 2) return;
  // A missing sprite leaves the bar without a picture and width 0.
  const SpriteRef sprite = hud::find_sprite(hud, kBarSprites[static_cast<std::size_t>(kind)]);
  // The top edge moves up as the bar grows, so its foot stays on the floor line: height 208 puts
  // the top at 320 - 208 = 112.
  HudItem bar = hud::make_quad(hud, sprite, x, kBarFloor - height, -1, height);
  bar.flags = kHudNaturalWidth | kHudNaturalHeight;
  // Shows only as many texture rows as the bar is high, so the picture is uncovered and not
  // stretched: height 64 ends at 0.25.
  bar.v1 = static_cast<float>(height) / kBarTexelRows;
  bar.depth = kBarDepth;
  hud.overlay.push_back(bar);
}

}  // namespace detail

std::int32_t tally_height(std::int32_t gain, std::int32_t reference) {
  // The divisor below is reference + 1, which would be 0 here.
  if (reference == -1) return kBarLowest;
  // A gain of 50 against a reference of 99 gives 50 * 208 / 100 = 104. A gain of 10 gives 20,
  // which the clamp lifts to 64.
  const std::int32_t h = wrapping_div(wrapping_mul(gain, kBarHighest), wrapping_add(reference, 1));
  return std::clamp(h, kBarLowest, kBarHighest);
}

std::array<std::int64_t, 3> tally_order(const std::array<std::int32_t, 3>& heights) {
  // Ties go to gold, then experience, then kills.
  constexpr std::array<std::int64_t, 3> kPriority = {kGoldBar, kExperienceBar, kKillsBar};
  const auto h = [&](std::int64_t kind) { return heights[static_cast<std::size_t>(kind)]; };
  // Picks the tallest bar, then sorts the other two. With gold 100, kills 150 and experience 150,
  // experience wins the tie and the order is experience, kills, gold.
  std::int64_t first = kKillsBar;
  for (std::int64_t kind : kPriority) {
    if (h(kind) >= h(kGoldBar) && h(kind) >= h(kKillsBar) && h(kind) >= h(kExperienceBar)) {
      first = kind;
      break;
    }
  }
  std::array<std::int64_t, 2> rest{};
  std::size_t r = 0;
  for (std::int64_t kind : kPriority) {
    if (kind != first) rest[r++] = kind;
  }
  // The comparison is strict, so equal heights keep the priority order.
  if (h(rest[1]) > h(rest[0])) std::swap(rest[0], rest[1]);
  return {first, rest[0], rest[1]};
}

// Runs one frame: it advances the clock, steps each player in play, then decides whether the
// screen goes on. An error from a player's phase ends the frame at once, before the sound loop is
// updated.
std::expected<std::int32_t, std::string> shop_screen(Game& game, ShopState& state,
                                                     std::span<const ShopItem> entries) {
  state.timer = wrapping_add(state.timer, game.globals.vb_elapsed);
  hud::update_panels(game);
  if (!state.leaving) hud::set_hidden(game.hud, game.hud.transition_item, true);
  // When leaving, no phase runs and no shop item is drawn; the screen only waits until emit_due
  // returns false.
  if (state.leaving) {
    if (audio_queue::emit_due(game)) return kScreenGoesOn;
    return finish(game, state);
  }
  if (state.mode != kContinueOnly) {
    std::vector<HudItem> tops = select::shop_top_items(game.hud, game.players);
    game.hud.overlay.insert(game.hud.overlay.end(), tops.begin(), tops.end());
  }
  FrameFlags flags;
  for (std::size_t n = 0; n < game.players.size(); ++n) {
    // Players out of play are passed over and do not hold up the end of the screen.
    if (!in_play(game.players[n])) continue;
    if (auto ran = run_phase(game, state, entries, n, flags); !ran) {
      return std::unexpected(ran.error());
    }
  }
  // Set once after the loop over players, because the sound is shared and a single growing bar is
  // enough to keep it on.
  sound_cues::set_tally_loop(game, flags.growing, game.globals.cur_world);
  // emit_due stands first so that it runs every frame, even while players are still busy.
  if (audio_queue::emit_due(game) || !flags.all_done) return kScreenGoesOn;
  return finish(game, state);
}

}  // namespace zef::core::shopflow
