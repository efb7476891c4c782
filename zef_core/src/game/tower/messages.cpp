// What the hub tells the players: the welcome, the running message with its
// typewriter text and announcer line, the greetings of players whose level
// crossed a step, and the end of a message with its effect and next state.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "zef/core/errors.hpp"
#include "zef/core/game/collision/transforms.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/enemies/enemy_angles.hpp"
#include "zef/core/game/state/event.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/hud/text.hpp"
#include "zef/core/game/items/lookouts.hpp"
#include "zef/core/game/items/pickup_words.hpp"
#include "zef/core/game/players/players.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/sound/cue_functions.hpp"
#include "zef/core/game/sound/cues.hpp"
#include "zef/core/game/sound/queue.hpp"
#include "zef/core/game/sound/tables.hpp"
#include "zef/core/game/tower/tower.hpp"
#include "zef/core/game/tower/progress.hpp"
#include "zef/core/math/ps2fpu.hpp"
#include "zef/formats/textrom.hpp"

namespace zef::core::tower {

namespace {

// Carries a tower message from start to end. A start function sets the kind or the players to
// greet and a message_timer above 0; message_sequence, called each frame by do_tower, then moves
// the camera to a lookout, counts frames and hands over to greeting_phase while greet_player is 0
// to 3, or to message_phase once it is negative. The timer runs down only after the text is out,
// and at 0 finish_message releases camera and pads, starts a node effect and picks the next hub
// state. TowerState keeps the place between frames.
constexpr std::uint32_t kNoWelcome = 0x10;  // in aux_levels
constexpr std::int32_t kTextStart = 120;    // message frames before the text
constexpr std::int32_t kLineWait = 60;
constexpr std::int32_t kTextTop = 312;
constexpr float kTextScale = 0.667F;
constexpr std::int32_t kPadHold = 4;
constexpr float kLookoutRange = 100000.0F;
constexpr std::size_t kPlayerWordA = 472;  // i16, cleared while a message runs
constexpr std::size_t kPlayerWordB = 474;
constexpr float kLevelUpMessage = 0.5F;
constexpr float kRuneMessage = 3.0F;
constexpr std::uint32_t kHidden = 0x2;
constexpr std::uint8_t kInvisible = 255;
constexpr std::int32_t kLastLevel = 99;
constexpr std::int32_t kLastLevelLine = 0x1003F;
constexpr float kAnnouncementWait = 5.0F;
constexpr float kSpeechWait = 10.0F;  // 600 frames
constexpr std::int32_t kSpeechVolume = 224;
constexpr std::int32_t kSpeechPriority = 2;
constexpr std::int32_t kCentrePan = 127;
constexpr std::uint32_t kFrontEndModes = 0x8000;
constexpr std::size_t kClassExpFirst = 2476;  // i32, 24 bytes per class
constexpr std::size_t kClassExpSecond = 6712;
constexpr std::size_t kClassExpStride = 24;
constexpr std::uint32_t kGreetingHeader = 57;  // + colour
constexpr std::array<std::int32_t, 4> kGemValues{6, 4, 2, 5};
constexpr std::int32_t kGemHeaderBase = 69;

// Text entries of the greeting.
constexpr std::int32_t kTemplateEntry = 24;
constexpr std::int32_t kLastTitleEntry = 21;
constexpr std::int32_t kColourEntry = 22;
constexpr std::int32_t kClassEntry = 23;

// How a message kind is shown: its text, line (negative: continuing lines)
// and announcer line, queued once while `message_speech` is at most
// `speech_below` - 1, which then becomes `speech_below`.
struct KindText {
  std::string_view name;
  std::int32_t line = -1;
  bool rune = false;
  std::int32_t speech = 0;
  // A bound of 2 still lets a line through when message_speech is 1, the value a new shard or rune
  // message leaves behind; a bound of 1 would take it as already spoken.
  std::int32_t speech_below = 1;
};

std::optional<KindText> kind_text(std::int32_t kind) {
  if (kind >= 0 && kind <= 8) return KindText{"NewShards", kind, false, kind, 1};
  if (kind >= 100 && kind <= 112) return KindText{"NewRunes", 0, true, 0, 1};
  switch (kind) {
    case 15:
      return KindText{"MoreShards", -1, false, 15, 2};
    case 16:
      return KindText{"AllShards", -1, false, 16, 2};
    case 113:
      return KindText{"Rune13No", -1, true, 13, 2};
    case 125:
      return KindText{"All12RunesNo", -1, true, 25, 2};
    case 126:
      return KindText{"All12RunesYes", -1, true, 26, 2};
    case 136:
      return KindText{"Rune13Yes", -1, true, 36, 2};
    default:
      return std::nullopt;
  }
}

void reset_text(TowerState& t) {
  t.text_line = 0;
  t.text_line_start = 0;
  t.text_line_wait = kLineWait;
}

void pad_release(Game& game) {
  game.input_hold = 0;
  pad::clear_pads(game.player_state.pads);
  pad::reset_pads(game.player_state.pads, kPadHold);
}

void show_portal(Game& game, std::int16_t code) {
  if (const std::optional<std::size_t> p = find_portal_item(game, code)) {
    // 255 is the hidden end of the fade, so this only makes the portal ready; a hub state that
    // fades it brings the value down to 0.
    game.items.fade_map[*p] = kInvisible;
  }
}

// The row of font `name` in the HUD's font list.
std::optional<std::uint32_t> font_row(const HudState& hud, std::string_view name) {
  if (!hud.tables) return std::nullopt;
  const std::vector<std::string>& fonts = hud.tables->font_desc;
  const auto it = std::ranges::find(fonts, name);
  if (it == fonts.end()) return std::nullopt;
  return static_cast<std::uint32_t>(it - fonts.begin());
}

std::string line_or_empty(const HudState& hud, std::int32_t entry, std::int32_t line) {
  return hud::text_line(hud, entry, line).value_or(std::string());
}

// Starts effect header `header` parented to player `p`; the slot or -1.
std::expected<std::int32_t, std::string> greeting_effect(Game& game, std::size_t p,
                                                         std::int32_t header) {
  const std::expected<std::int32_t, std::string> slot =
      effects::start_effect(game, 0.0F, header, Vec3{}, 0);
  if (!slot) return slot;
  // A negative slot is no error: greeting_phase stores the -1, reads it as not started and tries
  // again on its next pass.
  if (*slot < 0) return -1;
  EffectNode& node = game.effects.nodes.at(static_cast<std::size_t>(*slot));
  if (node.kind != 2) {
    node.parent_kind = 0;
    node.critter_link_kind = 2;
    node.parent_player = p;
    node.local_offset = Vec3{};
    node.local_rotation = collision::kIdentity3;
  }
  return *slot;
}

// The greeting text of player `p`.
std::string greeting_text(const Game& game, const PlayerRecord& rec) {
  const HudState& hud = game.hud;
  const auto colour = static_cast<std::int32_t>(rec.u32_at(player_field::kColourSlot));
  const std::int32_t cls = rec.i32_at(player_field::kCharacter);
  const std::int32_t level = rec.i32_at(player_field::kLevel);
  std::string title;
  if (level == kLastLevel) {
    title = line_or_empty(hud, kLastTitleEntry, 0);
  } else if (cls >= 0 && static_cast<std::size_t>(cls) < hud.class_titles.size()) {
    title = line_or_empty(hud, hud.class_titles[static_cast<std::size_t>(cls)], level / 10 / 2);
  }
  const std::array<hud::TextArg, 4> args{line_or_empty(hud, kColourEntry, colour),
                                         line_or_empty(hud, kClassEntry, cls), level, title};
  return hud::format_text(line_or_empty(hud, kTemplateEntry, 0), args);
}

std::int32_t greeting_line(const Game& game, const PlayerRecord& rec) {
  const std::int32_t level = rec.i32_at(player_field::kLevel);
  if (level >= kLastLevel) return kLastLevelLine;
  if (!game.sound.tables) return -1;
  const HandleTable& table = game.sound.tables->lvl_snd;
  // Each class has nine entries, for levels 10 to 90 in steps of ten: class 2 at level 34 gives 18
  // + 3 - 1 = 20. The 64-bit product cannot overflow, and class 0 below level 10 gives -1, which
  // the range test turns into no line.
  const std::int64_t at = std::int64_t{rec.i32_at(player_field::kCharacter)} * 9 + level / 10 - 1;
  return at >= 0 && static_cast<std::size_t>(at) < table.size()
             ? table[static_cast<std::size_t>(at)]
             : -1;
}

// One pass of the greetings at message time `t`.
StepError greeting_phase(Game& game, std::int32_t t) {
  TowerState& tw = game.tower;
  std::int32_t p = tw.greet_player;
  for (; p <= 3; ++p) {
    const auto row = static_cast<std::size_t>(p);
    if (tw.greet_level[row] <= 0) continue;
    const PlayerRecord& rec = game.players[row];
    const std::uint32_t colour = rec.u32_at(player_field::kColourSlot);
    const std::uint32_t font = font_row(game.hud, "font32").value_or(6);
    const bool revealed = hud::typewriter_text(game.hud, kTextScale, greeting_text(game, rec), font,
                                               t / 2 - tw.text_line_start, kTextTop);
    // Negative means nothing is queued yet. The handle stored here stops a second queueing and
    // lets the end test ask whether the line is still playing.
    if (tw.message_speech < 0) {
      const std::int32_t id = greeting_line(game, rec);
      sound::queue_player_announcement(game, kAnnouncementWait, -1, row, id, -1);
      tw.message_speech = id;
    }
    // The first effect starts once t passes 239 and the second once it passes 269. Colour 1 gives
    // headers 57 + 1 = 58 and 4 + 69 = 73; colours above 3 have no entry in kGemValues and start
    // neither.
    const struct {
      std::int32_t after;
      std::int32_t header;
    } effects[] = {{239, static_cast<std::int32_t>(kGreetingHeader + colour)},
                   {269, colour < 4 ? kGemValues[colour & 3] + kGemHeaderBase : -1}};
    for (std::size_t e = 0; e < 2; ++e) {
      if (t <= effects[e].after || tw.greet_effect[e] >= 0) continue;
      if (colour > 3) {
        tw.greet_effect[e] = -1;
        continue;
      }
      const std::expected<std::int32_t, std::string> slot =
          greeting_effect(game, row, effects[e].header);
      if (!slot) return slot.error();
      tw.greet_effect[e] = *slot;
    }
    if (t > 359 && revealed && !audio_queue::is_playing(game, tw.message_speech)) {
      // message_sequence subtracts 120 from the frames, so the next pass counts from 0 without a
      // second pause before the text.
      tw.message_frames = kTextStart;
      tw.greet_effect = {-1, -1};
      tw.message_speech = -1;
      reset_text(tw);
      continue;
    }
    tw.greet_player = p;
    return std::nullopt;
  }
  tw.greet_player = -1;
  return std::nullopt;
}

StepError message_phase(Game& game, std::int32_t t) {
  TowerState& tw = game.tower;
  if (const std::optional<KindText> k = kind_text(tw.message_kind)) {
    if (tw.message_speech < k->speech_below) {
      if (k->rune) {
        queue_rune_speech(game, k->speech);
      } else {
        queue_shard_speech(game, k->speech);
      }
      tw.message_speech = k->speech_below;
    }
    // Text time runs at half the frame count. A result of 0 holds the timer back, while 1 and 2
    // both let it run, so a text that cannot be shown does not hold up the message.
    if (show_hub_text(game, k->name, k->line, t / 2) == 0) return std::nullopt;
  }
  const ps2fpu::Result left = ps2fpu::add(tw.message_timer, -game.globals.spf);
  if (!left) return errors::numeric_domain();
  tw.message_timer = *left;
  if (tw.message_timer <= 0.0F) return finish_message(game);
  return std::nullopt;
}

// The lookout camera row of the intro.
std::int32_t intro_row(const TowerState& t) {
  // A greeting takes row 0 whatever the kind, as it is shown before the message. Otherwise kind 15
  // gives row 1, kind 125 gives row 2 and a negative kind gives row 0.
  if (t.greet_player >= 0 &&
      std::ranges::any_of(t.greet_level, [](std::int32_t l) { return l > 0; })) {
    return 0;
  }
  if (t.message_kind > 99) return 2;
  return t.message_kind >= 0 ? 1 : 0;
}

StepError intro(Game& game) {
  TowerState& t = game.tower;
  // Has to come before the placement is written below, because starting the channel resets the
  // placement to identity.
  start_message_channel(game);
  const std::expected<std::optional<std::size_t>, std::string> near =
      lookouts::nearest_lookout(game.lookouts, kLookoutRange, mean_player_position(game), true);
  if (!near) return near.error();
  // With no lookout in range no camera move is made, yet the intro still counts as done and is not
  // tried again during this message.
  if (*near) {
    const Lookout& l = game.lookouts[**near];
    const std::expected<Mat4, std::string> m =
        enemy_ai::object_matrix(PlacedObject{.position = l.position, .angles = l.angles});
    if (!m) return m.error();
    if (t.message_channel.running != 0) t.message_channel.placement = *m;
    if (StepError e = lookout_camera(game, intro_row(t), std::max<std::int32_t>(l.column, 0))) {
      return e;
    }
  }
  t.intro_done = 1;
  return std::nullopt;
}

}  // namespace

void queue_announcer(Game& game, std::int32_t id) {
  const formats::AudioTable* table = sound::audio_table(game);
  if (id < 0 || !game.sound.tables || table == nullptr) return;
  if ((game.globals.game_mode & kFrontEndModes) != 0) return;
  const QueuedSound line{.handle = id,
                         .volume = kSpeechVolume,
                         .pan = kCentrePan,
                         .priority = kSpeechPriority,
                         .length = sound::sound_length(*table, id)};
  audio_queue::push(game, kSpeechRow, line, kSpeechWait);
}

void queue_shard_speech(Game& game, std::int32_t kind) {
  if (kind == 15) return queue_announcer(game, 0xE00AC);
  if (kind == 16) return queue_announcer(game, 0x3000B);
  if (kind < 0 || kind > 8) return;
  const auto table = game.index_tables.find("shard_sidx");
  if (table == game.index_tables.end()) return;
  const std::vector<std::int32_t>& ids = table->second;
  if (static_cast<std::size_t>(kind) < ids.size()) {
    queue_announcer(game, ids[static_cast<std::size_t>(kind)]);
  }
}

void queue_rune_speech(Game& game, std::int32_t kind) {
  switch (kind) {
    case 0:
      return queue_announcer(game, 0xE00A4);
    case 13:
      return queue_announcer(game, 0xE00A8);
    case 25:
      return queue_announcer(game, 0xE00A5);
    case 26:
      return queue_announcer(game, 0xE00A6);
    case 36:
      return queue_announcer(game, 0xE00A7);
    default:
      return;
  }
}

void hub_messages(Game& game) {
  Globals& g = game.globals;
  TowerState& t = game.tower;
  // The welcome is given once: the function ends by setting welcome_flag to -1, which this test
  // catches on later calls. A stage start, a camera wait or demo mode returns with the flag
  // unchanged, so the welcome is put off, not dropped.
  if (g.game_mode != game_mode::kInPlay || g.welcome_flag < 0 || (g.aux_levels & kNoWelcome) != 0) {
    g.welcome_flag = -1;
    return;
  }
  if (g.start_of_stage != 0 || g.cam_wait != 0) {
    t.welcome_delay = 0;
    return;
  }
  t.welcome_delay += g.vb_elapsed;
  if (t.welcome_delay < 1 || g.demo_mode != 0) return;
  if (g.cur_world == kTowerWorld) {
    if (t.welcome_pending != 0) {
      game.events.emplace_back(event::ScrollNamed{
          .player_mask = 0xFFFF'FFFFU, .audio = -1, .name = "WelcomeMessage", .line = {}});
    }
    if (t.idle_channel.sequences) {
      // advance_channels plays sequence 6 with mode 2 * 1 = 2, and goes back to its cycle of 0 to
      // 2 when that ends.
      t.idle_channel.next = 6;
      t.idle_channel.mode = 1;
    }
    t.welcome_time = g.time;
    if (StepError e = crystal_cam_activate(game)) {
      setup::record_step_error(game.step_errors, "welcome", std::move(*e));
    }
    if (g.last_finished_world == 6 && g.last_finished_level == 1) {
      game.events.emplace_back(event::ScrollNamed{
          .player_mask = 0xFFFF'FFFFU, .audio = -1, .name = "GarmMessage", .line = {}});
    }
  }
  g.welcome_flag = -1;
}

void start_message_channel(Game& game) {
  HubMessageChannel& c = game.tower.message_channel;
  // A running channel is left alone, so intro can call this again without losing the animation
  // already under way. finish_message sets running to 0, which allows the next start.
  if (c.running != 0 || !c.sequences) return;
  c.running = 1;
  c.channel = AnimChannel{};
  c.placement = kIdentity4;
  c.index = 0;
}

// Returns 0 while text is still to come, 1 when it is all out and 2 when it cannot be shown. A
// line of 0 or more shows just that line; a negative one walks through the lines from text_line
// on, holding each but the last until text_line_wait has run out.
std::int32_t show_hub_text(Game& game, std::string_view name, std::int32_t line,
                           std::int32_t time) {
  HudState& hud = game.hud;
  TowerState& t = game.tower;
  if (!hud.text) return 2;
  const formats::TextDef* def = formats::textrom::find_def(*hud.text, name);
  if (def == nullptr) return 2;
  if (line >= 0) {
    t.text_line = line;
    t.text_line_start = 0;
  } else if (t.text_line < 0) {
    return 2;
  }
  float def_scale = 0.0F;
  std::memcpy(&def_scale, def->extra_bytes.data(), sizeof def_scale);
  const ps2fpu::Result scale = ps2fpu::mul(def_scale, kTextScale);
  if (!scale || !std::isfinite(*scale)) return 2;
  std::uint32_t font = 0;
  if (def->font_index < hud.text->fonts.size()) {
    font = font_row(hud, hud.text->fonts[def->font_index]).value_or(0);
  }
  const auto at = static_cast<std::size_t>(t.text_line);
  if (at >= def->lines.size()) return 1;
  const bool revealed =
      hud::typewriter_text(hud, *scale, def->lines[at], font, time - t.text_line_start, kTextTop);
  if (line >= 0) return revealed ? 1 : 0;
  if (!revealed) return 0;
  // The last line has no wait of its own; the timer in message_phase decides how long it stays.
  if (at + 1 >= def->lines.size()) return 1;
  t.text_line_wait -= game.globals.vb_elapsed;
  if (t.text_line_wait < 1) {
    ++t.text_line;
    // The typewriter is given the time since text_line_start, so a line begun at 200 sees 10 when
    // the time is 210.
    t.text_line_start = time;
    t.text_line_wait = kLineWait;
  }
  return 0;
}

StepError message_sequence(Game& game) {
  TowerState& t = game.tower;
  const Globals& g = game.globals;
  if (t.message_delay >= 1) {
    t.message_delay -= g.vb_elapsed;
    return std::nullopt;
  }
  if (t.intro_done == 0) {
    if (StepError e = intro(game)) return e;
  }
  for (PlayerRecord& p : game.players) {
    p.set_i16(kPlayerWordA, 0);
    p.set_i16(kPlayerWordB, 0);
  }
  t.message_frames += g.vb_elapsed;
  // Frames 0 to 119 give a negative time: the camera and the channel are already under way, but no
  // text, speech or timer runs yet.
  const std::int32_t time = t.message_frames - kTextStart;
  if (time < 0) return std::nullopt;
  if (t.greet_player >= 0 && t.greet_player <= 3) return greeting_phase(game, time);
  if (t.greet_player < 0) return message_phase(game, time);
  return std::nullopt;
}

void level_up_check(Game& game) {
  TowerState& t = game.tower;
  bool marked = false;
  for (std::size_t p = 0; p < game.players.size(); ++p) {
    // Cleared before the players who are skipped, so that one who is no longer in the game keeps
    // no old greeting.
    t.greet_level[p] = 0;
    PlayerRecord& rec = game.players[p];
    if (!in_game(rec) || is_special(rec)) continue;
    const auto cls = static_cast<std::size_t>(std::max(rec.i32_at(player_field::kCharacter), 0));
    const std::size_t second = kClassExpSecond + kClassExpStride * cls;
    const std::int32_t exp = rec.i32_at(player_field::kExperience);
    const std::int32_t old_level = player_class::level_from_exp(rec.i32_at(second));
    const std::int32_t new_level = player_class::level_from_exp(exp);
    // Level 99 needs a test of its own, since 98 / 10 and 99 / 10 are both 9. Going from 19 to 20
    // is greeted and from 12 to 18 is not; a fall across a step counts too.
    if ((old_level <= 98 && new_level > 98) || old_level / 10 != new_level / 10) {
      t.greet_level[p] = new_level;
      marked = true;
    }
    // Stored even when no step was crossed: the next check compares with this value, so a crossing
    // is greeted only once.
    rec.set_i32(second, exp);
    rec.set_i32(kClassExpFirst + kClassExpStride * cls, exp);
  }
  if (!marked) return;
  start_message_channel(game);
  // A timer above 0 is what makes do_tower run message_sequence, and it also holds off another
  // level check.
  t.message_timer = kLevelUpMessage;
  t.message_frames = 0;
  reset_text(t);
  pad_lock(game);
  game.events.emplace_back(event::DuruziAnim{.player = static_cast<std::uint64_t>(-1)});
}

StepError start_rune_message(Game& game, std::uint32_t n) {
  TowerState& t = game.tower;
  start_message_channel(game);
  t.message_kind = static_cast<std::int32_t>(100 + n);
  if (n > 13) {
    t.message_timer = 0.0F;
    if (StepError e = finish_message(game)) return e;
  } else {
    t.message_timer = kRuneMessage;
    t.message_frames = 0;
  }
  pad_lock(game);
  reset_text(t);
  return std::nullopt;
}

StepError finish_message(Game& game) {
  TowerState& t = game.tower;
  t.message_channel.running = 0;
  // The old hold is cleared and the pads released before the branches below, because a new camera
  // move sets hold_time to 300 and locks the pads again; clearing afterwards would undo both.
  game.trigger_cam.hold_time = 0;
  game.trigger_cam.start_delay = 0;
  game.trigger_cam.node_present = 0;
  game.globals.trig_cam_delay = 0;
  t.intro_done = 0;
  pad_release(game);
  const std::int32_t kind = t.message_kind;
  // False means the node was not found, and the branches then return without touching hub_state.
  // An empty effect name only looks for the node.
  const auto start = [&](std::string_view node_name,
                         const std::string& effect) -> std::expected<bool, std::string> {
    const std::optional<std::size_t> node = find_node(game, node_name);
    if (!node) return false;
    if (effect.empty()) return true;
    const std::expected<std::optional<std::int32_t>, std::string> s =
        start_node_effect(game, effect, *node);
    if (!s) return std::unexpected(s.error());
    return true;
  };
  if (kind == 112) {
    const std::expected<bool, std::string> found = start("L1RUNE13", "RUNE13");
    if (!found) return found.error();
    if (!*found) return std::nullopt;
    const bool second = game.camera.tower_cams.at(tower_cam::kSlots + 1).has_value();
    if (StepError e = camera_to_slot(game, tower_cam::kSlots + (second ? 1 : 0), 0, 300)) return e;
    show_portal(game, 0x803);
    // State 30 goes on to a second camera move, a trigger and the portal fade, while 32 plays the
    // sound and then returns to 0.
    t.hub_state = pickups::players_have_flag(game, -1, progress::kAllRunes) ? 30 : 32;
  } else if (kind >= 0 && kind <= 8) {
    const std::expected<bool, std::string> found =
        start("L1WINDOWFRAME", "SHARD" + std::to_string(kind));
    if (!found) return found.error();
    if (!*found) return std::nullopt;
    if (StepError e = shard_camera(game, 0)) return e;
    // The ray stays hidden on the path through state 14; only the path from 10 to 11 clears the
    // flag again.
    set_node_flag(game, "L1XPLIGHTRAY01", kHidden);
    const bool all = team_has_progress(game, progress::kWindowShards);
    if (all) show_portal(game, 0x500);
    t.hub_state = all ? 10 : 14;
    sound_cues::play_tower_cue(game, t.hub_state);
  } else if (kind >= 100 && kind <= 114) {
    const std::expected<bool, std::string> found = start("L1RUNEPLACE", "");
    if (!found) return found.error();
    if (!*found) return std::nullopt;
    // Kind 100 starts RUNE1 and kind 111 starts RUNE12; 112 was taken by the first branch. 113 and
    // 114 start no effect and move no camera.
    if (kind < 113) {
      const std::expected<bool, std::string> placed =
          start("L1RUNEPLACE", "RUNE" + std::to_string(kind - 99));
      if (!placed) return placed.error();
      if (StepError e = rune_camera(game, 0)) return e;
      sound_cues::play_tower_cue(game, 21);
    }
    show_portal(game, 0x600);
    const bool all12 = pickups::players_have_flag(game, -1, 0xFFF);
    const bool six = team_has_progress(game, 0x3FE);
    if (six && all12) {
      // State 20 waits on the camera move and plays the sound before 21. Kinds 113 and 114 made no
      // move, so they go straight to 21.
      t.hub_state = kind < 113 ? 20 : 21;
    } else {
      // 24 leads to message 125, while 22 plays its sound and ends at 0 without a message.
      t.hub_state = all12 ? 24 : 22;
    }
  }
  return std::nullopt;
}

}  // namespace zef::core::tower
