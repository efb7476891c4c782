// The select screen's frame: the loading pause, every choosing player's
// step, the panel texts (prompt, level line, statistics), the start
// decision, the panel sprite animations and the screen's HUD items.

#include <algorithm>
#include <cstdio>

#include "pselect_common.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/game/hud/sprites.hpp"
#include "zef/core/game/hud/text.hpp"
#include "zef/core/game/sound/play.hpp"
#include "zef/core/game/sound/tables.hpp"

namespace zef::core::pselect {

namespace {

namespace pf = player_field;

// Runs one frame of the select screen and reports whether to stay, start, finish or leave because
// nobody joined. player_select counts down the loading pause, lets pads join, reads the card
// listing, animates the panel sprites, steps each player and then decides. The order matters: the
// animation pass yields the busy mask that the player steps and the start decision use.
// SelectState carries the counters, flags and sprites from call to call. screen_items turns the
// resulting sprites and menus into HUD items without changing any state.
constexpr std::int32_t kLoadingSound = 0xC0000;
// The counter has to exceed this, so the start comes on the ninth ready frame in a row.
constexpr std::int32_t kReadyFrames = 8;
constexpr std::int32_t kFinalWorld = 8;
constexpr std::int32_t kFinalLevel = 3;

constexpr std::uint32_t kFontPlain = 0;
constexpr std::uint32_t kFontLabel = 6;
constexpr std::uint32_t kFontValue = 7;
constexpr float kPanelScale = 1.2F;
constexpr float kStatScale = 0.5F;
constexpr HudColour kWhite = {0x80, 0x80, 0x80, 0x80};
constexpr std::int32_t kCentreOffset = 64;
constexpr std::int32_t kLevelY = 292;
constexpr std::int32_t kStatLabels = 167;
constexpr std::int32_t kMaxStat = 999;
constexpr std::int32_t kSummonerLevel = 99;

// The saved profile copy's class records and unlock mask.
constexpr std::size_t kClassRecords = pf::kWorkingProfile + 16;
// Within a record the experience is at offset 0 and the bonuses fill offsets 8 to 23. Class 2's
// record therefore starts 48 bytes after kClassRecords.
constexpr std::size_t kClassRecordSize = 24;
// Indexed by stat, not by position in the record: stat 1 is stored last, at 20. Sorting these
// offsets would swap the bonuses between stats.
constexpr std::array<std::size_t, 4> kBonusAt = {8, 20, 12, 16};  // stat 0, 1, 2, 3
constexpr std::array<std::size_t, 4> kBaseAt = {40, 48, 56, 64};

// Panel sprites.
constexpr std::size_t kWeapon = 2;
constexpr std::size_t kClassName = 8;

// Animation modes.
constexpr std::int32_t kAnimHide = 1;
constexpr std::int32_t kAnimDrop = 2;
// Loops until another mode is set, so counted() leaves it out; otherwise a pulsing sprite would
// hold back the start for good.
constexpr std::int32_t kAnimPulse = 3;
constexpr std::int32_t kAnimShrink = 4;
constexpr std::int32_t kAnimFadeIn = 5;
constexpr std::int32_t kAnimFadeOut = 6;
constexpr std::int32_t kAnimFadeOutLate = 7;

constexpr std::uint32_t kGlowFlags = kHudNaturalHeight;

void add_text(HudState& hud, float scale, std::int32_t x, std::int32_t y, std::uint32_t font,
              std::string text) {
  std::optional<TextItem> item = hud::make_text(hud.fonts, scale, scale, x, y, font, kWhite,
                                                hud.text_depth, 0, std::move(text));
  if (item) hud.texts.push_back(std::move(*item));
}

void append(std::vector<HudItem>& to, std::vector<HudItem> items) {
  to.insert(to.end(), items.begin(), items.end());
}

std::uint32_t audio_clock(const Game& game) {
  return game.extra.vb_counter;
}

void play_loading_sound(Game& game) {
  // sound_state 1 marks the sound as already started, so further calls do nothing while it keeps
  // that value.
  if (!game.sound.tables || game.sound.tables->sound_state == 1) return;
  sound::play_centered(game, kLoadingSound, 100, 1);
  game.sound.tables->sound_state = 1;
}

void draw_level(HudState& hud, std::int32_t px, std::string text) {
  add_text(hud, kPanelScale, -(kCentreOffset + px), kLevelY, kFontPlain, std::move(text));
}

void draw_prompt(HudState& hud, std::int32_t px) {
  for (const auto& [y, text] : {std::pair{142, "Press START"}, std::pair{154, "to Save/Load"},
                                std::pair{166, "or Change"}, std::pair{178, "Character"}})
    add_text(hud, kPanelScale, -(kCentreOffset + px), y, kFontPlain, text);
}

// A base of the class data table; 0.0 without the record or a short one.
float base_stat(profile::PlayerDataTable pdat, std::int32_t klass, std::size_t at) {
  const auto n = static_cast<std::size_t>(klass);
  // The float's four bytes must lie inside the record, so the last base, at 64, needs at least 68
  // bytes.
  if (n >= pdat.size() || pdat[n].size() < at + 4) return 0.0F;
  return pdat[n].f32_at(at);
}

// Half the width of a label in the label font.
std::int32_t half_width(const HudState& hud, std::string_view label) {
  // Labels are drawn at kStatScale, 0.5, so half the full-scale width is about the width on
  // screen. Subtracting it from px + 81 lines up the labels' right ends just before the digits at
  // px + 84. A change of kStatScale needs the same change here.
  const std::int32_t width = hud::text_width(hud.fonts, kFontLabel, 1.0F, label);
  return static_cast<std::int32_t>(static_cast<float>(width) * 0.5F);
}

void draw_stats(Game& game, std::size_t player, profile::PlayerDataTable pdat) {
  const PlayerRecord& rec = detail::player_record(game, player);
  const std::optional<ClassStats> stats = class_stats(rec, rec.i32_at(word::kBrowsedClass), pdat);
  // A locked or out-of-range class shows neither statistics nor a level line.
  if (!stats) return;
  HudState& hud = game.hud;
  const std::int32_t px = detail::panel_x(game, player);
  for (std::size_t k = 0; k < 4; ++k) {
    // The rows are at 162, 178, 194 and 210.
    const std::int32_t y = 162 + 16 * static_cast<std::int32_t>(k);
    const std::string label =
        hud::text_line(hud, kStatLabels, static_cast<std::int32_t>(k)).value_or("");
    const std::int32_t label_x = px + 81 - half_width(hud, label);
    // The best stat's label goes to the overlay as glowing text with a bar of fixed width; the
    // other labels are plain text items. The digits are drawn the same way for every row.
    if (stats->highlighted == k) {
      append(hud.overlay,
             hud::glow_text(hud, kStatScale, label_x, y - 2, label, audio_clock(game)));
      const SpriteRef glow = hud::find_sprite(hud, "ATT_GLOW");
      HudItem bar;
      bar.flags = kGlowFlags;
      bar.x = static_cast<float>(px + 78);
      bar.y = static_cast<float>(y - 6);
      bar.width = 68.0F;
      bar.height = hud::natural_size(hud, glow, 0).second;
      bar.colours.fill(kWhite);
      bar.depth = 1.0F;
      bar.sprite = glow;
      hud.overlay.push_back(bar);
    } else {
      add_text(hud, kStatScale, label_x, y - 2, kFontLabel, label);
    }
    std::array<char, 16> digits{};
    // A stat of 7 prints as "007". The buffer has room for any 32-bit value with its sign.
    std::snprintf(digits.data(), digits.size(), "%03d", stats->stats[k]);
    add_text(hud, kStatScale, px + 84, y, kFontValue, digits.data());
  }
  draw_level(hud, px, stats->is_new ? "NEW" : "Level " + std::to_string(stats->level));
}

// The summoner shares character 2 with an ordinary class, so the variant has to be checked before
// the character's own code is used.
void set_class_name(SelectState& state, const PlayerRecord& rec, std::size_t player) {
  set_sprite(state, player, kClassName,
             detail::is_summoner(rec) ? std::string("SUM_NAME")
                                      : detail::upper_code(rec.i32_at(pf::kCharacter)) + "_NAME");
}

// One choosing player's frame after its step.
void draw_choosing(Game& game, SelectState& state, std::size_t player,
                   profile::PlayerDataTable pdat) {
  class_portraits(game, state, player);
  PlayerRecord& rec = game.players[player];
  // A record with no level yet is raised to 1 here, in the player's own record and not just for
  // display.
  if (rec.i32_at(pf::kLevel) < 1) rec.set_i32(pf::kLevel, 1);
  // State 4 shows the class being browsed, state 1 the level of the current character, worked out
  // from experience and not from the level field. Other states add no text here.
  switch (rec.i32_at(word::kSelectState)) {
    case 4:
      draw_stats(game, player, pdat);
      break;
    case 1:
      draw_level(
          game.hud, detail::panel_x(game, player),
          "Level " + std::to_string(player_class::level_from_exp(rec.i32_at(pf::kExperience))));
      break;
    default:
      break;
  }
}

// A confirmed player's prompt; Start reopens the change menu.
void confirmed_prompt(Game& game, std::size_t player) {
  draw_prompt(game.hud, detail::panel_x(game, player));
  const PadRecord& pad = game.player_state.pads.records[player];
  // Only a new press counts, so a Start button held down does not reopen the menu. The caller gets
  // here only when the frame is not ready, so a player who reopens the menu cannot be started in
  // that same frame.
  if ((pad.u32_at(pad_word::kNewlyPressed) & button::kStart) == 0) return;
  PlayerRecord& rec = game.players[player];
  rec.set_i32(pf::kPlayState, kChoosing);
  rec.set_i32(word::kSelectState, 1);
  rec.set_i32(word::kReturnState, 1);
}

// Layout entry k of `sel_bg_pos`; zeros without it.
std::array<std::int32_t, 3> layout_of(const Game& game, std::size_t k) {
  // Entry k is shared by all four players; animate adds the panel's x to tell the panels apart.
  if (!game.hud.tables || k >= game.hud.tables->sel_bg_pos.size()) return {0, 0, 0};
  const auto& e = game.hud.tables->sel_bg_pos[k];
  return {static_cast<std::int32_t>(e[0]), static_cast<std::int32_t>(e[1]),
          static_cast<std::int32_t>(e[2])};
}

// The stored (not doubled) frame size of a sprite name; zeros when absent.
std::pair<std::int32_t, std::int32_t> frame_size(const HudState& hud,
                                                 const std::optional<std::string>& name) {
  if (!name) return {0, 0};
  const SpriteRef ref = hud::find_sprite(hud, *name);
  // Both indices are checked before use. A zero size makes a pulsing or shrinking sprite collapse
  // to nothing, with no bad read.
  if (ref.valid == 0 || ref.image >= hud.images.size() ||
      ref.frame >= hud.images[ref.image].frames.size())
    return {0, 0};
  const HudFrame& f = hud.images[ref.image].frames[ref.frame];
  return {f.width, f.height};
}

// 32-bit wrapping arithmetic of the animation counters.
std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
  // The sum is done unsigned because signed overflow is undefined, while unsigned values wrap.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t wrap_mul(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

std::int32_t scaled(std::int32_t size, float k) {
  return saturating_cast<std::int32_t>(static_cast<float>(size) * k);
}

// The timer goes back to 0 so that the next animation starts from its beginning. With hide false
// the sprite keeps the look of its last step.
void end_animation(SelectSprite& s, bool hide) {
  s.anim_mode = 0;
  s.anim_timer = 0;
  if (hide) s.hidden = 1;
}

// The timer advanced by the frame's elapsed ticks.
std::int32_t tick(SelectSprite& s, std::int32_t vb) {
  s.anim_timer = wrap_add(s.anim_timer, vb);
  return s.anim_timer;
}

// These modes end by themselves after a number of ticks. Hiding finishes within one call and
// pulsing does not end, so neither makes a player busy.
bool counted(std::int32_t mode) {
  return mode == kAnimDrop || (mode >= kAnimShrink && mode <= kAnimFadeOutLate);
}

void animate(const HudState& hud, SelectSprite& s, std::array<std::int32_t, 3> at, std::int32_t px,
             std::int32_t vb) {
  const auto [lx, ly, lz] = at;
  switch (s.anim_mode) {
    case kAnimHide:
      s.hidden = 1;
      end_animation(s, false);
      return;
    case kAnimDrop: {
      const std::int32_t t = tick(s, vb);
      // The square of the time drives the whole fall. At t = 15, d is 225: the sprite is 28 to the
      // right, 31 high and nearly transparent. At t = 16, d reaches 256 and the sprite is hidden.
      const std::int32_t d = wrap_mul(t, t);
      s.x = lx + px + d / 8;
      // Starts from 0 and ignores the layout's y; at t = 15 it is 18 * 15 = 270.
      s.y = wrap_mul(wrap_add(t, 3), t);
      s.depth = static_cast<float>(lz);
      s.width = 128;
      s.height = 256 - d;
      s.fade = d;
      if (d >= 256) {
        end_animation(s, true);
      } else {
        s.hidden = 0;
      }
      return;
    }
    case kAnimPulse: {
      // Counts calls, not elapsed ticks, so the pulse takes 64 frames whatever the frame time.
      const std::int32_t t = (s.anim_timer + 1) & 63;
      s.anim_timer = t;
      // Rises from 0 to 32 at t = 32 and falls back to 1 at t = 63, so the scale swings between
      // 1.0 and 1.8 without a jump.
      const std::int32_t step = t < 32 ? t : 32 - (t % 32);
      const auto k = static_cast<float>(1.0 + 0.025 * static_cast<double>(step));
      const auto [fw, fh] = frame_size(hud, s.name);
      const std::int32_t w = scaled(fw, k);
      const std::int32_t h = scaled(fh, k);
      // The layout position is the sprite's centre here, while the shrink below takes it as the
      // top left corner of the full-size sprite.
      s.x = lx + px - w / 2;
      s.y = ly - h / 2;
      s.depth = static_cast<float>(lz);
      s.width = w;
      s.height = h;
      return;
    }
    case kAnimShrink: {
      const std::int32_t half = tick(s, vb) >> 1;
      // Grows with the square of half the ticks and ends at 256, after 32 ticks. At 16 ticks half
      // is 8 and a is 64, so the scale is 0.75: a 100 wide sprite becomes 75 wide and moves 13 to
      // the right to stay centred.
      const std::int32_t a = wrap_mul(half, half);
      const float k = static_cast<float>(256 - a) * 0.00390625F;
      const auto [fw, fh] = frame_size(hud, s.name);
      const std::int32_t w = scaled(fw, k);
      const std::int32_t h = scaled(fh, k);
      s.x = lx + px + fw / 2 - w / 2;
      s.y = ly + fh / 2 - h / 2;
      s.depth = static_cast<float>(lz);
      s.width = w;
      s.height = h;
      if (a > 255) end_animation(s, true);
      return;
    }
    case kAnimFadeIn: {
      const std::int32_t half = tick(s, vb) >> 1;
      const std::int32_t a = wrap_mul(half, half);
      // 256 is fully transparent and 0 is opaque. The clamp keeps a long frame from pushing the
      // fade below 0. The hidden flag is not touched, so a sprite has to be unhidden before it can
      // be seen fading in.
      s.fade = 256 - std::min(a, 256);
      if (a > 255) end_animation(s, false);
      return;
    }
    case kAnimFadeOut:
    case kAnimFadeOutLate: {
      std::int32_t half = tick(s, vb) >> 1;
      // Holds the fade at 0 until half passes 16, then runs the same curve. At 48 ticks half
      // becomes 8 and the fade 64; the sprite is gone at 64 ticks instead of 32.
      if (s.anim_mode == kAnimFadeOutLate) half = std::max(half, 16) - 16;
      s.fade = wrap_mul(half, half);
      if (s.fade > 255) end_animation(s, true);
      return;
    }
    default:
      return;
  }
}

}  // namespace

std::optional<ClassStats> class_stats(const PlayerRecord& record, std::int32_t klass,
                                      profile::PlayerDataTable pdat) {
  // The range check is needed as well as the lock check, because class_locked reports negative
  // classes as unlocked and they would index before the records.
  if (klass < 0 || klass > kSummonerClass || detail::class_locked(record, klass))
    return std::nullopt;
  ClassStats out;
  // The summoner has fixed values and returns before any class record or base table is read.
  if (klass == kSummonerClass) {
    out.stats.fill(kMaxStat);
    out.level = kSummonerLevel;
    out.is_new = true;
    return out;
  }
  const std::size_t at = kClassRecords + kClassRecordSize * static_cast<std::size_t>(klass);
  const std::int32_t xp = record.i32_at(at);
  out.level = player_class::level_from_exp(xp);
  // Every level above the first adds 5 to each stat. Level 4 adds 15, so a base of 30 with a bonus
  // of 7 gives 52.
  const float levels = static_cast<float>(5 * out.level - 5);
  for (std::size_t k = 0; k < 4; ++k) {
    const auto bonus = static_cast<float>(record.i32_at(at + kBonusAt[k]));
    const float value = bonus + (base_stat(pdat, klass, kBaseAt[k]) + levels);
    out.stats[k] = std::min(saturating_cast<std::int32_t>(value), kMaxStat);
  }
  std::size_t best = 0;
  // The strict comparison gives ties to the lower stat, so 40, 55, 55, 20 picks stat 1. Negative
  // stats cannot win, and if none is positive stat 0 is chosen.
  std::int32_t top = std::max(out.stats[0], 0);
  for (std::size_t k = 1; k < 4; ++k) {
    if (out.stats[k] > top) {
      top = out.stats[k];
      best = k;
    }
  }
  out.highlighted = best;
  out.is_new = xp <= 0;
  return out;
}

std::int32_t animate_sprites(const Game& game, SelectState& state, std::size_t player) {
  ZEF_ASSERT(player < 4, "animate_sprites: player index above 3");
  const std::int32_t px = detail::panel_x(game, player);
  std::int32_t running = 0;
  for (std::size_t k = 0; k < kSpritesPerPlayer; ++k) {
    SelectSprite& s = detail::sprite(state, player, k);
    // Counted before the step, so the frame in which an animation ends still reports it as running
    // and the player is free on the next one.
    if (counted(s.anim_mode)) ++running;
    animate(game.hud, s, layout_of(game, k), px, game.globals.vb_elapsed);
  }
  return running;
}

std::expected<std::uint8_t, std::string> player_select(Game& game, SelectState& state,
                                                       const MenuTemplate& menus,
                                                       const SelectInput& input,
                                                       const SelectOps& ops) {
  // From 2, the first call shows the text and the second reaches 0, plays the sound and already
  // lets the players step.
  if (state.loading_frames > 0) {
    --state.loading_frames;
    if (state.loading_frames > 0) {
      append(game.hud.overlay,
             hud::glow_text(game.hud, 1.0F, 340, 260, "Loading...", audio_clock(game)));
    } else {
      play_loading_sound(game);
    }
  }
  // Comes before the play states are read, so a player who joins now is counted in this same
  // frame.
  if (auto joined = join_from_pads(game, state, input.pdat, ops); !joined)
    return std::unexpected(std::move(joined.error()));
  // The dialogs work out the free space from this copy, so it is renewed before any player's step.
  state.card_directory = copy_listing(input.store.list());

  bool ready = true;
  bool present = false;
  for (std::size_t p = 0; p < 4; ++p) {
    const std::int32_t s = detail::play_state(game, p);
    // One choosing player is enough to hold back the start; players in other play states do not.
    ready = ready && s != kChoosing;
    present = present || s == kChoosing || s == kConfirmed;
  }
  if (game.globals.active_players == 0) state.nobody_joined = 1;
  std::uint32_t busy = 0;
  if (present) {
    for (std::size_t p = 0; p < 4; ++p) {
      if (animate_sprites(game, state, p) > 0) busy |= 1U << p;
    }
    // A running animation on any panel holds back the start for everyone, while the mask tells the
    // steps which panels are moving.
    if (busy != 0) ready = false;
  } else {
    // With nobody choosing or confirmed, animations are cut off at once, so none is left half done
    // for the next player.
    for (SelectSprite& s : state.sprites) {
      s.hidden = 1;
      s.anim_mode = 0;
    }
  }
  if (state.save_cooldown > 0)
    state.save_cooldown = std::max(state.save_cooldown - game.globals.vb_elapsed, 0);

  for (std::size_t p = 0; p < 4; ++p) {
    // During the pause no player is stepped and ready is cleared, so the ready count cannot build
    // up behind the loading text.
    if (state.loading_frames > 0) {
      ready = false;
      break;
    }
    if (state.nobody_joined != 0) break;
    switch (detail::play_state(game, p)) {
      case kChoosing:
        if (StepError e = select_step(game, state, menus, input, p, busy, ops))
          return std::unexpected(std::move(*e));
        // The play state is read again because the step may have moved the player out of choosing,
        // and then the choosing texts must not be drawn.
        if (detail::play_state(game, p) == kChoosing) draw_choosing(game, state, p, input.pdat);
        break;
      case kConfirmed:
        // The prompt appears only while there is still something to wait for and the player's own
        // sprites are at rest. The class name is set either way.
        if (!ready && ((busy >> p) & 1U) == 0) confirmed_prompt(game, p);
        set_class_name(state, game.players[p], p);
        break;
      case 1:
        break;
      default: {
        SelectSprite& weapon = detail::sprite(state, p, kWeapon);
        // The animation pass has already run in this frame, so the weapon is hidden when
        // animate_sprites next runs.
        weapon.anim_mode = kAnimHide;
        weapon.anim_timer = 0;
        break;
      }
    }
  }

  const Globals& g = game.globals;
  const bool select_mode = g.game_mode == game_mode::kPlayerSelect;
  // After the final level there is nothing to start: once everyone is ready, or nobody joined, all
  // four players are dropped and the screen finishes without the wait of nine frames.
  if (select_mode && g.last_finished_world == kFinalWorld && g.last_finished_level == kFinalLevel) {
    if (!ready && state.nobody_joined == 0) {
      state.ready_frames = 0;
      return result::kStay;
    }
    for (std::size_t p = 0; p < 4; ++p) {
      // The first failure ends the call, leaving the players after it not yet dropped.
      if (StepError e = ops.drop_player(game, p, input.pdat)) return std::unexpected(std::move(*e));
    }
    return result::kFinished;
  }
  std::uint8_t out = select_mode && state.nobody_joined != 0 ? result::kNobody : result::kStay;
  // One frame that is not ready sets the count back to 0, so the ready frames have to be
  // consecutive.
  state.ready_frames = ready ? state.ready_frames + 1 : 0;
  if (state.ready_frames > kReadyFrames) out = result::kStart;
  return out;
}

std::vector<HudItem> screen_items(const Game& game, const SelectState& state,
                                  const MenuTemplate& menus) {
  const HudState& hud = game.hud;
  std::vector<HudItem> items;
  for (std::size_t p = 0; p < 4; ++p) {
    for (std::size_t k = 0; k < kSpritesPerPlayer; ++k) {
      const SelectSprite& s = state.sprites[p * kSpritesPerPlayer + k];
      if (s.hidden != 0 || !s.name) continue;
      const SpriteRef ref = hud::find_sprite(hud, *s.name);
      const auto [natural_w, natural_h] = hud::natural_size(hud, ref, 0);
      HudItem item;
      // A negative width or height asks for the sprite's natural size. Each axis is decided
      // separately, so a sprite can have a set width and a natural height.
      item.flags = (s.width < 0 ? kHudNaturalWidth : 0U) | (s.height < 0 ? kHudNaturalHeight : 0U);
      item.x = static_cast<float>(s.x);
      item.y = static_cast<float>(s.y);
      item.width = s.width < 0 ? natural_w : static_cast<float>(s.width);
      item.height = s.height < 0 ? natural_h : static_cast<float>(s.height);
      item.colours.fill(kWhite);
      // Maps the fade to an alpha of 128 down to 0: fade 0 gives 128, fade 128 gives 64, and 256
      // or more gives 0. Negative fades count as 0, so the alpha stays within 128.
      item.colours[0][3] =
          s.fade >= 256 ? 0 : static_cast<std::uint8_t>((256 - std::max(s.fade, 0)) / 2);
      item.depth = s.depth;
      item.sprite = ref;
      items.push_back(item);
    }
    const SelectSlot& slot = state.slots[p];
    // A player's menu follows that player's sprites in the list. It is left out in state 2, for an
    // inactive slot or without a menu style.
    if (slot.state != 2 && slot.active != 0 && menus.style) {
      append(items,
             select::player_select_items(hud, *menus.style, slot, slot.menu, menus.prototype));
    }
  }
  return items;
}

}  // namespace zef::core::pselect
