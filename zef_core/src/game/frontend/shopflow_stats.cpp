// The statistics panels of the between-level screen (the level-up and the
// purchases) and the final statistics page after the last level.

#include <algorithm>
#include <array>
#include <string>
#include <variant>
#include <vector>

#include "shopflow_common.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/frontend/profile.hpp"
#include "zef/core/game/players/players.hpp"
#include "zef/core/game/sound/cues.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::shopflow {

namespace {

namespace pf = player_field;
using detail::record;

constexpr float kStatScale = 0.48F;
// The index order here matches the four consecutive floats read at pf::kStats and at the
// bought-raises word, so the names, rows and values must be reordered together.
constexpr std::array<std::string_view, 4> kStatNames = {"Strength", "Armor", "Magic", "Speed"};
constexpr std::array<std::int32_t, 4> kStatY = {96, 116, 136, 156};
constexpr std::int32_t kRevealWindow = 60;
constexpr std::int32_t kLevelUpReveal = 90;
constexpr std::int32_t kShoppingReveal = 30;

// Player record words of the panel.
constexpr std::size_t kMessageLine = 8;
// Experience and profile share one 24-byte stride per character: for k = 2 the experience is at
// 6760 and the four profile floats run from 6768 up to 6784, where the entry of k = 3 begins.
constexpr std::size_t kStartExperience = 6712;  // + 24 k
constexpr std::size_t kStartProfile = 6720;     // f32 x4 + 24 k
constexpr std::size_t kCurrentProfile = 2484;   // f32 x4 + 24 k
constexpr std::size_t kProfileStride = 24;

constexpr std::int32_t kMaxLevel = 99;
constexpr std::int32_t kTopTitleEntry = 21;
constexpr std::int32_t kFirstTitlesEntry = 23;
constexpr std::int32_t kLevelsPerTitle = 20;
constexpr std::int32_t kFirstClassTitleLevel = 10;

// The level-up announcement.
constexpr float kAnnouncementWait = 3.0F;
constexpr std::int32_t kAnnouncementPhrase = 0x20010;
constexpr std::int32_t kAnnouncementSecond = 0x1003D;

// Final statistics: character block words (+ 28 k).
constexpr std::size_t kEnemiesKilled = 2860;
constexpr std::size_t kGeneratorsDestroyed = 2876;
constexpr std::size_t kGoldFound = 2880;
constexpr std::int32_t kFinalPrompt = 330;
constexpr float kFinalScale = 0.48F;
constexpr float kFinalTitleScale = 0.56F;

// Turns a float stat into whole-number text, so a fractional part never reaches the panel.
std::string decimal(float value) {
  return std::to_string(saturating_cast<std::int32_t>(value));
}

// Grows by 100 a level from 500 at level 1 and is capped: level 95 gives 9900, while level 96
// would give 10000 and shows 9999.
float max_health(std::int32_t level) {
  return std::min(static_cast<float>(wrapping_add(wrapping_mul(level - 1, 100), 500)), 9999.0F);
}

// Gives a numeric-domain failure the same text that stats_panel returns for its own failed
// additions; other kinds of error describe themselves.
std::string error_text(const SetupError& error) {
  if (std::holds_alternative<UnsupportedNumericDomain>(error.kind)) {
    return errors::numeric_domain();
  }
  return error.display();
}

// Picks the title by level band. Level 99 has one title for everyone, levels 10 to 98 use the
// class entry at index level / 20 (10 gives 0, 45 gives 2, 98 gives 4), and lower levels index a
// shared entry by character. A level above 99, a character outside class_titles or a line that is
// not found gives an empty string.
std::string title_line(const HudState& hud, std::int32_t level, std::int32_t k) {
  std::optional<std::string> line;
  if (level == kMaxLevel) {
    line = hud::text_line(hud, kTopTitleEntry, 0);
  } else if (level >= kFirstClassTitleLevel && level < kMaxLevel) {
    if (k >= 0 && static_cast<std::size_t>(k) < hud.class_titles.size()) {
      line = hud::text_line(hud, hud.class_titles[static_cast<std::size_t>(k)],
                            level / kLevelsPerTitle);
    }
  } else if (level < kFirstClassTitleLevel) {
    line = hud::text_line(hud, kFirstTitlesEntry, k);
  }
  return line.value_or("");
}

// The four stats of level `level` with the start-of-level profile words.
std::expected<std::array<float, 4>, std::string> level_start_stats(const Game& game, std::size_t n,
                                                                   std::int32_t level) {
  const PlayerRecord& p = game.players[n];
  const std::int32_t k = p.i32_at(pf::kCharacter);
  // The work is done on a copy because computing stats needs the level and profile words replaced,
  // and the live record must keep its present values.
  PlayerRecord copy = p;
  copy.set_i32(pf::kLevel, level);
  const std::size_t block = static_cast<std::size_t>(k) * kProfileStride;
  for (std::size_t i = 0; i < 4; ++i) {
    // The start-of-level profile goes over the current one, so the result reflects the character
    // before this level's gains.
    copy.set_f32(kCurrentProfile + block + 4 * i, p.f32_at(kStartProfile + block + 4 * i));
  }
  if (auto done = profile::compute_stats(copy, k, profile::own_class_data(game, n)); !done) {
    return std::unexpected(error_text(done.error()));
  }
  std::array<float, 4> stats{};
  for (std::size_t i = 0; i < 4; ++i) stats[i] = copy.f32_at(pf::kStats + 4 * i);
  return stats;
}

// The panel timer counts on below its stop; `t` is this frame's clock.
void advance_panel_timer(PlayerRecord& p, std::int32_t t, std::int32_t vb) {
  // The caller reads t before this call, so a frame is drawn with the clock as it stood before the
  // advance. Past the stop the word no longer grows.
  if (t < detail::kTimerStop) {
    p.set_i32(shop_word::kPanelTimer, wrapping_add(p.i32_at(shop_word::kPanelTimer), vb));
  }
}

}  // namespace

