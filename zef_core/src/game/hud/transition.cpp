// The level transition screen.

#include "zef/core/game/hud/transition.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/hud/contents.hpp"
#include "zef/core/game/hud/panels.hpp"
#include "zef/core/game/hud/sprites.hpp"
#include "zef/core/game/hud/text.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/players/pad.hpp"
#include "zef/core/game/sound/play.hpp"
#include "zef/core/game/sound/queue.hpp"

namespace zef::core::hud {

namespace {

// Runs the screen shown between levels. start_transition resets the HUD and makes a record; each
// transition_screen call then advances the speech phases by one call and the animation by the
// elapsed time, and rebuilds the quads from that record. On a map the dashes appear one by one,
// then the glow pulses, then the loaded map fades in under a "Loading..." text. The call returns
// true once the countdown, the speech and the animation are all over and the game is not paused.
constexpr std::int32_t kMapLayout = 1;
constexpr std::int32_t kSpeechDone = 99;
constexpr std::int32_t kLastCountedPhase = 4;
constexpr std::int32_t kDashInterval = 30;
constexpr std::int32_t kPulseEnd = 210;
constexpr std::int32_t kPulsePeriod = 130;
constexpr std::int32_t kFadeEnd = 390;
constexpr std::int32_t kLoadingCountdown = 60;
constexpr std::int32_t kDashVolume = 224;
constexpr std::int32_t kDashPriority = 30;

constexpr float kMapDepth = 64100.0F;
constexpr float kLoadedMapDepth = 63950.0F;
constexpr float kDashDepth = 64060.0F;
constexpr float kGlowDepth = 64080.0F;
constexpr std::int32_t kBackdropWidth = 512;
constexpr std::int32_t kBackdropHeight = 320;
constexpr std::uint8_t kOpaque = 0x80;

// A quad of the named sprite (an invalid reference when it is missing).
HudItem quad(const HudState& hud, const std::string& name, std::int32_t x, std::int32_t y,
             float depth, std::int32_t alpha) {
  HudItem item = make_quad(hud, find_sprite(hud, name), x, y, -1, -1);
  item.depth = depth;
  item.colours[0][3] = static_cast<std::uint8_t>(alpha);
  return item;
}

// 128 - clamp(a, 0, 255) / 2: the alpha byte of a value that fades out.
std::int32_t fading_alpha(std::int32_t a) {
  // The result runs from 128 for 0 down to 128 - 127 = 1 for 255, so it does not reach 0.
  return kOpaque - std::clamp(a, 0, 255) / 2;
}

void advance_speech(Game& game, TransitionScreen& s) {
  // Takes at most one phase per call, whatever time has passed. Phase 1 waits phase_wait calls,
  // phase 2 waits until emit_due reports nothing more, and 3 and 4 each last one call. Phase 5
  // falls into the default case, which sets 99 and stays there. With no waits that makes six
  // calls, for a plain screen too, which only leaves out the queued speech.
  switch (s.phase) {
    case 0:
      if (!s.plain) sound_cues::queue_transition_speech(game, s.audio.speech);
      s.phase = 1;
      return;
    case 1:
      if (s.phase_wait != 0) {
        --s.phase_wait;
      } else {
        s.phase = 2;
      }
      return;
    case 2:
      if (!audio_queue::emit_due(game)) s.phase = 3;
      return;
    case 3:
    case kLastCountedPhase:
      ++s.phase;
      return;
    default:
      s.phase = kSpeechDone;
      return;
  }
}

void play_dash_sound(Game& game, std::int32_t cue) {
  if (!game.sound.tables) return;
  sound::play_centered(game, sound::entry(game.sound.tables->map_dot, cue), kDashVolume,
                       kDashPriority);
}

// The glow's pulse and fade for this step: whether the animation is over and
// whether "Loading..." is due.
std::pair<bool, bool> advance_glow(TransitionScreen& s, std::int32_t d) {
  s.glow_time += d;
  if (s.glow_time <= kPulseEnd) {
    // One pulse lasts 130 units: p climbs to 60, falls back to 0 at t = 120, and the rest is a
    // pause. At t = 30, v is (7650 + 59) / 60 = 128 and glow_alpha 127. The pause value 251 equals
    // 255 - 4, the lower clamp, so the pulse joins it without a jump.
    const std::int32_t t = s.glow_time % kPulsePeriod;
    const std::int32_t p = t < 61 ? t : 120 - t;
    const std::int32_t v = std::clamp((p * 255 + 59) / 60, 4, 250);
    s.glow_alpha = t < 121 ? 255 - v : 251;
    s.glow_started = true;
    return {true, false};
  }
  // Starts from 0 at time 210 and reaches 255 at 274, where "Loading..." becomes due; the
  // animation itself is over at 390. Both values rise together, so the glow fades out while the
  // loaded map fades in.
  s.fade = s.glow_alpha = std::clamp(4 * s.glow_time - 840, 0, 255);
  return {s.glow_time >= kFadeEnd, s.fade == 255};
}

}  // namespace

void reset_screen_state(HudState& hud) {
  // The slots in transition_buttons are forgotten along with the items, not freed one at a time.
  hud.items.clear();
  hud.transition_item.reset();
  hud.it_marker.reset();
  hud.notices.clear();
  hud.message_box = MessageBox{};
  hud.player_panels.clear();
  hud.transition_buttons.clear();
}

TransitionScreen start_transition(Game& game, std::int32_t countdown, bool plain,
                                  std::string map_name, const MapLayout& layout,
                                  const TransitionAudio& audio) {
  mod::play_map_sound(game);
  game.globals.game_mode = game_mode::kLevelMap;
  // Must come before the panels are built, since it empties player_panels.
  reset_screen_state(game.hud);
  build_panels(game);
  for (std::size_t p = 0; p < game.players.size(); ++p) player_panel(game, p);
  TransitionScreen screen;
  screen.map_name = std::move(map_name);
  screen.audio = audio;
  screen.layout = layout;
  // Has to follow the copy of the layout, which would overwrite it. Kind 0 selects the still
  // backdrop, so no dashes or glow are run.
  if (plain) screen.layout.kind = 0;
  screen.countdown = countdown;
  screen.plain = plain;
  return screen;
}

bool transition_screen(Game& game, TransitionScreen& s) {
  const std::int32_t d = game.globals.vb_elapsed;
  (void)update_panels(game, -1);
  advance_speech(game, s);
  s.elapsed += d;

  HudState& hud = game.hud;
  std::vector<HudItem> quads;
  bool done = false;
  bool loading = false;
  const MapLayout& map = s.layout;
  if (map.kind != kMapLayout) {
    HudItem backdrop = make_quad(hud, find_sprite(hud, "TRANSITION_SCREEN"), 0, 0, kBackdropWidth,
                                 kBackdropHeight);
    backdrop.depth = kMapDepth;
    quads.push_back(backdrop);
    // Nothing is animated here, so the countdown given to start_transition and the speech decide
    // when the screen ends.
    done = true;
  } else {
    const std::string& name = s.map_name;
    for (std::int32_t q = 0; q < 4; ++q) {
      // Four quarters, two by two: q = 2 gives column 0 and row 1, hence x = 0 and y = 256.
      quads.push_back(quad(hud, fmt::format("map_{}_{:02}", name, q), 256 * (q % 2), 256 * (q / 2),
                           kMapDepth, kOpaque));
    }
    bool pending = false;
    // The first dash with a negative x ends the list.
    for (std::size_t i = 0; i < map.dashes.size() && map.dashes[i].first >= 0.0F; ++i) {
      if (s.dash_shown[i]) continue;
      // Dash i is due at 30 * i + 1, so at 1, 31, 61 and so on. Later ones are due later still,
      // which is why the loop can stop here; after a long step several may appear in one call.
      if (s.elapsed < kDashInterval * static_cast<std::int32_t>(i) + 1) {
        pending = true;
        break;
      }
      s.dash_shown[i] = true;
      play_dash_sound(game, s.audio.cue);
    }
    // The glow's clock starts only when no dash is left to show.
    if (!pending) {
      if (map.glow_x >= 0.0F) {
        std::tie(done, loading) = advance_glow(s, d);
      } else {
        // Without a glow the route is the whole animation.
        done = true;
        loading = true;
      }
    } else {
      done = true;
    }
    for (std::int32_t q = 0; q < 4; ++q) {
      // Drawn from the start but barely visible: a fade of 0 gives alpha 1, and 255 gives the full
      // 128.
      quads.push_back(quad(hud, fmt::format("ldmap_{}_{:02}", name, q), 256 * (q % 2),
                           256 * (q / 2), kLoadedMapDepth, fading_alpha(255 - s.fade)));
    }
    for (std::size_t i = 0; i < map.dashes.size(); ++i) {
      if (!s.dash_shown[i]) continue;
      // Sprite names count from 1, the list from 0.
      quads.push_back(quad(hud, fmt::format("dash_{}_{}", name, i + 1),
                           static_cast<std::int32_t>(map.dashes[i].first),
                           static_cast<std::int32_t>(map.dashes[i].second), kDashDepth, kOpaque));
    }
    if (map.glow_x >= 0.0F && s.glow_started) {
      quads.push_back(
          quad(hud, fmt::format("map_{}glow", name), static_cast<std::int32_t>(map.glow_x),
               static_cast<std::int32_t>(map.glow_y), kGlowDepth, fading_alpha(s.glow_alpha)));
    }
  }
  if (loading) {
    std::vector<HudItem> text =
        glow_text(hud, 1.0F, 340, 320, "Loading...", static_cast<std::uint32_t>(s.elapsed));
    quads.insert(quads.end(), text.begin(), text.end());
  } else if (map.kind == kMapLayout) {
    // Set back to 60 on each map step before loading is due, so the countdown holds the screen
    // open even though `done` may already be true.
    s.countdown = kLoadingCountdown;
  }
  hud.overlay.insert(hud.overlay.end(), quads.begin(), quads.end());
  hud.texts.insert(hud.texts.end(), hud.transition_texts.begin(), hud.transition_texts.end());
  s.countdown -= d;

  // The countdown goes on during a pause, but the screen can't end until the pause is over.
  if (game.globals.paused != 0 || s.countdown > 0 || s.phase != kSpeechDone || !done) return false;
  mod::release_screen_sound(game);
  return true;
}

void transition_buttons(HudState& hud, std::span<const TransitionButton> buttons,
                        std::span<const TextItem> texts) {
  // The old slots are freed before their list is cleared, or their numbers would be lost and the
  // sprites would stay. Empty spans therefore remove all buttons and texts.
  for (const std::size_t slot : hud.transition_buttons) free_slot(hud, slot);
  hud.transition_buttons.clear();
  for (const TransitionButton& b : buttons) {
    hud.transition_buttons.push_back(add_sprite(hud, find_sprite(hud, b.sprite), b.x, b.y, -1, -1));
  }
  hud.transition_texts.assign(texts.begin(), texts.end());
}

void set_transition_screen(Game& game, TransitionScreen record,
                           std::span<const TransitionButton> buttons,
                           std::span<const TextItem> texts) {
  game.hud.transition = std::move(record);
  transition_buttons(game.hud, buttons, texts);
}

bool latch_long_press(Game& game) {
  // Once a long press is seen the flag stays set, and later calls return true after the pad is
  // released; nothing here clears it.
  if (pad::any_long_press(game.player_state.pads)) {
    game.long_press = 1;
    return true;
  }
  return game.long_press != 0;
}

}  // namespace zef::core::hud