// Splits a frame count at 60 frames a second, taking whole days, then whole hours of the rest,
// then whole minutes. For 5,403,600 frames the first day leaves 219,600, one hour leaves 3,600,
// and that is one minute. Leftover seconds are dropped.
Playtime split_playtime(float frames) {
  constexpr float kDay = 5'184'000.0F;
  constexpr float kHour = 216'000.0F;
  constexpr float kMinute = 3600.0F;
  const std::int32_t days = saturating_cast<std::int32_t>(frames / kDay);
  float rest = frames - static_cast<float>(days) * kDay;
  const std::int32_t hours = saturating_cast<std::int32_t>(rest / kHour);
  rest = rest - static_cast<float>(hours) * kHour;
  return {days, hours, saturating_cast<std::int32_t>(rest / kMinute)};
}

// Draws one frame of the panel and is called again until it returns true, which means the panel is
// finished or not needed. An error is returned when the stat arithmetic fails.
std::expected<bool, std::string> stats_panel(Game& game, std::int32_t screen_timer, std::size_t n,
                                             bool after_shopping) {
  if (!game.hud.tables) return true;
  PlayerRecord& p = record(game, n);
  HudState& hud = game.hud;
  const std::int32_t x = detail::panel_x(game, n);
  const std::int32_t title = detail::title_x(game, n);
  const std::int32_t k = p.i32_at(pf::kCharacter);
  const std::int32_t level = p.i32_at(pf::kLevel);
  // The level at the start is recomputed from the saved starting experience; comparing it with the
  // present level tells whether there is a level-up to show.
  const std::int32_t from = player_class::level_from_exp(
      p.i32_at(kStartExperience + static_cast<std::size_t>(k) * kProfileStride));
  if (!after_shopping && from == level) return true;

  std::int32_t t = p.i32_at(shop_word::kPanelTimer) & 0xFFFF;
  // A timer word of zero marks the panel's first frame. Setting it to 1 at once keeps the
  // announcement from being queued again, even if no time elapses this frame.
  if (p.i32_at(shop_word::kPanelTimer) == 0) {
    p.set_i32(shop_word::kPanelTimer, 1);
    t = 0;
    if (!after_shopping) {
      sound::queue_player_announcement(game, kAnnouncementWait, -1, n, kAnnouncementPhrase,
                                       kAnnouncementSecond);
    }
  }
  advance_panel_timer(p, t, game.globals.vb_elapsed);

  const bool level_up = !after_shopping;
  detail::text(hud, level_up, 0.75F, -title, 32, "Level " + std::to_string(level), screen_timer);
  detail::plain_text(hud, 0.6F, -title, 64, title_line(hud, level, k));

  std::array<float, 4> now{};
  for (std::size_t i = 0; i < 4; ++i) now[i] = p.f32_at(pf::kStats + 4 * i);
  std::array<float, 4> base = now;
  if (level_up) {
    // For a level-up the old values come from the starting level and profile; after shopping, base
    // stays equal to the present stats and only the bought raises are taken off below.
    auto stats = level_start_stats(game, n, from);
    if (!stats) return std::unexpected(stats.error());
    base = *stats;
  }
  std::int32_t reveal = level_up ? kLevelUpReveal : kShoppingReveal;
  // Captures reveal by reference, so each call tests the window of the row being drawn as reveal
  // moves on.
  const auto showing = [&] { return reveal < t && t < reveal + kRevealWindow; };
  for (std::size_t i = 0; i < 4; ++i) {
    const ps2fpu::Result old = ps2fpu::add(base[i], -p.f32_at(shop_word::kBoughtRaises + 4 * i));
    if (!old) return std::unexpected(errors::numeric_domain());
    // Only changed stats take up a reveal slot. In a level-up that changes Strength and Magic,
    // Strength switches after 90, Magic after 150, maximum health after 210, and the prompt is
    // possible from 270.
    const bool changed = *old != now[i];
    detail::text(hud, changed && showing(), kStatScale, x + 8, kStatY[i],
                 std::string(kStatNames[i]), screen_timer);
    const bool revealed = changed && t > reveal;
    detail::text(hud, revealed, kStatScale, x + 88, kStatY[i], decimal(revealed ? now[i] : *old),
                 screen_timer);
    if (changed) reveal += kRevealWindow;
  }

  const bool health_glows = level_up && showing();
  detail::text(hud, health_glows, kStatScale, x + 8, 188, "Max", screen_timer);
  detail::text(hud, health_glows, kStatScale, x + 8, 204, "Health", screen_timer);
  if (level_up) {
    const bool shown = t > reveal;
    // Takes 100 off for each level gained: reaching level 5 from level 3 shows 900 - 200 = 700
    // until the reveal.
    const float before = max_health(level) - static_cast<float>((level - from) * 100);
    detail::text(hud, shown, kStatScale, x + 88, 196, decimal(shown ? max_health(level) : before),
                 screen_timer);
    reveal += kRevealWindow;
    // These two levels add an extra message line, drawn from the first frame without waiting for a
    // reveal.
    if (level == 25 || level == 50) {
      hud::draw_line_args(hud, -title, 224, static_cast<std::int32_t>(detail::kFont), 0xFF80C0,
                          level == 25 ? 184 : 185, p.i32_at(kMessageLine), {});
    }
  } else {
    detail::plain_text(hud, kStatScale, x + 88, 196, decimal(max_health(level)));
  }
  detail::column_title(hud, title, "Stats");

  // By now reveal lies past the last window, so a press of cross before every change has been
  // shown does not close the panel.
  if (t < reveal) return false;
  if (detail::cross_pressed(game, n)) {
    sound_cues::play_cue_17(game);
    // Zeroing the timer makes the next panel that uses this word start with its first-frame step.
    p.set_i32(shop_word::kPanelTimer, 0);
    return true;
  }
  detail::continue_prompt(hud, x, screen_timer);
  return false;
}

namespace detail {

// Runs one frame of the last page and moves the phase word to done, either at once when there are
// no HUD tables or on a cross press after the prompt time. It has no first-frame step: the count
// goes on from whatever the timer word holds on entry.
void final_stats_phase(Game& game, std::int32_t screen_timer, std::size_t n) {
  PlayerRecord& p = record(game, n);
  if (!game.hud.tables) {
    p.set_i32(shop_word::kPhase, kPhaseFinalDone);
    return;
  }
  HudState& hud = game.hud;
  const std::int32_t x = panel_x(game, n);
  const std::int32_t c = -title_x(game, n);
  const std::int32_t t = p.i32_at(shop_word::kPanelTimer) & 0xFFFF;
  advance_panel_timer(p, t, game.globals.vb_elapsed);
  // The counters are kept per character inside the player record, so the page shows the totals of
  // the character now in use.
  const std::size_t block =
      static_cast<std::size_t>(p.i32_at(pf::kCharacter)) * pf::kStatsBlockSize;

  // A heading is flagged for 59 ticks: the first from 91 to 149, the next from 151 to 209, then
  // 211 to 269 and 271 to 329, just ahead of the prompt at 330.
  const auto heading = [&](std::int32_t y, std::string_view words, std::int32_t from) {
    text(hud, from <= t && t <= from + 58, kFinalScale, c, y, std::string(words), screen_timer);
  };
  // Nothing is drawn for a value until its time has passed, so numbers appear one group at a time
  // beneath headings that are visible throughout.
  const auto value = [&](std::int32_t y, std::string words, std::int32_t after) {
    if (t > after) glow_text(hud, kFinalScale, c, y, words, screen_timer);
  };
  glow_text(hud, kFinalTitleScale, c, 32, "Final Stats", screen_timer);
  heading(60, "Enemies Killed", 91);
  value(78, std::to_string(p.i32_at(kEnemiesKilled + block)), 90);
  heading(98, "Generators", 151);
  heading(116, "Destroyed", 151);
  value(134, std::to_string(p.i32_at(kGeneratorsDestroyed + block)), 150);
  heading(154, "Gold Found", 211);
  value(172, std::to_string(p.i32_at(kGoldFound + block)), 210);
  heading(192, "Total Playtime", 271);
  const Playtime played = split_playtime(p.f32_at(pf::kFramesPlayed + block));
  value(210, std::to_string(played.days) + " Days", 270);
  value(228, std::to_string(played.hours) + " Hours", 270);
  value(246, std::to_string(played.minutes) + " Minutes", 270);
  column_title(hud, title_x(game, n), "Stats");

  // Cross is not looked at until the last heading's window has ended.
  if (t < kFinalPrompt) return;
  if (cross_pressed(game, n)) {
    sound_cues::play_cue_17(game);
    p.set_i32(shop_word::kPanelTimer, 0);
    p.set_i32(shop_word::kPhase, kPhaseFinalDone);
    return;
  }
  continue_prompt(hud, x, screen_timer);
}

}  // namespace detail

}  // namespace zef::core::shopflow
